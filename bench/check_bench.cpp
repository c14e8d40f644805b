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
#include "shell/catalog.h"
#include "shell/configuration.h"
#include "wnbbase/database.h"
#include "wnbio/memoryconsole.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string fileName(long i) {
    char name[32];
    std::snprintf(name, sizeof name, "F%07ld.ZIP", i);
    return name;
}

void writeTable(const std::string& name, std::initializer_list<FieldDefinition> fields,
                const std::vector<std::vector<std::string>>& rows) {
    DataBase table(name);
    for (const FieldDefinition& f : fields) table.addField(f.name, f.type, f.width, f.decimals);
    table.create();
    for (const auto& row : rows) {
        table.appendBlank();
        int i = 0;
        for (const FieldDefinition& f : fields) table.field(f.name).setText(row[static_cast<std::size_t>(i++)]);
    }
    table.close();
}

// An installation in the current folder with one directory of n files,
// listed in the opposite order with a wrong size each.
void makeInstallation(long n) {
    for (const char* folder : {"FILES", "CTL", "AREAS", "DIRFILES/1"}) std::filesystem::create_directories(folder);
    writeTable("CTL\\_GSET.DBF", {{"VRKERVER", 'L', 1}, {"VRKPATH", 'C', 20}, {"PROGPATH", 'C', 20}, {"TICKPATH", 'C', 20}},
               {{"N", "", "", ""}});
    writeTable("CTL\\_TEMPDIR.DBF", {{"TEMPDIR", 'C', 20}}, {{"WORK\\"}});
    writeTable("CTL\\_DNAMES.DBF",
               {{"DISKNAME", 'C', 20}, {"DRIVELETTE", 'C', 1}, {"ONLINE", 'L', 1}, {"CDROM", 'L', 1}, {"DISKNUMBER", 'N', 3}},
               {{"MAIN", "", "Y", "N", "0"}});
    writeTable("AREAS\\BENCH.DBF", {{"DIRDESC", 'C', 45}, {"DIRFILE", 'C', 12}, {"DIRPATH", 'C', 60}, {"DISKNAME", 'C', 20}},
               {{"Bench", "BENCH001.DBF", (std::filesystem::current_path() / "FILES/").string(), "MAIN"}});
    std::vector<std::vector<std::string>> rows;
    for (long i = n - 1; i >= 0; --i) {
        std::ofstream("FILES/" + fileName(i)) << "x";
        rows.push_back({"1", fileName(i), "2", "01/01/95", "A file", "0"});
    }
    writeTable("DIRFILES\\1\\BENCH001.DBF",
               {{"ENTRYTYPE", 'N', 2}, {"DOSNAME", 'C', 12}, {"SIZE", 'N', 4}, {"DATE", 'D', 8}, {"DESCRIPTIO", 'C', 76},
                {"DLCOUNT", 'N', 5}},
               rows);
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
