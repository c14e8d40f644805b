// How fast the real program sorts a big listing: `vireka /A:X /D:1 /SNEW`
// on a listing of 1,000,000 records (file entries in random date order,
// most with continuation lines, a comment line now and then), each run on
// a fresh copy of the listing, against the floor of copying the listing
// twice through memory (read, write). Prints the times, their ratio and the
// program's peak memory; the goal is within four times the floor and a
// peak under half the listing's size.
//
//   build/bench/batch_sort_bench [--keep] [path of vireka]
//
// --keep leaves the installation in place (its folder is printed), for a
// profiler run of the program on it.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <filesystem>
#include <random>
#include <utility>
#include <string>
#include <vector>

#include "support/benchtables.h"
#include "wnbbase/database.h"

namespace fs = std::filesystem;

namespace {

constexpr long kRecords = 1000000;
constexpr int kRuns = 7;
const char* const kListing = "DIRFILES/1/BENCH001.DBF";

void writeListing(long records) {
    fs::create_directories("FILES");
    writeBenchInstallation({"X", "BENCH001.DBF", "\\FILES\\", ""});
    DataBase listing(kListing);
    createListing(listing);
    DataField type = listing.field("ENTRYTYPE"), name = listing.field("DOSNAME"), size = listing.field("SIZE"),
              date = listing.field("DATE"), description = listing.field("DESCRIPTIO"),
              count = listing.field("DLCOUNT");
    std::mt19937 random(11);
    auto append = [&](long kind, const std::string& text) {
        listing.appendBlank();
        type.setInteger(kind);
        description.setText(text);
    };
    append(0, "--- The benchmark listing ---");
    append(0, "Uploads of every kind, newest first after the sort");
    long entry = 0;
    for (long record = 2; record < records;) {
        if (entry % 50 == 49) {
            append(0, "--- a comment line that stands after an entry ---");
            ++record;
        }
        ++entry;
        append(random() % 20 == 0 ? -1 : 1, "File number " + std::to_string(entry) + ", a description of 45 chars");
        char text[32];
        std::snprintf(text, sizeof text, "F%07ld.ZIP", entry % 10000000);
        name.setText(text);
        size.setInteger(static_cast<long>(random() % 9000));
        std::snprintf(text, sizeof text, "%04u%02u%02u", 1980 + static_cast<unsigned>(random() % 45),
                      1 + static_cast<unsigned>(random() % 12), 1 + static_cast<unsigned>(random() % 28));
        date.setText(text);
        count.setInteger(static_cast<long>(random() % 1000));
        ++record;
        for (long line = random() % 3; line > 0 && record < records; --line, ++record)
            append(2, "A continuation line of the description, up to 45.");
    }
    listing.close();
}

// One copy through memory.
void copyThroughMemory(const fs::path& from, const fs::path& to) {
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::vector<char> buffer(1 << 20);
    for (ssize_t got; (got = read(in, buffer.data(), buffer.size())) > 0;)
        if (write(out, buffer.data(), static_cast<std::size_t>(got)) != got) std::perror(to.c_str());
    close(out);
    close(in);
}

// Every timing starts with nothing waiting to be written back, so that
// none pays for the writes of the one before.
double floorRun(const fs::path& home) {
    sync();
    auto start = BenchClock::now();
    copyThroughMemory(home / "pristine.dbf", home / "floor1.dbf");
    copyThroughMemory(home / "floor1.dbf", home / "floor2.dbf");
    double seconds = secondsSince(start);
    fs::remove(home / "floor1.dbf");
    fs::remove(home / "floor2.dbf");
    return seconds;
}

// One run of vireka on a fresh copy of the listing: its time, its peak
// memory in kilobytes.
std::pair<double, long> sortRun(const std::string& vireka, const fs::path& home) {
    fs::copy_file(home / "pristine.dbf", home / kListing, fs::copy_options::overwrite_existing);
    sync();
    long peak = 0;
    auto start = BenchClock::now();
    const int status = runQuietly({vireka, "--home", home.string(), "/A:X", "/D:1", "/SNEW"}, &peak);
    const double seconds = secondsSince(start);
    if (status != 0) std::fprintf(stderr, "vireka /SNEW: status %d\n", status);
    return {seconds, peak};
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<ProgramBenchOptions> options = readProgramBenchOptions(argc, argv);
    if (!options) return 1;
    const fs::path previous = fs::current_path();
    const fs::path home = enterNewBenchFolder("sort-bench");
    auto start = BenchClock::now();
    writeListing(kRecords);
    fs::copy_file(kListing, "pristine.dbf");
    fs::current_path(previous);
    const double megabytes = static_cast<double>(fs::file_size(home / kListing)) / 1e6;
    std::printf("batch_sort_bench: listing of %ld records (%.1f MB); set up in %.1f s\n", kRecords, megabytes,
                secondsSince(start));

    std::vector<double> floors, sorts;
    long peak = 0;
    for (int i = 0; i < kRuns; ++i) {
        floors.push_back(floorRun(home));
        auto [seconds, kilobytes] = sortRun(options->vireka, home);
        sorts.push_back(seconds);
        peak = std::max(peak, kilobytes);
    }
    Figures floor = figuresOf(floors);
    Figures sort = figuresOf(sorts);
    std::printf("floor (copy the listing twice, read and write): min %.3f s  median %.3f s\n", floor.min,
                floor.median);
    std::printf("vireka /A:X /D:1 /SNEW  min %.3f s  median %.3f s  = %.1fx the floor (goal: 4x; fastest runs: %.1fx)\n",
                sort.min, sort.median, sort.median / floor.median, sort.min / floor.min);
    std::printf("peak memory (max RSS) %.1f MB = %.2f of the listing's size (goal: under 0.5)\n",
                static_cast<double>(peak) / 1024.0, static_cast<double>(peak) * 1024.0 / 1e6 / megabytes);
    if (options->keep)
        std::printf("installation kept in %s (pristine.dbf is the listing to copy to %s)\n", home.c_str(), kListing);
    else
        fs::remove_all(home);
    return 0;
}
