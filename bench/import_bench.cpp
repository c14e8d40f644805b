// How much the real program's import costs beyond the archivers it runs:
// `vireka /A:X /D:1 /I` on a folder of 1,000 new zip archives (each with a
// FILE_ID.DIZ of three lines, one of them longer than a description line)
// beside the 50,000 files that a listing of 50,000 entries (and 20,000
// continuation lines) already lists. Against the floor of the same 1,000
// archiver commands run one after the other through /bin/sh. Prints
// figures only; the goal is no more than 20% beyond the floor.
//
//   build/bench/import_bench [--keep] [path of vireka]
//
// --keep leaves the installation in place (its folder is printed), for a
// profiler run of the program on it.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "catalog/controltables.h"
#include "maintenance/archivers.h"
#include "support/benchtables.h"
#include "wnbbase/database.h"

namespace fs = std::filesystem;

namespace {

constexpr int kListedEntries = 50000;
constexpr int kNewArchives = 1000;
constexpr int kRuns = 5;
const char* const kListing = "DIRFILES/1/BENCH001.DBF";

using Clock = BenchClock;

double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Processor time (user and system) of every child process waited for so far.
double childProcessorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// One timed run: on the clock and in processor time.
struct Timing {
    double clock = 0;
    double processor = 0;
};

class Stopwatch {
public:
    Timing stop() const { return {secondsSince(start_), childProcessorSeconds() - processor_}; }

private:
    BenchClock::time_point start_ = BenchClock::now();
    double processor_ = childProcessorSeconds();
};

std::string fileName(const char* format, int number) {
    char name[16];
    std::snprintf(name, sizeof name, format, number);
    return name;
}

// The folder lies on drive C:, which is the installation itself.
void writeControlTables() {
    fs::create_directories("FILES");
    fs::create_directories("dosdevices");
    fs::create_directory_symlink("..", "dosdevices/c:");
    writeBenchInstallation({"X", "BENCH001.DBF", "\\FILES\\", "C"});
    std::vector<std::vector<std::string>> archivers;
    for (const ArchiverTemplate& archiver : debianArchivers)
        archivers.push_back({std::string(archiver.extension), std::string(archiver.command)});
    writeBenchTable(std::string(Archivers::fileName), Archivers::fields, archivers);
}

// The listed files are programs (no archiver is run for them); every
// fifth entry has a continuation line.
void writeListingAndListedFiles() {
    DataBase listing(kListing);
    createListing(listing);
    for (int number = 0; number < kListedEntries; ++number) {
        const std::string name = fileName("P%07d.EXE", number);
        listing.appendBlank();
        listing.field("ENTRYTYPE").setInteger(1);
        listing.field("DOSNAME").setText(name);
        listing.field("SIZE").setInteger(1);
        listing.field("DATE").setText("19990101");
        listing.field("DESCRIPTIO").setText("Program number " + std::to_string(number));
        listing.field("DLCOUNT").setInteger(number % 100);
        if (number % 5 == 0) {
            listing.appendBlank();
            listing.field("ENTRYTYPE").setInteger(2);
            listing.field("DESCRIPTIO").setText("A continuation line of the description.");
        }
        int fd = open(("FILES/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) std::perror(name.c_str());
        close(fd);
    }
    listing.close();
}

// One archive made by zip, copied under 1,000 new names.
void writeNewArchives() {
    fs::create_directories("STAGE");
    FILE* diz = std::fopen("STAGE/FILE_ID.DIZ", "wb");
    std::fputs("New upload for the benchmark\r\n"
               "A longer line of description that does not fit into one line of the listing.\r\n"
               "Freeware.\r\n",
               diz);
    std::fclose(diz);
    FILE* program = std::fopen("STAGE/PROGRAM.EXE", "wb");
    for (int i = 0; i < 4096; ++i) std::fputc((i * 7919) & 0xFF, program);
    std::fclose(program);
    std::system("cd STAGE && zip -q -X ../model.zip FILE_ID.DIZ PROGRAM.EXE");
    for (int number = 0; number < kNewArchives; ++number)
        fs::copy_file("model.zip", "FILES/" + fileName("N%07d.ZIP", number));
    fs::remove_all("STAGE");
    fs::remove("model.zip");
}

// The floor: the archiver command of each new archive, as the import fills
// it in, run through the command processor one after the other.
Timing archiverRun(const fs::path& home) {
    const std::string work = (home / "WORK/FLOOR/").string();
    fs::create_directories(work);
    Stopwatch watch;
    for (int number = 0; number < kNewArchives; ++number) {
        const std::string archive = (home / "FILES" / fileName("N%07d.ZIP", number)).string();
        const std::string command =
            fillCommandTemplate(debianArchivers[0].command, {archive, work, "FILE_ID.DIZ"}) + " > /dev/null 2>&1";
        runQuietly({"/bin/sh", "-c", command});
        fs::remove(work + "FILE_ID.DIZ");
    }
    const Timing timing = watch.stop();
    fs::remove_all(work);
    return timing;
}

// One import on a fresh copy of the listing; its output goes to /dev/null.
Timing importRun(const std::string& vireka, const fs::path& home) {
    fs::copy_file(home / "pristine.dbf", home / kListing, fs::copy_options::overwrite_existing);
    Stopwatch watch;
    const int status = runQuietly({vireka, "--home", home.string(), "/A:X", "/D:1", "/I"});
    const Timing timing = watch.stop();
    if (status != 0) std::fprintf(stderr, "vireka /I: status %d\n", status);
    DataBase listing((home / kListing).string());
    listing.open();
    const long records = listing.recCount();
    listing.close();
    // Three description lines each: the long line leaves a carry that joins "Freeware.".
    const long expected = kListedEntries + kListedEntries / 5 + 3L * kNewArchives;
    if (records != expected) std::fprintf(stderr, "the listing has %ld records, not %ld\n", records, expected);
    return timing;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<ProgramBenchOptions> options = readProgramBenchOptions(argc, argv);
    if (!options) return 1;
    const std::string& vireka = options->vireka;
    const bool keep = options->keep;
    const fs::path previous = fs::current_path();
    const fs::path home = enterNewBenchFolder("import-bench");
    auto start = Clock::now();
    writeControlTables();
    writeListingAndListedFiles();
    writeNewArchives();
    fs::copy_file(kListing, "pristine.dbf");
    fs::current_path(previous);
    std::printf("import_bench: listing of %d entries (%.1f MB), folder of %d files of which %d new archives; "
                "set up in %.1f s\n",
                kListedEntries, static_cast<double>(fs::file_size(home / kListing)) / 1e6,
                kListedEntries + kNewArchives, kNewArchives, secondsSince(start));

    std::vector<double> floorClock, floorProcessor, importClock, importProcessor;
    for (int i = 0; i < kRuns; ++i) {
        const Timing floor = archiverRun(home);
        const Timing import = importRun(vireka, home);
        floorClock.push_back(floor.clock);
        floorProcessor.push_back(floor.processor);
        importClock.push_back(import.clock);
        importProcessor.push_back(import.processor);
    }
    const double clockFloor = median(floorClock), clockImport = median(importClock);
    const double processorFloor = median(floorProcessor), processorImport = median(importProcessor);
    std::printf("floor (the %d archiver commands through /bin/sh): median %.3f s on the clock (%.2f ms each), "
                "%.3f s processor time\n",
                kNewArchives, clockFloor, 1000 * clockFloor / kNewArchives, processorFloor);
    std::printf("vireka /A:X /D:1 /I: median %.3f s on the clock = %+.0f%%, %.3f s processor time = %+.0f%% "
                "beyond the archivers (goal: at most 20%%)\n",
                clockImport, 100 * (clockImport - clockFloor) / clockFloor, processorImport,
                100 * (processorImport - processorFloor) / processorFloor);
    if (keep)
        std::printf("installation kept in %s (pristine.dbf is the listing to copy to %s)\n", home.c_str(), kListing);
    else
        fs::remove_all(home);
    return 0;
}
