// How long sorting a listing takes, from the selected directory's working
// copy to the sorted listing in place, for listings of growing length whose
// entries stand in random name order (each with one continuation line), by
// name and by date. Prints figures only.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "maintenance/sortlisting.h"
#include "catalog/catalog.h"
#include "support/benchtables.h"
#include "wnbbase/database.h"

namespace {

using Clock = BenchClock;

// Every entry is two records, a type-1 record with name, date and first description line and a
// type-2 continuation, so n entries give 2n records. The generator's fixed seed gives each call
// the same names and dates. Dates come out as 19YYMMDD with year 80 to 99, month 1 to 12 and day 1
// to 28, e.g. 19850312, which fills date's nine bytes with its terminating zero.
void writeListing(long entries) {
    // The eighth character of FILES001 names the listing's folder, DIRFILES\1.
    DataBase listing("DIRFILES\\1\\FILES001.DBF");
    createListing(listing);
    std::mt19937 random(1);
    for (long i = 0; i < entries; ++i) {
        listing.appendBlank();
        listing.field("ENTRYTYPE").setInteger(1);
        listing.field("DOSNAME").setText("F" + std::to_string(random() % 10000000) + ".ZIP");
        char date[9];
        std::snprintf(date, sizeof date, "19%02u%02u%02u", 80 + static_cast<unsigned>(random() % 20),
                      1 + static_cast<unsigned>(random() % 12), 1 + static_cast<unsigned>(random() % 28));
        listing.field("DATE").setText(date);
        listing.field("DESCRIPTIO").setText("The first line of the description of entry " + std::to_string(i));
        listing.appendBlank();
        listing.field("ENTRYTYPE").setInteger(2);
        listing.field("DESCRIPTIO").setText("and its second line");
    }
    listing.close();
}

// The listing is written anew before each sort, so by name and by date both start from the same
// unsorted records. Selecting the directory, which makes its working copy, lies outside the timed
// part.
double sortSeconds(long entries, SortOrder order) {
    writeListing(entries);
    Catalog catalog;
    catalog.selectDirectory("FILES", 1);
    auto start = Clock::now();
    sortListing(catalog, order);
    return secondsSince(start);
}

}  // namespace

int main() {
    std::filesystem::path home = std::filesystem::temp_directory_path() / ("vrk-sortbench-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    std::filesystem::current_path(home);
    writeBenchInstallation({"FILES", "FILES001.DBF", "\\FILES\\", ""});
    std::printf("%10s %10s %12s %12s\n", "entries", "records", "by name s", "by date s");
    for (long entries : {1000L, 10000L, 50000L, 100000L}) {
        double byName = sortSeconds(entries, SortOrder::byName);
        double byDate = sortSeconds(entries, SortOrder::byDateDescending);
        std::printf("%10ld %10ld %12.3f %12.3f\n", entries, 2 * entries, byName, byDate);
    }
    std::filesystem::current_path(home.parent_path());
    std::filesystem::remove_all(home);
    return 0;
}
