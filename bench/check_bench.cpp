// How the check against the disk grows with the listing: a batch check of
// listings of 5,000 and 20,000 file entries against folders with the same
// files in reverse order, and the name look-ups of the disk file list alone.
// A linear check takes about four times as long for four times the entries.
// Prints figures only.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "maintenance/checkfiles.h"
#include "maintenance/diskfilelist.h"
#include "catalog/catalog.h"
#include "catalog/configuration.h"
#include "support/benchtables.h"
#include "wnbbase/database.h"
#include "wnbio/memoryconsole.h"

namespace {

using Clock = BenchClock;

std::string fileName(long i) {
    char name[32];
    std::snprintf(name, sizeof name, "F%07ld.ZIP", i);
    return name;
}

// An installation in the current folder with one directory of n files,
// listed in the opposite order with a wrong size each.
void makeInstallation(long n) {
    std::filesystem::create_directories("FILES");
    writeBenchInstallation({"BENCH", "BENCH001.DBF", (std::filesystem::current_path() / "FILES/").string(), ""});
    DataBase listing("DIRFILES\\1\\BENCH001.DBF");
    createListing(listing);
    for (long i = n - 1; i >= 0; --i) {
        std::ofstream("FILES/" + fileName(i)) << "x";
        listing.appendBlank();
        listing.field("ENTRYTYPE").setInteger(1);
        listing.field("DOSNAME").setText(fileName(i));
        listing.field("SIZE").setInteger(2);
        listing.field("DATE").setText("01/01/95");
        listing.field("DESCRIPTIO").setText("A file");
        listing.field("DLCOUNT").setInteger(0);
    }
    listing.close();
}

void benchCheck(long n) {
    const auto home = std::filesystem::temp_directory_path() / ("vrkbench-check-" + std::to_string(n));
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(home);
    makeInstallation(n);
    readConfiguration();
    {
        MemoryConsole console;
        Catalog catalog;
        catalog.selectDirectory("BENCH", 1);
        auto start = Clock::now();
        checkFiles(catalog, true);
        double seconds = secondsSince(start);
        std::printf("batch check, %6ld entries: %.3f s (%.1f us per entry)\n", n, seconds, seconds * 1e6 / static_cast<double>(n));
        catalog.discardWorkingCopy();
    }
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(home);
}

void benchLookups(long n) {
    DiskFileList files;
    for (long i = 0; i < n; ++i) files.append({fileName(i), 1, "", "", {}});
    auto start = Clock::now();
    for (long i = n - 1; i >= 0; --i) {
        files.find(fileName(i));
        files.removeCurrent();
    }
    double seconds = secondsSince(start);
    std::printf("find and remove, %7ld names: %.3f s (%.2f us per name)\n", n, seconds, seconds * 1e6 / static_cast<double>(n));
}

}  // namespace

int main() {
    for (long n : {100000L, 400000L}) benchLookups(n);
    for (long n : {5000L, 20000L}) benchCheck(n);
}
