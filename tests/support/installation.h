// Test support: the control tables of a small installation, written into the
// current folder (use a TempDir made current) with the fields the
// installation declares (catalog/controltables.h, catalog/listing.h).
// Listings themselves are written with writeTable(name, listingFields, rows).
//
//   TempDir home(true);
//   writeSettingsTables();
//   writeDisks({{"MAIN", "C", true, false, 0}});
//   writeAreas({"FILES"});
//   writeArea("FILES", {{"Uploads", "FILES001.DBF", "\\FILES\\UP\\", "MAIN"}});
//   mapDrive('c', ".");   // dosdevices/c: -> the installation itself
//
// This part of the support stands at the catalog layer.
#pragma once

#include <string>
#include <vector>

#include "catalog/controltables.h"
#include "catalog/listing.h"
#include "support/tables.h"

// The fields of the listing tables the program works on, for fixtures.
inline constexpr TableFields listingFields = Listing::fields;

// A table with the declared fields (see writeTable in support/tables.h).
void writeTable(const std::string& dosName, TableFields fields, const Rows& rows);

struct DiskSpec {
    std::string name;
    std::string letter;   // "" for no drive letter
    bool online = true;
    bool cdRom = false;
    int number = 0;
};

struct DirectorySpec {
    std::string description;
    std::string listing;   // DIRFILE
    std::string path;      // DIRPATH, without drive
    std::string disk;      // DISKNAME
};

// CTL\_GSET.DBF and CTL\_TEMPDIR.DBF.
void writeSettingsTables(bool server = false, const std::string& serverPath = "",
                         const std::string& temporaryFolder = "WORK\\");
void writeDisks(const std::vector<DiskSpec>& disks);
void writeAreas(const std::vector<std::string>& areas);
void writeArea(const std::string& area, const std::vector<DirectorySpec>& directories);
// dosdevices/<letter>: as a symlink to target (relative to the installation).
void mapDrive(char letter, const std::string& target);
