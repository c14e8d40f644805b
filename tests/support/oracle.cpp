/*
 * Runs Python scripts from the source tree's tests/oracle folder as independent checks, through
 * runProgram. runOracle returns the whole run, while oracleOutput returns only the output and
 * throws on failure.
 */
#include "support/oracle.h"

#include <stdexcept>

namespace {

constexpr const char* kPython = "/usr/bin/python3";

}  // namespace

std::string oracleScript(const std::string& name) { return std::string(VRK_SOURCE_DIR) + "/tests/oracle/" + name; }

OracleRun runOracle(const std::string& script, const std::vector<std::string>& args, const std::string& input) {
    // The script path comes first, so Python runs it and passes the given arguments after it.
    std::vector<std::string> words{oracleScript(script)};
    words.insert(words.end(), args.begin(), args.end());
    return runProgram(kPython, words, input);
}

std::string oracleOutput(const std::string& script, const std::vector<std::string>& args, const std::string& input) {
    OracleRun run = runOracle(script, args, input);
    // Any nonzero exit code throws, including -1 for a script that did not end normally.
    if (run.exitCode != 0)
        throw std::runtime_error(script + " failed (" + std::to_string(run.exitCode) + "): " + run.errors);
    return run.output;
}
