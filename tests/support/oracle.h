// Test support: independent programs as oracles. A script under
// tests/oracle/ is run with the system's Python (/usr/bin/python3, where the
// Debian packages python3-dbf and python3-dbfread live), its output captured.
//
//   OracleRun run = runOracle("dbf_dump.py", {"dbfread", path});
//   EXPECT_EQ(run.exitCode, 0) << run.errors;
//   // or, when any failure should end the test:
//   std::string dump = oracleOutput("dbf_dump.py", {"dbf", path});
//
// Scripts get their arguments as given (no shell in between) and standard
// input from /dev/null, or from the text passed as `input`.
#pragma once

#include <string>
#include <vector>

#include "support/program.h"

// Exit code (-1 when the script did not end normally), standard output and
// standard error of one run.
using OracleRun = ProgramRun;

// The full path of a script in tests/oracle/.
std::string oracleScript(const std::string& name);

// Runs tests/oracle/<script> with the arguments; waits for it.
OracleRun runOracle(const std::string& script, const std::vector<std::string>& args,
                    const std::string& input = {});

// As runOracle, but a failing script throws std::runtime_error carrying its
// standard error; returns the standard output.
std::string oracleOutput(const std::string& script, const std::vector<std::string>& args,
                         const std::string& input = {});
