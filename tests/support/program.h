// Test support: runs a real program and captures what it writes.
//
//   ProgramRun run = runProgram(VRK_BUILD_DIR "/vrkdbf", {"info", path});
//   EXPECT_EQ(run.exitCode, 0) << run.errors;
//
// The program gets its arguments as given (no shell in between), the test's
// current folder and environment, and standard input from /dev/null or from
// the text passed as `input`. A program without a '/' is looked up in PATH.
#pragma once

#include <string>
#include <vector>

struct ProgramRun {
    int exitCode = -1;     // -1 when the program did not end normally
    std::string output;    // standard output
    std::string errors;    // standard error
};

// Runs the program and waits for it; std::runtime_error when it cannot start.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& input = {});
