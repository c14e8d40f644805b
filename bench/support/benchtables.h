// Set-up shared by the benchmarks: tables written through our own table
// layer, and the control tables of a one-directory installation.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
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

// The command line of a benchmark that runs the program, "[--keep] [path of
// vireka]": --keep leaves the installation in place (for a profiler run of
// the program on it); the program is build/vireka beside build/bench/
// unless named. Nothing, after a line on standard error, when the program
// is not built.
struct ProgramBenchOptions {
    bool keep = false;
    std::string vireka;
};
std::optional<ProgramBenchOptions> readProgramBenchOptions(int argc, char** argv);

// A new folder /tmp/vrk-<name>-XXXXXX, made the current folder.
std::filesystem::path enterNewBenchFolder(const std::string& name);

// Runs a program with the words as its arguments, standard input and
// output on /dev/null, and waits for it; its exit status, -1 when it did
// not end normally or could not start (told on standard error). The
// program's peak resident memory goes to maxResidentKilobytes when given.
int runQuietly(const std::vector<std::string>& words, long* maxResidentKilobytes = nullptr);

// The fastest and the middle one of several timings.
struct Figures {
    double min = 0;
    double median = 0;
};
Figures figuresOf(std::vector<double> times);
