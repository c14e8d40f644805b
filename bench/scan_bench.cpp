// How fast the table layer goes over a listing-sized table: appending
// 100,000 records, scanning them field by field against `cat` reading the
// same file, and sorting them by file name. Prints figures only.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "support/benchtables.h"
#include "wnbbase/database.h"

extern char** environ;

namespace {

constexpr long kRecords = 100000;

using Clock = BenchClock;

// The best of a few runs, so that a stray delay does not decide the figure.
template <typename Run>
double bestOf(int runs, Run run) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        auto start = Clock::now();
        run();
        best = std::min(best, secondsSince(start));
    }
    return best;
}

void catToNull(const std::string& path) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string program = "/bin/cat";
    std::string file = path;
    char* argv[] = {program.data(), file.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, "/bin/cat", &actions, nullptr, argv, environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
}

void buildListing(DataBase& db) {
    createListing(db);
    std::mt19937 random(1);
    for (long i = 0; i < kRecords; ++i) {
        db.appendBlank();
        db.field("ENTRYTYPE").setInteger(i % 5 == 0 ? 1 : 2);
        db.field("DOSNAME").setText("F" + std::to_string(random() % 10000000) + ".ZIP");
        db.field("SIZE").setInteger(static_cast<long>(random() % 9999));
        db.field("DATE").setText("03/21/95");
        db.field("DESCRIPTIO").setText("A description line of a file in the listing, record " + std::to_string(i));
        db.field("DLCOUNT").setInteger(static_cast<long>(random() % 99999));
    }
    db.close();
}

// Reads one field, or all six, of every record by name, as the program's
// operations do (they look every field up at every use).
long scan(DataBase& db, bool allFields) {
    long sum = 0;
    db.open();
    for (db.goTop(); !db.eof(); db.skip()) {
        sum += static_cast<long>(db.field("DOSNAME").getText(3).size());
        if (!allFields) continue;
        sum += db.field("ENTRYTYPE").getInteger();
        sum += db.field("SIZE").getInteger();
        sum += static_cast<long>(db.field("DATE").getText().size());
        sum += static_cast<long>(db.field("DESCRIPTIO").getText(3).size());
        sum += db.field("DLCOUNT").getInteger();
    }
    db.close();
    return sum;
}

}  // namespace

int main() {
    std::string folder = (std::filesystem::temp_directory_path() / "vrkbench-XXXXXX").string();
    if (!mkdtemp(folder.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string table = folder + "/LISTING.DBF";
    DataBase db(table);

    auto start = Clock::now();
    buildListing(db);
    const double append = secondsSince(start);

    catToNull(table);   // the file in the page cache for both readers
    const double cat = bestOf(5, [&] { catToNull(table); });
    long checksum = 0;
    const double scanOne = bestOf(5, [&] { checksum += scan(db, false); });
    const double scanAll = bestOf(5, [&] { checksum += scan(db, true); });

    db.open();
    start = Clock::now();
    db.sortBy("DOSNAME");
    const double sort = secondsSince(start);
    start = Clock::now();
    db.close();
    const double sortClose = secondsSince(start);

    std::printf("table: %ld records, %ju bytes\n", kRecords, static_cast<std::uintmax_t>(std::filesystem::file_size(table)));
    std::printf("append %ld records (6 fields set each): %.3f s\n", kRecords, append);
    std::printf("cat FILE > /dev/null:                  %.4f s\n", cat);
    std::printf("scan, DOSNAME by name per record:      %.4f s, %.2f x cat (goal: within 3)\n", scanOne, scanOne / cat);
    std::printf("scan, all 6 fields by name per record: %.4f s, %.2f x cat\n", scanAll, scanAll / cat);
    std::printf("(checksum %ld)\n", checksum);
    std::printf("sortBy DOSNAME:                        %.3f s (+ close %.3f s)\n", sort, sortClose);

    std::filesystem::remove_all(folder);
    return 0;
}
