// How fast the real program adds logged downloads: `vireka /R` with 10,000
// logged downloads spread over 100 listings of 1,000 entries each, against
// the floor of reading every listing and the log once and writing every
// listing once. A listing is written the way the program must write one
// (a complete new file forced to disk and renamed over the old one, the
// folder forced to disk), so the floor does the same; the floor without
// forcing anything to disk is printed beside it. Prints figures only; the
// goal is within twice the floor.
//
//   build/bench/downloadcounts_bench [--keep] [path of vireka]
//
// --keep leaves the installation in place (its folder is printed), for a
// profiler run of the program on it.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "support/benchtables.h"
#include "wnbbase/database.h"

namespace fs = std::filesystem;

namespace {

constexpr int kListings = 100;
constexpr int kEntries = 1000;
constexpr int kDownloads = 10000;
constexpr int kRuns = 5;

std::string listingName(int listing) {
    char name[16];
    std::snprintf(name, sizeof name, "BENCH%03d.DBF", listing);
    return name;
}

// DIRFILES\c\ by the eighth character of the name.
std::string listingPath(int listing) {
    const std::string name = listingName(listing);
    return std::string("DIRFILES/") + name[7] + "/" + name;
}

std::string fileName(int entry) {
    char name[16];
    std::snprintf(name, sizeof name, "F%07d.ZIP", entry);
    return name;
}

// Each listing: a comment line, then its entries, every other one with a
// continuation line.
void writeListings() {
    for (int listing = 0; listing < kListings; ++listing) {
        fs::create_directories(fs::path(listingPath(listing)).parent_path());
        DataBase table(listingPath(listing));
        createListing(table);
        table.appendBlank();
        table.field("ENTRYTYPE").setInteger(0);
        table.field("DESCRIPTIO").setText("--- Listing " + std::to_string(listing) + " of the benchmark ---");
        for (int entry = 0; entry < kEntries; ++entry) {
            table.appendBlank();
            table.field("ENTRYTYPE").setInteger(1);
            table.field("DOSNAME").setText(fileName(entry));
            table.field("SIZE").setInteger(1 + entry % 900);
            table.field("DATE").setText("03/21/95");
            table.field("DESCRIPTIO").setText("File number " + std::to_string(entry) + ", a description");
            table.field("DLCOUNT").setInteger(entry % 100);
            if (entry % 2 == 0) {
                table.appendBlank();
                table.field("ENTRYTYPE").setInteger(2);
                table.field("DESCRIPTIO").setText("A continuation line of the description.");
            }
        }
        table.close();
    }
}

void writeLog() {
    std::mt19937 random(7);
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < kDownloads; ++i)
        rows.push_back({listingName(static_cast<int>(random() % kListings)), fileName(static_cast<int>(random() % kEntries))});
    writeBenchTable(std::string(DownloadLog::fileName), DownloadLog::fields, rows);
}

// The tables as they were before any run, put back before each.
void saveTables(const fs::path& home) {
    fs::remove_all(home / "pristine");
    fs::create_directories(home / "pristine");
    fs::copy(home / "DIRFILES", home / "pristine/DIRFILES", fs::copy_options::recursive);
    fs::copy(home / "CTL", home / "pristine/CTL", fs::copy_options::recursive);
}
void restoreTables(const fs::path& home) {
    for (const char* folder : {"DIRFILES", "CTL"}) {
        fs::remove_all(home / folder);
        fs::copy(home / "pristine" / folder, home / folder, fs::copy_options::recursive);
    }
}

std::string readWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes a new file beside the path and renames it over the path; forced
// to disk, with its folder, when `durable`.
void writeOver(const fs::path& path, const std::string& data, bool durable) {
    const fs::path fresh = path.string() + ".new";
    const int fd = open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size()) ||
        (durable && fsync(fd) != 0))
        std::perror(fresh.c_str());
    close(fd);
    fs::rename(fresh, path);
    if (durable) {
        const int folder = open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        fsync(folder);
        close(folder);
    }
}

// The floor: the log and every listing read once, every listing written
// once.
double floorRun(const fs::path& home, bool durable) {
    restoreTables(home);
    auto start = BenchClock::now();
    std::size_t bytes = readWhole(home / "CTL/DLCOUNT.DBF").size();
    for (int listing = 0; listing < kListings; ++listing) {
        const std::string data = readWhole(home / listingPath(listing));
        bytes += data.size();
        writeOver(home / listingPath(listing), data, durable);
    }
    const double seconds = secondsSince(start);
    if (bytes == 0) std::fprintf(stderr, "the floor read nothing\n");
    return seconds;
}

double programRun(const std::string& vireka, const fs::path& home) {
    restoreTables(home);
    auto start = BenchClock::now();
    const int status = runQuietly({vireka, "--home", home.string(), "/R"});
    const double seconds = secondsSince(start);
    if (status != 0) std::fprintf(stderr, "vireka /R: status %d\n", status);
    return seconds;
}

double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<ProgramBenchOptions> options = readProgramBenchOptions(argc, argv);
    if (!options) return 1;
    const fs::path previous = fs::current_path();
    const fs::path home = enterNewBenchFolder("downloadcounts-bench");
    auto start = BenchClock::now();
    writeBenchInstallation({"X", "BENCH001.DBF", "\\FILES\\", ""});
    writeListings();
    writeLog();
    fs::current_path(previous);
    saveTables(home);
    std::printf("downloadcounts_bench: %d logged downloads over %d listings of %d entries (%.1f MB); set up in %.1f s\n",
                kDownloads, kListings, kEntries,
                static_cast<double>(kListings * fs::file_size(home / listingPath(0))) / 1e6, secondsSince(start));

    std::vector<double> durable, bare, runs;
    for (int i = 0; i < kRuns; ++i) {
        durable.push_back(floorRun(home, true));
        bare.push_back(floorRun(home, false));
        runs.push_back(programRun(options->vireka, home));
    }
    const double floor = median(durable), run = median(runs);
    std::printf("floor (log and listings read once, listings written once, each forced to disk): median %.3f s\n",
                floor);
    std::printf("floor without forcing anything to disk:                                     median %.3f s\n",
                median(bare));
    std::printf("vireka /R: median %.3f s  = %.2fx the floor (goal: 2x); %.1fx the floor without forcing to disk\n",
                run, run / floor, run / median(bare));
    if (options->keep)
        std::printf("installation kept in %s (pristine/ holds the tables to copy back)\n", home.c_str());
    else
        fs::remove_all(home);
    return 0;
}
