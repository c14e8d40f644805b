/*
 * Builds and runs the benchmarks' surroundings. writeBenchTable creates a table through the
 * program's own table layer and fills it row by row, and createListing and writeBenchInstallation
 * use the same layer for a listing and for the control tables in the current folder.
 * readProgramBenchOptions finds the program to run, enterNewBenchFolder moves into a fresh folder,
 * and runQuietly spawns the program and waits for it. secondsSince and figuresOf turn clock
 * readings into the printed figures.
 */
#include "support/benchtables.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>

#include "catalog/controltables.h"
#include "catalog/listing.h"

extern char** environ;

double secondsSince(BenchClock::time_point start) {
    return std::chrono::duration<double>(BenchClock::now() - start).count();
}

void writeBenchTable(const std::string& name, TableFields fields, const std::vector<std::vector<std::string>>& rows) {
    DataBase table(name);
    addFields(table, fields);
    table.create();
    for (const auto& row : rows) {
        table.appendBlank();
        // Values beyond the fields and fields beyond the row are skipped, and an N field with an
        // empty text is set as text, not read as a number.
        for (std::size_t i = 0; i < row.size() && i < fields.size(); ++i) {
            DataField field = table.field(fields[i].name);
            if (fields[i].type == 'N' && !row[i].empty())
                field.setInteger(std::stol(row[i]));
            else
                field.setText(row[i]);
        }
    }
    table.close();
}

void createListing(DataBase& listing) {
    addFields(listing, Listing::fields);
    listing.create();
}

void writeBenchInstallation(const BenchDirectory& directory) {
    for (const char* folder : {"CTL", "AREAS", "WORK"}) std::filesystem::create_directories(folder);
    // The eighth character of the listing name names its folder, e.g. BENCH001.DBF gives
    // DIRFILES/1.
    std::filesystem::create_directories("DIRFILES/" + directory.listing.substr(7, 1));
    writeBenchTable(std::string(GeneralSettings::fileName), GeneralSettings::fields, {{"N", "", "", ""}});
    writeBenchTable(std::string(TemporaryFolderTable::fileName), TemporaryFolderTable::fields, {{"WORK\\"}});
    writeBenchTable(std::string(AreaNames::fileName), AreaNames::fields, {{directory.area}});
    writeBenchTable(std::string(DiskNames::fileName), DiskNames::fields,
                    {{"MAIN", directory.driveLetter, "Y", "N", "0"}});
    writeBenchTable(std::string(AreaTable::folder) + directory.area + ".DBF", AreaTable::fields,
                    {{"Benchmark", directory.listing, directory.path, "MAIN"}});
}

std::optional<ProgramBenchOptions> readProgramBenchOptions(int argc, char** argv) {
    ProgramBenchOptions options;
    // --keep counts only as the first word, and the program's path is then the second.
    options.keep = argc > 1 && std::string(argv[1]) == "--keep";
    const int named = options.keep ? 2 : 1;
    // build/bench/<benchmark> -> build/vireka
    options.vireka = argc > named ? argv[named]
                                  : (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() /
                                     "vireka")
                                        .string();
    if (std::filesystem::exists(options.vireka)) return options;
    std::fprintf(stderr, "%s is not built\n", options.vireka.c_str());
    return std::nullopt;
}

std::filesystem::path enterNewBenchFolder(const std::string& name) {
    std::string pattern = "/tmp/vrk-" + name + "-XXXXXX";
    const std::filesystem::path folder = mkdtemp(pattern.data());
    std::filesystem::current_path(folder);
    return folder;
}

int runQuietly(const std::vector<std::string>& words, long* maxResidentKilobytes) {
    // The words are copied because posix_spawn takes writable argument strings.
    std::vector<std::string> copies = words;
    std::vector<char*> argv;
    for (std::string& word : copies) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard error is left to the child, so its messages still show.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int status = 0;
    rusage usage{};
    // wait4 reaps the child and reports that child's own usage, so the peak memory is its alone.
    const bool ran = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0 &&
                     wait4(pid, &status, 0, &usage) == pid;
    posix_spawn_file_actions_destroy(&actions);
    if (!ran) std::perror(argv[0]);
    // With no run, usage stays zero and so does the reported peak.
    if (maxResidentKilobytes) *maxResidentKilobytes = usage.ru_maxrss;
    return ran && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Needs at least one timing. The middle one is at size/2 of the sorted copy: the third of five, or
// the upper middle of an even count.
Figures figuresOf(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return {times.front(), times[times.size() / 2]};
}
