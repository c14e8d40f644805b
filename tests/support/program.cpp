/*
 * Starts a program with posix_spawnp. Its standard input comes from a file, and its output and
 * errors go to files in a private temporary folder. The function then waits for the program and
 * reads both files back into a ProgramRun. The folder and its files go away when the function
 * returns.
 */
#include "support/program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/tempdir.h"

extern char** environ;

namespace {

std::string readWhole(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args, const std::string& input) {
    // Output goes through files rather than pipes: no reader has to keep up
    // with two streams at once.
    TempDir work;
    const std::string in = (work / "in").string(), out = (work / "out").string(), err = (work / "err").string();
    // The input file is always written, empty when no input is given, so the child always has a
    // file to read.
    std::ofstream(in, std::ios::binary) << input;

    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings in words, which must stay alive until the spawn. The copies
    // exist because posix_spawnp takes non-const char pointers.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The file actions replace descriptors 0, 1 and 2 in the child only; the output files are
    // created or truncated with owner-only permissions.
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number instead of setting errno, so that value is passed to
    // strerror.
    if (spawned != 0) throw std::runtime_error("cannot start " + program + ": " + std::strerror(spawned));

    int status = 0;
    // Repeats waitpid when a signal interrupts the wait.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ProgramRun run;
    // A program ended by a signal yields -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.output = readWhole(out);
    run.errors = readWhole(err);
    return run;
}
