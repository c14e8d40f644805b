// Set-up shared by the benchmarks: tables written through our own table
// layer, and the control tables of a one-directory installation.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "catalog/controltables.h"
#include "wnbbase/database.h"

using BenchClock = std::chrono::steady_clock;

double secondsSince(BenchClock::time_point start);

// A table with the given fields and rows; N fields take decimal texts
// (stored right-aligned), the rest is stored as text.
void writeBenchTable(const std::string& name, TableFields fields, const std::vector<std::vector<std::string>>& rows);

// Creates a listing table with the fields the program works on.
void createListing(DataBase& listing);

// The control tables, in the current folder, of an installation with one
// area of one directory on the disk MAIN (drive letter as given, or none),
// the multi-disk index off and TEMPDIR WORK\.
struct BenchDirectory {
    std::string area;
    std::string listing;    // DIRFILE, e.g. BENCH001.DBF
    std::string path;       // DIRPATH
    std::string driveLetter;
};
void writeBenchInstallation(const BenchDirectory& directory);
