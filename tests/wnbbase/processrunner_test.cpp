/*
 * Runs shell command lines through runCommandLine in a temporary folder with output discarded,
 * then checks how each one ended, its exit status and its error code. The tests cover how
 * shellQuoted protects arguments, that input comes from /dev/null, and the limits set in
 * ProcessLimits. Those limits are a file size cap that must not outlast the run, a run time, and
 * an overLimit callback. When a command ends or is stopped, every process it started in the
 * background must go too. A folder that does not exist means the command never starts.
 */
#include "wnbbase/processrunner.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include "support/tempdir.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class ProcessRunnerTest : public ::testing::Test {
protected:
    ProcessResult run(const std::string& command, const ProcessLimits& limits = {}) {
        return runCommandLine(command, folder(), limits, ProcessOutput::discarded);
    }
    // The folder is passed with a trailing slash, and the missing-folder test builds its path by
    // appending to it.
    std::string folder() const { return dir.path().string() + "/"; }

    TempDir dir;
};

// What the shell makes of a quoted value is the value itself, whatever it
// holds, and nothing else happens.
TEST_F(ProcessRunnerTest, QuotedValuesReachTheCommandAsTheyAre) {
    // Each value would run touch PWNED, break the word apart or change the printed text if the
    // quoting let the shell interpret it. The list includes an empty string, a lone quote, a
    // newline and non-UTF-8 bytes.
    const std::string values[] = {"plain.zip",
                                  "x';touch PWNED;'.zip",
                                  "$(touch PWNED).zip",
                                  "`touch PWNED`.zip",
                                  "-rf.zip",
                                  "two  blanks & a; pipe|",
                                  "'",
                                  "",
                                  "back\\slash \"double\" \n newline",
                                  "caf\xc3\xa9 \x82\x90.zip"};
    for (const std::string& value : values) {
        // printf '%s' adds no newline, so the file must equal the value byte for byte.
        ProcessResult result = run("printf '%s' " + shellQuoted(value) + " > got");
        ASSERT_EQ(result.end, ProcessEnd::finished) << value;
        EXPECT_EQ(result.exitStatus, 0) << value;
        EXPECT_EQ(dir.readFile("got"), value);
    }
    EXPECT_FALSE(fs::exists(dir / "PWNED"));
}

TEST_F(ProcessRunnerTest, RunsInTheFolderWithNothingToRead) {
    // A command that reads its input ends at once: it reads /dev/null.
    ProcessResult result = run("pwd > here; cat > input; exit 3");
    EXPECT_EQ(result.end, ProcessEnd::finished);
    EXPECT_EQ(result.exitStatus, 3);
    // The trailing newline from pwd is cut off before the path is compared.
    EXPECT_EQ(fs::path(dir.readFile("here").substr(0, dir.readFile("here").size() - 1)), dir.path());
    EXPECT_EQ(dir.readFile("input"), "");
}

TEST_F(ProcessRunnerTest, AFileBeyondTheLimitEndsTheCommandAndTheLimitStaysWithIt) {
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    ProcessLimits limits;
    limits.fileBytes = 64 * 1024;
    // head tries to write 1,000,000 bytes against a 64 KiB cap, so the command ends as
    // fileTooLarge with the file cut at the limit.
    ProcessResult result = run("head -c 1000000 /dev/zero > big", limits);
    EXPECT_EQ(result.end, ProcessEnd::fileTooLarge);
    EXPECT_LE(fs::file_size(dir / "big"), limits.fileBytes);

    rlimit after{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &after), 0);
    EXPECT_EQ(after.rlim_cur, before.rlim_cur) << "the program's own limit is put back";
    // Default limits with 100,000 bytes, which is above the earlier cap, would fail if that cap
    // had stayed.
    EXPECT_EQ(run("head -c 100000 /dev/zero > small").end, ProcessEnd::finished) << "no limit asked for";
}

// A stopped command takes what it started with it, and so does one that
// ended by itself: nothing it left running writes afterwards.
TEST_F(ProcessRunnerTest, StoppedAfterTheTimeLimitWithEverythingItStarted) {
    ProcessLimits limits;
    limits.runTime = 200ms;
    // The subshell would create late after 0.5 s while the main command sleeps 30 s. Stopping at
    // 200 ms must take the subshell as well.
    ProcessResult result = run("(sleep 0.5; touch late) & sleep 30", limits);
    EXPECT_EQ(result.end, ProcessEnd::timedOut);

    // This command exits at once and leaves its subshell behind. After the one-second wait,
    // neither file may exist.
    EXPECT_EQ(run("(sleep 0.5; touch left) & exit 0").end, ProcessEnd::finished);
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(fs::exists(dir / "late"));
    EXPECT_FALSE(fs::exists(dir / "left"));
}

TEST_F(ProcessRunnerTest, StoppedWhenTheWatchSaysSo) {
    ProcessLimits limits;
    limits.checkInterval = 20ms;
    limits.runTime = 20s;
    // The loop appends 5 bytes every 10 ms, so the file passes 100 bytes after 21 lines. A 20 s
    // run time means the callback, not the clock, has to end it.
    limits.overLimit = [this] { return fs::exists(dir / "grown") && fs::file_size(dir / "grown") > 100; };
    ProcessResult result = run("while :; do echo line >> grown; sleep 0.01; done", limits);
    EXPECT_EQ(result.end, ProcessEnd::overLimit);
}

TEST_F(ProcessRunnerTest, AMissingFolderMeansNotStarted) {
    // The work folder does not exist, so the command never starts and the error is ENOENT.
    ProcessResult result = runCommandLine("true", folder() + "missing/", {}, ProcessOutput::discarded);
    EXPECT_EQ(result.end, ProcessEnd::notStarted);
    EXPECT_EQ(result.error, ENOENT);
}

}  // namespace
