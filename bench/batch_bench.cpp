// How fast the real program's batch runs go on a big directory: a listing
// of 100,000 records (file entries with continuation lines, comment lines)
// and a folder of 50,000 files, half of the listed files present and some
// of their sizes and dates off. Times `vireka /A:X /D:1 /C` and `/S`, each
// on a fresh copy of the listing, against the floor of copying the listing
// once plus listing the folder with a stat of every file. Prints figures
// only; the goal is within twice the floor.
//
//   build/bench/batch_bench [--keep] [path of vireka]
//
// --keep leaves the installation in place (its folder is printed), for a
// profiler run of the program on it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "support/benchtables.h"
#include "wnbbase/database.h"

namespace fs = std::filesystem;

namespace {

constexpr long kRecords = 100000;
constexpr int kFileEntries = 50000;   // half of them present
constexpr int kUnlistedFiles = 25000;
constexpr int kRuns = 5;
const char* const kListing = "DIRFILES/1/BENCH001.DBF";

using Clock = BenchClock;

std::string fileName(char prefix, int number) {
    char name[16];
    std::snprintf(name, sizeof name, "%c%07d.ZIP", prefix, number);
    return name;
}

// Each file's size and local date; listed entries of every seventh present
// file carry a wrong size, of every eleventh a wrong date.
long fileSize(int number) { return 100 + (number * 37L) % 40000; }
std::tm fileDate(int number) {
    std::tm date{};
    date.tm_year = 90 + number % 20;
    date.tm_mon = number % 12;
    date.tm_mday = 1 + number % 28;
    date.tm_hour = 12;
    date.tm_isdst = -1;
    return date;
}
std::string listedDate(const std::tm& date) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d/%02d/%02d", date.tm_mon + 1, date.tm_mday, date.tm_year % 100);
    return text;
}

void makeFile(const fs::path& folder, const std::string& name, int number) {
    fs::path path = folder / name;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ftruncate(fd, fileSize(number)) != 0) std::perror(path.c_str());
    std::tm date = fileDate(number);
    timespec times[2] = {{std::mktime(&date), 0}, {std::mktime(&date), 0}};
    futimens(fd, times);
    close(fd);
}

// The directory lies on drive C:, which is the installation itself.
void writeControlTables() {
    fs::create_directories("FILES");
    fs::create_directories("dosdevices");
    fs::create_directory_symlink("..", "dosdevices/c:");
    writeBenchInstallation({"X", "BENCH001.DBF", "\\FILES\\", "C"});
}

// Groups of ten records: a comment line, then five file entries, four of
// them with a continuation line. The entries stand in shuffled name order.
void writeListingAndFiles() {
    std::vector<int> order(kFileEntries);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(7));

    DataBase listing(kListing);
    createListing(listing);
    auto append = [&](long kind, const std::string& text) {
        listing.appendBlank();
        listing.field("ENTRYTYPE").setInteger(kind);
        listing.field("DESCRIPTIO").setText(text);
    };
    int entry = 0;
    for (long record = 0; record < kRecords; ++record) {
        const long place = record % 10;
        if (place == 0) {
            append(0, "--- Section " + std::to_string(record / 10) + " of the benchmark listing ---");
        } else if (place == 2 || place == 4 || place == 7 || place == 9) {
            append(2, "A continuation line of the description.");
        } else {
            const int number = order[static_cast<std::size_t>(entry++)];
            std::tm date = fileDate(number);
            if (number % 11 == 0) date.tm_year -= 1;
            long kilobytes = (fileSize(number) + 1023) / 1024 + (number % 7 == 0 ? 5 : 0);
            append(1, "File number " + std::to_string(number) + ", a description of 45 chars");
            listing.field("DOSNAME").setText(fileName('F', number));
            listing.field("SIZE").setInteger(kilobytes);
            listing.field("DATE").setText(listedDate(date));
            listing.field("DLCOUNT").setInteger(number % 100);
            if (number % 2 == 0) makeFile("FILES", fileName('F', number), number);
        }
    }
    listing.close();
    for (int i = 0; i < kUnlistedFiles; ++i) makeFile("FILES", fileName('N', i), i);
}

// The floor: the listing copied once, the folder listed with a stat of
// every file.
double floorRun(const fs::path& home) {
    auto start = Clock::now();
    fs::copy_file(home / "pristine.dbf", home / "floor.dbf", fs::copy_options::overwrite_existing);
    DIR* folder = opendir((home / "FILES").c_str());
    long files = 0;
    while (const dirent* entry = readdir(folder)) {
        struct stat st;
        if (fstatat(dirfd(folder), entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode)) ++files;
    }
    closedir(folder);
    double seconds = secondsSince(start);
    if (files != kFileEntries / 2 + kUnlistedFiles) std::fprintf(stderr, "floor found %ld files\n", files);
    return seconds;
}

// One run of vireka on a fresh copy of the listing; its output goes to
// /dev/null.
double programRun(const std::string& vireka, const fs::path& home, const std::string& option) {
    fs::copy_file(home / "pristine.dbf", home / kListing, fs::copy_options::overwrite_existing);
    fs::remove(home / "DIRCLEAN.LOG");
    auto start = Clock::now();
    const int status = runQuietly({vireka, "--home", home.string(), "/A:X", "/D:1", option});
    double seconds = secondsSince(start);
    if (status != 0) std::fprintf(stderr, "vireka %s: status %d\n", option.c_str(), status);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    tzset();
    const std::optional<ProgramBenchOptions> options = readProgramBenchOptions(argc, argv);
    if (!options) return 1;
    const std::string& vireka = options->vireka;
    const bool keep = options->keep;
    const fs::path previous = fs::current_path();
    const fs::path home = enterNewBenchFolder("batch-bench");
    auto start = Clock::now();
    writeControlTables();
    writeListingAndFiles();
    fs::copy_file(kListing, "pristine.dbf");
    fs::current_path(previous);
    std::printf("batch_bench: listing of %ld records (%.1f MB), folder of %d files; set up in %.1f s\n", kRecords,
                static_cast<double>(fs::file_size(home / kListing)) / 1e6, kFileEntries / 2 + kUnlistedFiles,
                secondsSince(start));

    std::vector<double> floors, checks, sorts;
    for (int i = 0; i < kRuns; ++i) {
        floors.push_back(floorRun(home));
        checks.push_back(programRun(vireka, home, "/C"));
        sorts.push_back(programRun(vireka, home, "/S"));
    }
    Figures floor = figuresOf(floors);
    std::printf("floor (copy the listing, list the folder with stat): min %.3f s  median %.3f s\n", floor.min,
                floor.median);
    for (auto [name, times] : {std::pair{"/C", &checks}, std::pair{"/S", &sorts}}) {
        Figures run = figuresOf(*times);
        std::printf("vireka /A:X /D:1 %-3s min %.3f s  median %.3f s  = %.1fx the floor (goal: 2x)\n", name, run.min,
                    run.median, run.median / floor.median);
    }
    if (keep)
        std::printf("installation kept in %s (pristine.dbf is the listing to copy to %s)\n", home.c_str(), kListing);
    else
        fs::remove_all(home);
    return 0;
}
