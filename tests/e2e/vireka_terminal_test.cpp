// The real program in a real terminal: the interactive loop on a fresh demo
// installation, from the shell and back to it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include "catalog/controltables.h"
#include "support/archives.h"
#include "support/installation.h"
#include "support/program.h"
#include "support/tables.h"
#include "support/tempdir.h"
#include "support/tmux.h"
#include "wnbbase/database.h"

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
    // The title appears before the names are drawn: wait for every one.
    ASSERT_TRUE(shell.waitUntil([](const std::string& screen) {
        return contains(screen, "AREAS") && contains(screen, "FILES") && contains(screen, "UTILS") &&
               contains(screen, "GAMES");
    })) << shell.screen();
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
    // The message, wrapped at the terminal's width (a blank at the end of a
    // row does not show), right before the shell's next line.
    auto unwrapped = [](std::string text) {
        std::erase_if(text, [](char c) { return c == '\n' || c == ' '; });
        return text;
    };
    const std::string shown = unwrapped(shell.screen());
    EXPECT_TRUE(contains(shown, unwrapped("Please run ZYGSETUP.EXE: CTL\\_GSET.DBF is not in " + empty.path().string())))
        << shell.screen();
    EXPECT_TRUE(contains(shown, unwrapped("(the installation folder named by --home).\nstatus=1"))) << shell.screen();
    EXPECT_FALSE(shell.alternateScreen());
}

// ---- the area list on terminals of every kind ----

// A fresh demo installation, with one more area, EMPTY, that has no
// directories; and the command that starts the program on it.
class VirekaOnTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
        ProgramRun demo = runProgram(kVrkdemo, {home.path().string()});
        ASSERT_EQ(demo.exitCode, 0) << demo.errors;
        DataBase areas(AreaNames::fileName);
        areas.open();
        areas.appendBlank();
        areas.field(AreaNames::areaName.name).setText("EMPTY");
        areas.close();
        writeArea("EMPTY", {});
    }

    std::string command() const { return kVireka + " --home '" + home.path().string() + "'"; }
    // The same in a shell, which shows the exit status afterwards.
    std::string commandWithStatus() const { return command() + "; echo status=$?"; }

    // The row of the area list on which an area shows.
    static int areaRow(const TmuxSession& tmux, const std::string& area) { return whereShown(tmux.rows(), "\u2551" + area).first; }
    static CellColours areaColours(const TmuxSession& tmux, const std::string& area) {
        return colourAt(tmux.capture(TmuxSession::withColours), 16, areaRow(tmux, area));
    }

    TempDir home{true};
};

// The highlight bar (yellow on light grey) against the rows (white on red).
bool isHighlighted(const CellColours& colours) { return colours.background == 7; }

TEST_F(VirekaOnTerminal, AltLetterAtTheAreaListIsIgnored) {
    TmuxSession tmux(command());
    ASSERT_TRUE(tmux.waitFor("\u2551GAMES")) << tmux.screen();
    tmux.sendKeys({"M-g", "M-q", "M-Enter"});
    // Given time to act, the program would have ended by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ASSERT_EQ(tmux.waitForExit(std::chrono::milliseconds(0)), -1) << "the program ended";
    EXPECT_TRUE(isHighlighted(areaColours(tmux, "FILES"))) << tmux.screen();
    tmux.sendKeys({"Down"});
    EXPECT_TRUE(tmux.waitUntil([&](const std::string&) { return isHighlighted(areaColours(tmux, "UTILS")); }))
        << tmux.screen();
    tmux.sendKeys({"Escape"});
    EXPECT_EQ(tmux.waitForExit(), 0);
}

TEST_F(VirekaOnTerminal, ArrowKeyInPiecesFortyMillisecondsApartMovesTheBar) {
    TmuxSession tmux(command());
    ASSERT_TRUE(tmux.waitFor("\u2551GAMES")) << tmux.screen();
    tmux.sendBytesSpaced({"\x1b", "[", "B"}, std::chrono::milliseconds(40));
    EXPECT_TRUE(tmux.waitUntil([&](const std::string&) { return isHighlighted(areaColours(tmux, "UTILS")); }))
        << tmux.screen();
    EXPECT_FALSE(isHighlighted(areaColours(tmux, "FILES")));
    EXPECT_EQ(tmux.waitForExit(std::chrono::milliseconds(0)), -1) << "the program ended";
}

TEST_F(VirekaOnTerminal, AreaWithoutDirectoriesIsToldAndTheAreaListStays) {
    TmuxSession tmux(command());
    ASSERT_TRUE(tmux.waitFor("\u2551EMPTY")) << tmux.screen();
    tmux.sendKeys({"End", "Enter"});
    ASSERT_TRUE(tmux.waitFor("Area EMPTY has no directories.")) << tmux.screen();
    EXPECT_TRUE(contains(tmux.screen(), "Press any key...")) << tmux.screen();
    tmux.sendKeys({"Space"});
    ASSERT_TRUE(tmux.waitUntil([](const std::string& screen) {
        return !contains(screen, "no directories") && contains(screen, "AREAS");
    })) << tmux.screen();
    EXPECT_TRUE(isHighlighted(areaColours(tmux, "EMPTY"))) << "back at the area list, on the same area";
    tmux.sendKeys({"Escape"});
    EXPECT_EQ(tmux.waitForExit(), 0);
}

// vt100 and vt220 have no colours: the bar is in reverse, the rows plain.
TEST_F(VirekaOnTerminal, MonochromeHighlightDiffersFromItsNeighbours) {
    for (const char* term : {"vt100", "vt220"}) {
        TmuxSession tmux(command(), TmuxSession::Options().withTerm(term));
        ASSERT_TRUE(tmux.waitFor("GAMES")) << term << "\n" << tmux.screen();
        tmux.sendKeys({"Down"});
        ASSERT_TRUE(tmux.waitUntil([&](const std::string&) { return areaColours(tmux, "UTILS").reverse; }))
            << term << "\n" << tmux.capture(TmuxSession::withColours);
        EXPECT_FALSE(areaColours(tmux, "FILES").reverse) << term;
        EXPECT_FALSE(areaColours(tmux, "GAMES").reverse) << term;
        if (std::string(term) == "vt100") {
            // vt100 cannot hide the cursor: it waits in the corner instead
            // of standing after the bar.
            EXPECT_EQ(tmux.cursorPosition(), std::make_pair(79, 24)) << term;
        }
    }
}

TEST_F(VirekaOnTerminal, TerminalThatCannotPlaceTheCursorIsRefusedInOneLine) {
    TmuxSession shell(std::string(TmuxSession::plainShell), TmuxSession::Options().withTerm("dumb"));
    ASSERT_TRUE(shell.waitFor("vrk$")) << shell.screen();
    shell.typeText(commandWithStatus());
    shell.sendKeys({"Enter"});
    ASSERT_TRUE(shell.waitUntil([](const std::string& screen) { return std::regex_search(screen, std::regex("status=\\d")); }))
        << shell.screen();
    // The command line (wrapped where the terminal wraps it), the message,
    // the status: nothing else.
    const auto rows = shell.rows();
    const int message = whereShown(rows, "Vireka cannot use the terminal type \"dumb\".").first;
    ASSERT_GT(message, 0) << shell.screen();
    EXPECT_EQ(rows[static_cast<std::size_t>(message)], "Vireka cannot use the terminal type \"dumb\".");
    EXPECT_TRUE(rows[static_cast<std::size_t>(message) - 1].ends_with("?")) << "the command line: " << shell.screen();
    EXPECT_EQ(rows[static_cast<std::size_t>(message) + 1], "status=1") << shell.screen();
}

// Terminals without an alternate screen keep what was drawn on them unless
// it is cleared away.
TEST_F(VirekaOnTerminal, TerminalWithoutAlternateScreenIsLeftClean) {
    for (const char* term : {"linux", "vt220"}) {
        TmuxSession shell(std::string(TmuxSession::plainShell), TmuxSession::Options().withTerm(term));
        ASSERT_TRUE(shell.waitFor("vrk$")) << shell.screen();
        shell.typeText(commandWithStatus());
        shell.sendKeys({"Enter"});
        ASSERT_TRUE(shell.waitFor("GAMES")) << term << "\n" << shell.screen();
        shell.sendKeys({"Escape"});
        ASSERT_TRUE(shell.waitFor("status=0")) << term << "\n" << shell.screen();
        auto rows = shell.rows();
        ASSERT_FALSE(rows.empty());
        // The screen was cleared, the shell goes on at its top.
        EXPECT_EQ(rows[0], "status=0") << term << "\n" << shell.screen();
        EXPECT_EQ(rows[1], "vrk$") << term << "\n" << shell.screen();
        for (std::size_t y = 2; y < rows.size(); ++y) EXPECT_EQ(rows[y], "") << term << " row " << y;
        EXPECT_TRUE(shell.shellAnswers()) << shell.screen();
    }
}

// E on a listed archive in the editor: the archive contents viewer pages
// through its members, V shows one, I takes one as the entry's
// description, Q leaves and the private work folder is gone again.
TEST(VirekaTerminal, ExamineAnArchiveInTheEditor) {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    TempDir home;
    ProgramRun demo = runProgram(kVrkdemo, {home.path().string()});
    ASSERT_EQ(demo.exitCode, 0) << demo.errors;
    std::vector<ArchiveMember> members{{"FILE_ID.DIZ", "Many members\r\nin one archive\r\n"}};
    for (int n = 1; n <= 24; ++n)
        members.push_back({"M" + std::string(n < 10 ? "0" : "") + std::to_string(n) + ".TXT",
                           "Member " + std::to_string(n) + " text\r\n"});
    makeArchive(ArchiveKind::zip, (home / "FILES/UPLOADS/ZMANY.ZIP").string(), members);
    appendRows((home / "DIRFILES/1/FILES001.DBF").string(), {{"1", "ZMANY.ZIP", "1", "20030214", "Old text", "0"}});

    TmuxSession shell(std::string(TmuxSession::plainShell));
    ASSERT_TRUE(shell.waitFor("vrk$")) << shell.screen();
    shell.typeText(kVireka + " --home '" + home.path().string() + "' /A:FILES /D:1; echo status=$?");
    shell.sendKeys({"Enter"});
    ASSERT_TRUE(shell.waitFor("information on disk (Y/N)?")) << shell.screen();
    shell.sendKeys({"n"});
    ASSERT_TRUE(shell.waitFor("ARCHIE.ZIP")) << shell.screen();
    shell.sendKeys({"End"});
    ASSERT_TRUE(shell.waitFor("ZMANY.ZIP")) << shell.screen();
    shell.sendKeys({"e"});

    // Page one: FILE_ID.DIZ and M01 to M19; page two: M20 to M24.
    ASSERT_TRUE(shell.waitFor("Contents of ZMANY.ZIP")) << shell.screen();
    ASSERT_TRUE(shell.waitFor("<CR>continue <V>iew <I>mport to Desc <Q>uit")) << shell.screen();
    EXPECT_TRUE(contains(shell.screen(), "  1 FILE_ID.DIZ")) << shell.screen();
    EXPECT_TRUE(contains(shell.screen(), " 20 M19.TXT")) << shell.screen();
    EXPECT_FALSE(contains(shell.screen(), "M20.TXT")) << shell.screen();
    EXPECT_FALSE(fs::is_empty(home / "WORK")) << "the members are unpacked in a work folder of the viewer's own";
    shell.sendKeys({"Enter"});
    ASSERT_TRUE(shell.waitFor("END: <CR>continue <T>op <P>ageUp <V>iew <I>mport to Desc <Q>uit")) << shell.screen();
    EXPECT_TRUE(contains(shell.screen(), " 25 M24.TXT")) << shell.screen();

    // V 22: M21.TXT as text, Q back to the page.
    shell.sendKeys({"v"});
    ASSERT_TRUE(shell.waitFor("Enter file #:")) << shell.screen();
    shell.typeText("22");
    shell.sendKeys({"Enter"});
    ASSERT_TRUE(shell.waitFor("Member 21 text")) << shell.screen();
    shell.sendKeys({"q"});
    ASSERT_TRUE(shell.waitFor(" 25 M24.TXT")) << shell.screen();

    // I 1: FILE_ID.DIZ becomes the description.
    shell.sendKeys({"i"});
    ASSERT_TRUE(shell.waitFor("Enter file #:")) << shell.screen();
    shell.typeText("1");
    shell.sendKeys({"Enter"});
    ASSERT_TRUE(shell.waitFor("Importing Description...done.  Press any key...")) << shell.screen();
    shell.sendKeys({"Space"});

    // Q: back in the listing, which shows the new description; the work
    // folder is empty again.
    shell.sendKeys({"q"});
    ASSERT_TRUE(shell.waitFor("Many members")) << shell.screen();
    EXPECT_FALSE(contains(shell.screen(), "Contents of")) << shell.screen();
    EXPECT_TRUE(fs::is_empty(home / "WORK"));
    // Its second line stands below the last row shown.
    shell.sendKeys({"Down"});
    ASSERT_TRUE(shell.waitFor("in one archive")) << shell.screen();

    shell.sendKeys({"q"});
    ASSERT_TRUE(shell.waitFor("Save Changes:")) << shell.screen();
    shell.sendKeys({"n"});
    ASSERT_TRUE(shell.waitFor("status=0")) << shell.screen();
    EXPECT_TRUE(shell.shellAnswers()) << shell.screen();
}

}  // namespace
