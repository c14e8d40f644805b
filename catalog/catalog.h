// The catalog of areas, directories and disks, and the working copy of the
// selected directory's listing table, which the catalog itself is while it
// is open.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "catalog/controltables.h"
#include "catalog/directorylock.h"
#include "catalog/dryrun.h"
#include "wnbbase/database.h"

class Catalog : public DataBase {
public:
    // What the last selection made of the directory's working copy.
    enum class Selection {
        open,             // made, open and locked
        inUse,            // another operator holds it: none was made
        listingReadOnly,  // the listing is read-only, so no work could be
                          // saved: none was made
        listingMiscounted // the listing's header counts fewer records than
                          // it holds: a save would lose them, none was made
    };

    Catalog();

    // Shows the area list; true when the user left it without a choice.
    bool pickArea();
    // Shows the directory list of the current area; true when the user left
    // it without a choice or the chosen directory's working copy is not open.
    // An area without directories is told in a box instead of a list.
    bool pickDirectory();
    // Selects a directory without a list and makes its working copy.
    void selectDirectory(std::string_view areaName, long number);
    void setAreaName(std::string_view areaName) { areaName_ = areaName; }
    // Fills the directory's members from the area table's current record and
    // its disk's members from the disk table.
    void readDirectoryRecord(DataBase& areaTable);
    // Takes the directory lock (catalog/directorylock.h), copies the
    // listing table into the working copy and opens it; the directory stays
    // held until discardWorkingCopy. The catalog stays closed, holding
    // nothing, when another job holds the directory or the listing is
    // read-only or miscounted (selection() tells which). A working copy
    // left behind that nobody holds is replaced, whatever it holds.
    void makeWorkingCopy();
    // Closes the working copy and deletes its file, when the catalog holds
    // one, and lets go of the directory; never fails (WorkingCopyGuard
    // calls it on every way out). After a save, which renamed the working
    // copy, it only lets go of the directory.
    void discardWorkingCopy();

    // From here on the work on every directory is a dry run
    // (catalog/dryrun.h): the working copy is made from the listing's
    // shadow in the dry run's folder, and the listing to replace is the
    // shadow. Whether another operator holds the directory is asked without
    // taking its lock. Null ends it.
    void setDryRun(DryRun* dryRun) { dryRun_ = dryRun; }
    DryRun* dryRun() const { return dryRun_; }
    // The listing table that the work on the selected directory replaces:
    // the listing itself, or in a dry run its shadow.
    std::string workListingPath() const;
    // Where the work files that go with the working copy lie (the sort's
    // tables, recovery copies): the listing folder, or in a dry run the dry
    // run's folder.
    std::string workFolder() const;

    // The area table of the current area, e.g. AREAS\FILES.
    std::string areaTableName() const { return areaFolder_ + areaName_; }
    // Number of directories of an area (its area table's record count).
    long directoryCount(std::string_view areaName) const;

    Selection selection() const { return selection_; }
    // The last selection replaced a working copy left behind by a run that
    // ended abnormally.
    bool replacedLeftover() const { return replacedLeftover_; }

    long areaPosition() const { return areaPosition_; }
    long directoryNumber() const { return directoryNumber_; }
    char driveLetter() const { return driveLetter_; }
    std::int16_t diskNumber() const { return diskNumber_; }
    bool isOnline() const { return online_; }
    bool isCdRom() const { return cdRom_; }
    const std::string& listingFolder() const { return listingFolder_; }
    // The listing's file name; after makeWorkingCopy the working copy's.
    const std::string& listingName() const { return listingName_; }
    // The listing table's own name (base name + .DBF) in the listing folder.
    std::string listingTableName() const;
    const std::string& areaName() const { return areaName_; }
    const std::string& diskName() const { return diskName_; }
    // "Directory n of AREA is being edited by another operator", for a
    // selected directory whose working copy another operator holds.
    std::string inUseText() const;
    // "DIRFILES\c\NAME.DBF is read-only", for a selected directory whose
    // listing is read-only.
    std::string readOnlyText() const;
    // Why the selected directory's folder could not be read (errorNumber:
    // what reading it gave), in words the operator can act on: its disk is
    // offline, its drive has no dosdevices entry or leads to a folder that
    // is missing; else the system's text for the error.
    std::string unreadableFolderText(int errorNumber) const;
    // Why the selected directory has no working copy, in one line without
    // a full stop: the in-use, read-only or miscounted text.
    std::string refusalText() const;
    // DIRPATH with the drive letter and ':' in front when the disk has one.
    const std::string& directoryPath() const { return directoryPath_; }
    const std::string& directoryDescription() const { return directoryDescription_; }

private:
    void readDiskRecord();
    // makeWorkingCopy in a dry run.
    void makeDryRunCopy(const std::string& workingName);

    DirectoryLock directory_;
    DryRun* dryRun_ = nullptr;
    Selection selection_ = Selection::open;
    std::string miscountedText_;
    bool replacedLeftover_ = false;
    long areaPosition_ = 0;
    long directoryNumber_ = 0;
    char driveLetter_ = ' ';
    std::int16_t diskNumber_ = 0;
    bool online_ = false;
    bool cdRom_ = false;
    std::string areaFolder_{AreaTable::folder};
    std::string listingFolder_;
    std::string listingName_;
    std::string areaName_;
    std::string diskName_;
    std::string directoryPath_;
    std::string directoryDescription_;
};

extern Catalog theCatalog;

// The parts of a listing's file name: its folder DIRFILES\c\ (c being the
// name's eighth character) and its base name (the first eight characters).
// A name that cannot give them, or that holds a blank, raises a
// MessageError naming it.
std::string listingFolderOf(std::string_view listingName);
std::string listingBaseName(std::string_view listingName);
