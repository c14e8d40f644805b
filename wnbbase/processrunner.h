// Running another program (an archiver): a command line through the
// command processor /bin/sh, its standard input from /dev/null, in a folder
// of the caller's, under limits on the size of the files it writes and on
// its running time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The value as one word for the shell: between single quotes, each ' inside
// written as '\''. Nothing in it (blanks, $, `, ;, a leading -) is then
// read by the shell as anything but text.
std::string shellQuoted(std::string_view value);

struct ProcessLimits {
    // The largest file the process may write, in bytes (0: no limit). A
    // write beyond it ends the process (the signal for an exceeded file
    // size limit).
    std::uint64_t fileBytes = 0;
    // The longest the process may run (0: no limit); then it is stopped.
    std::chrono::milliseconds runTime{0};
    // Asked every checkInterval while the process runs; true stops it (the
    // caller watches what the process writes, such as a folder's size).
    std::function<bool()> overLimit;
    std::chrono::milliseconds checkInterval{100};
};

enum class ProcessEnd {
    finished,     // it ended by itself; exitStatus tells how
    notStarted,   // the command processor could not be started; error tells why
    timedOut,     // stopped after running longer than the limit
    fileTooLarge, // ended by writing a file larger than the limit
    overLimit     // stopped because overLimit answered true
};

struct ProcessResult {
    ProcessEnd end = ProcessEnd::finished;
    int exitStatus = 0;   // finished: its exit status, or 128 + the signal that ended it
    int error = 0;        // notStarted: the error number
};

// Where the program's standard output and standard error go.
enum class ProcessOutput {
    inherited,   // to this program's own (the terminal, while the full screen is left)
    discarded    // to /dev/null
};

// Runs the command line with /bin/sh -c in the host folder and waits for it.
// The process runs in a process group of its own, so that a stop (time or
// size) ends whatever it started too, and nothing it started outlives it.
// Signals come to it with their default actions and none blocked; the
// program's own descriptors are all closed on exec.
ProcessResult runCommandLine(std::string_view commandLine, const std::string& hostFolder,
                             const ProcessLimits& limits, ProcessOutput output);
