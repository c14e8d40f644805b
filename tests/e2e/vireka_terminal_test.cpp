// The real program in a real terminal: the interactive loop on a fresh demo
// installation, from the shell and back to it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <string>

#include "support/program.h"
#include "support/tempdir.h"
#include "support/tmux.h"

namespace fs = std::filesystem;

namespace {

const std::string kVireka = VRK_BUILD_DIR "/vireka";
const std::string kVrkdemo = VRK_BUILD_DIR "/vrkdemo";

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// The row and column at which a text shows on the screen; row -1 when it
// does not show.
std::pair<int, int> whereShown(const std::vector<std::string>& rows, const std::string& text) {
    for (std::size_t y = 0; y < rows.size(); ++y) {
        std::size_t at = rows[y].find(text);
        if (at == std::string::npos) continue;
        // Columns count characters, and the frames are multi-byte in UTF-8.
        int column = 0;
        for (std::size_t i = 0; i < at; ++i) column += (static_cast<unsigned char>(rows[y][i]) & 0xC0) != 0x80;
        return {static_cast<int>(y), column};
    }
    return {-1, -1};
}

timespec folderChanged(const fs::path& folder) {
    struct stat st {};
    stat(folder.c_str(), &st);
    return st.st_mtim;
}

bool operator==(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

void expectColours(const std::string& capture, std::pair<int, int> at, CellColours expected, const char* what) {
    ASSERT_GE(at.first, 0) << what << " is not shown";
    CellColours found = colourAt(capture, at.second, at.first);
    EXPECT_EQ(found.foreground, expected.foreground) << what;
    EXPECT_EQ(found.background, expected.background) << what;
}

TEST(VirekaTerminal, AreaListDirectoryListAndBackToTheShell) {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    TempDir home;
    ProgramRun demo = runProgram(kVrkdemo, {home.path().string()});
    ASSERT_EQ(demo.exitCode, 0) << demo.errors;

    TmuxSession shell(std::string(TmuxSession::plainShell));
    ASSERT_TRUE(shell.waitFor("vrk$")) << shell.screen();
    shell.typeText(kVireka + " --home '" + home.path().string() + "'; echo status=$?");
    shell.sendKeys({"Enter"});

    // The desktop with its title line and the area list.
    ASSERT_TRUE(shell.waitFor("AREAS")) << shell.screen();
    auto rows = shell.rows();
    ASSERT_EQ(rows.size(), 25u) << shell.screen();
    EXPECT_TRUE(rows[24].starts_with(" Vireka ")) << rows[24];
    for (const char* area : {"FILES", "UTILS", "GAMES"}) EXPECT_TRUE(contains(shell.screen(), area)) << area;
    std::string capture = shell.capture(TmuxSession::withColours);
    // In the terminal's numbering red is 1 and cyan 6.
    expectColours(capture, {24, 1}, {.foreground = 1, .background = 7}, "title line");

    // FILES: its directories, red on cyan.
    shell.sendKeys({"Enter"});
    ASSERT_TRUE(shell.waitFor("File Directories")) << shell.screen();
    ASSERT_TRUE(shell.waitFor("Archive disk (offline)")) << shell.screen();
    capture = shell.capture(TmuxSession::withColours);
    expectColours(capture, whereShown(shell.rows(), "Documents and text files"), {.foreground = 1, .background = 6},
                  "directory entry");

    // The first directory: its working copy is made, Esc at the check
    // prompt throws it away, and the list comes back.
    const fs::path listings = home / "DIRFILES" / "1";
    const timespec before = folderChanged(listings);
    shell.sendKeys({"Enter"});
    ASSERT_TRUE(shell.waitUntil([&](const std::string&) { return !(folderChanged(listings) == before); }))
        << "no working copy was made";
    ASSERT_TRUE(shell.waitFor("information on disk (Y/N)?")) << shell.screen();
    shell.sendKeys({"Escape"});
    // The list shows under the prompt: the working copy's going is what
    // tells that the editing run is over.
    auto workingCopyGone = [&] {
        for (const auto& file : fs::directory_iterator(listings))
            if (file.path().extension() == ".$$$") return false;
        return true;
    };
    ASSERT_TRUE(shell.waitUntil(
        [&](const std::string& screen) { return workingCopyGone() && contains(screen, "File Directories"); }))
        << "the working copy stays: " << shell.screen();

    // Esc back to the areas, Esc out of the program.
    shell.sendKeys({"Escape"});
    ASSERT_TRUE(shell.waitUntil([](const std::string& screen) {
        return contains(screen, "AREAS") && !contains(screen, "File Directories");
    })) << shell.screen();
    shell.sendKeys({"Escape"});
    ASSERT_TRUE(shell.waitFor("status=0")) << shell.screen();
    EXPECT_FALSE(shell.alternateScreen());
    EXPECT_TRUE(shell.cursorVisible());
    EXPECT_TRUE(shell.shellAnswers()) << shell.screen();
}

TEST(VirekaTerminal, FailureIsReadableAfterTheTerminalIsBack) {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    TempDir empty;
    TmuxSession shell(std::string(TmuxSession::plainShell));
    ASSERT_TRUE(shell.waitFor("vrk$")) << shell.screen();
    shell.typeText(kVireka + " --home '" + empty.path().string() + "'; echo status=$?");
    shell.sendKeys({"Enter"});
    // The command line itself shows "status=$?": wait for a digit.
    ASSERT_TRUE(shell.waitUntil([](const std::string& screen) { return std::regex_search(screen, std::regex("status=\\d")); }))
        << shell.screen();
    EXPECT_TRUE(contains(shell.screen(), "Please run ZYGSETUP.EXE\nstatus=1")) << shell.screen();
    EXPECT_FALSE(shell.alternateScreen());
}

}  // namespace
