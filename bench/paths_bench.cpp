// Path resolution and folder search in a folder of 50,000 files: names
// given in other letters than on disk (case-blind look-ups through the
// folder cache), exact names, and full and filtered folder searches.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "wnbbase/dospath.h"
#include "wnbbase/filefinder.h"

namespace {

// Every number below fileCount fits the five padded digits.
constexpr int fileCount = 50000;

// Files on disk carry lower-case names, and upper gives the same number in capitals, so the two
// forms differ only in their letters; 42 gives file00042.zip or FILE00042.ZIP.
std::string fileName(int number, bool upper) {
    char name[32];
    std::snprintf(name, sizeof name, upper ? "FILE%05d.ZIP" : "file%05d.zip", number);
    return name;
}

// Times one call of work on the steady clock and divides by operations for the figure per
// operation: 0.5 s over 50,000 operations prints 10.00 us/op.
template <typename Work>
void measure(const char* what, int operations, Work work) {
    auto start = std::chrono::steady_clock::now();
    work();
    std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    std::printf("%-44s %8d ops %9.3f s %10.2f us/op\n", what, operations, seconds.count(),
                seconds.count() * 1e6 / operations);
}

}  // namespace

int main() {
    // mkdtemp replaces the six X in place, so pattern then holds the name of the new folder.
    std::string pattern = (std::filesystem::temp_directory_path() / "vrkbench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    std::filesystem::path root = pattern;
    std::filesystem::create_directories(root / "files/big");
    std::filesystem::current_path(root);
    for (int i = 0; i < fileCount; ++i) {
        int fd = open(("files/big/" + fileName(i, false)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) return 1;
        close(fd);
    }

    // Every result is added to total and printed as a checksum, so the calls' results are used.
    std::size_t total = 0;
    // Timed alone: its label marks this first look-up in other letters as the one that lists the
    // folder, so the loop after it times look-ups once that is done.
    measure("hostPath, other letters (first, lists folder)", 1, [&] {
        total += hostPath("FILES\\BIG\\" + fileName(0, true)).size();
    });
    measure("hostPath, other letters", fileCount, [&] {
        for (int i = 0; i < fileCount; ++i) total += hostPath("FILES\\BIG\\" + fileName(i, true)).size();
    });
    measure("hostPath, exact letters", fileCount, [&] {
        for (int i = 0; i < fileCount; ++i) total += hostPath("files\\big\\" + fileName(i, false)).size();
    });
    measure("hostPath, missing names", fileCount, [&] {
        for (int i = 0; i < fileCount; ++i) total += hostPath("FILES\\BIG\\NEW" + std::to_string(i)).size();
    });
    FileFinder finder;
    measure("FileFinder *.* over the folder", fileCount, [&] {
        // The loop goes on while findFirst and findNext return false, and each found entry adds
        // its size.
        for (bool done = finder.findFirst("FILES\\BIG\\*.*"); !done; done = finder.findNext())
            total += finder.size();
    });
    // This is counted as fileCount operations, so the figure is per file of the folder, though
    // only file10000 to file19999 match.
    measure("FileFinder FILE1*.ZIP over the folder", fileCount, [&] {
        for (bool done = finder.findFirst("FILES\\BIG\\FILE1*.ZIP"); !done; done = finder.findNext())
            total += finder.size();
    });

    std::filesystem::current_path("/");
    std::filesystem::remove_all(root);
    std::printf("(checksum %zu)\n", total);
    return 0;
}
