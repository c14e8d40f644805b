// The directory editor of the real program in a real terminal, on a fresh
// demo installation: a day's edit saved and read back by an independent
// dBASE reader, a run left with N, two operators on one directory, and
// entries moved with their files to another area's directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/oracle.h"
#include "support/program.h"
#include "support/tables.h"
#include "support/tempdir.h"
#include "support/tmux.h"

namespace fs = std::filesystem;

namespace {

const std::string kVireka = VRK_BUILD_DIR "/vireka";
const std::string kVrkdemo = VRK_BUILD_DIR "/vrkdemo";

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class VirekaEditor : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
        ProgramRun demo = runProgram(kVrkdemo, {home.path().string()});
        ASSERT_EQ(demo.exitCode, 0) << demo.errors;
    }

    std::string command() const { return kVireka + " --home '" + home.path().string() + "'"; }
    fs::path listing() const { return home / "DIRFILES" / "1" / "FILES001.DBF"; }

    // From the area list to the first directory of FILES.
    static void openUploads(const TmuxSession& tmux) {
        ASSERT_TRUE(tmux.waitFor("AREAS")) << tmux.screen();
        tmux.sendKeys({"Enter"});
        ASSERT_TRUE(tmux.waitFor("New uploads")) << tmux.screen();
        tmux.sendKeys({"Enter"});
    }
    // Answers N at the check; the listing shows.
    static void skipCheck(const TmuxSession& tmux) {
        ASSERT_TRUE(tmux.waitFor("information on disk (Y/N)?")) << tmux.screen();
        tmux.sendKeys({"n"});
        ASSERT_TRUE(tmux.waitFor("FILES - 1 New uploads")) << tmux.screen();
    }
    // Saves with Y, keeping the file of the entry the demo marked deleted.
    static void save(const TmuxSession& tmux) {
        tmux.sendKeys({"q"});
        ASSERT_TRUE(tmux.waitFor("Save Changes:")) << tmux.screen();
        tmux.sendKeys({"y"});
        ASSERT_TRUE(tmux.waitFor("Delete File: OLDSTUFF.ZIP")) << tmux.screen();
        tmux.sendKeys({"n"});
        ASSERT_TRUE(tmux.waitUntil([](const std::string& screen) {
            return contains(screen, "File Directories") && !contains(screen, "Save Changes");
        })) << tmux.screen();
    }

    TempDir home;
};

// The description of BANNER.TXT retyped past the end of its line, LOST.TXT
// marked deleted, the listing saved: the independent reader finds exactly
// the listing as it was with these changes and the purge of the save.
TEST_F(VirekaEditor, EditedListingIsSavedAndAnotherOperatorWaitsForIt) {
    Lines expected = oracleTable("dbfread", listing().string());
    const auto find = [&](const std::string& part) {
        return std::find_if(expected.begin(), expected.end(), [&](const std::string& line) { return contains(line, part); });
    };
    std::string line = "Welcome banner shown after logon; please";
    line.resize(45, ' ');
    *find("|BANNER.TXT|") = " |1|BANNER.TXT|3|19951102|" + line + " Sysop|40";
    expected.insert(find("|BANNER.TXT|") + 1, " |2||||read the rules|");
    expected.erase(find("|OLDSTUFF.ZIP|"), find("|OLDSTUFF.ZIP|") + 3);
    expected.erase(find("|LOST.TXT|"));

    TmuxSession first(command());
    openUploads(first);
    skipCheck(first);
    // BANNER.TXT is the seventh row.
    first.sendKeys({"Down", "Down", "Down", "Down", "Down", "Down", "Enter", "C-y"});
    first.typeText("Welcome banner shown after logon; please read the rules");
    ASSERT_TRUE(first.waitFor("read the rules")) << first.screen();
    // Enter on the last line ends the description.
    first.sendKeys({"Enter"});
    // LOST.TXT is the group above the closing comment.
    first.sendKeys({"End", "Left", "d"});
    ASSERT_TRUE(first.waitFor("D»LOST.TXT")) << first.screen();

    // A second operator is sent back to the directory list.
    TmuxSession second(command());
    openUploads(second);
    ASSERT_TRUE(second.waitFor("Directory 1 of FILES is being edited by")) << second.screen();
    second.sendKeys({"Enter"});
    ASSERT_TRUE(second.waitUntil([](const std::string& screen) {
        return contains(screen, "File Directories") && !contains(screen, "ERROR");
    })) << second.screen();

    save(first);
    EXPECT_EQ(oracleTable("dbfread", listing().string()), expected);

    // Now the second operator opens it and sees the saved listing; leaving
    // with N after a change keeps the listing byte for byte.
    const std::string saved = fileBytes(listing());
    second.sendKeys({"Enter"});
    skipCheck(second);
    ASSERT_TRUE(second.waitFor("read the rules")) << second.screen();
    EXPECT_FALSE(contains(second.screen(), "LOST.TXT")) << second.screen();
    second.sendKeys({"Down", "Down", "Down", "d", "q"});
    ASSERT_TRUE(second.waitFor("Save Changes:")) << second.screen();
    second.sendKeys({"n"});
    ASSERT_TRUE(second.waitUntil([](const std::string& screen) {
        return contains(screen, "File Directories") && !contains(screen, "Save Changes");
    })) << second.screen();
    EXPECT_EQ(fileBytes(listing()), saved);
    for (const auto& file : fs::directory_iterator(listing().parent_path()))
        EXPECT_NE(file.path().extension(), ".$$$") << "no working copy is left";
}

// ARCHIE.ZIP (three lines) and BANNER.TXT tagged in the file moving mode
// and moved to UTILS' Archivers, whose listing already has a BANNER.TXT of
// two lines: the originals are to go, and the moved BANNER.TXT replaces
// the old entry. Both listings, read by the independent reader, hold
// exactly what they should, and the files are in the target folder only.
TEST_F(VirekaEditor, TaggedEntriesMoveWithTheirFilesToAnotherAreasDirectory) {
    const fs::path target = home / "DIRFILES" / "1" / "UTILS001.DBF";
    appendRows(target.string(), {{"1", "BANNER.TXT", "1", "19900101", "Old banner", "0"},
                                 {"2", "", "", "", "old banner, second line"}});
    std::ofstream(home / "UTILS" / "ARC" / "BANNER.TXT") << "old banner";
    const std::string archie = fileBytes(home / "FILES" / "UPLOADS" / "ARCHIE.ZIP");
    const std::string banner = fileBytes(home / "FILES" / "UPLOADS" / "BANNER.TXT");

    Lines source = oracleTable("dbfread", listing().string());
    Lines expectedTarget = oracleTable("dbfread", target.string());
    const auto line = [](Lines& lines, const std::string& part) {
        return std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return contains(l, part); });
    };
    expectedTarget.erase(line(expectedTarget, "|BANNER.TXT|"), expectedTarget.end());
    expectedTarget.push_back(*line(source, "|BANNER.TXT|"));
    expectedTarget.insert(expectedTarget.end(), line(source, "|ARCHIE.ZIP|"), line(source, "|ARCHIE.ZIP|") + 3);
    Lines expectedSource = source;
    expectedSource.erase(line(expectedSource, "|ARCHIE.ZIP|"), line(expectedSource, "|BANNER.TXT|") + 1);
    expectedSource.erase(line(expectedSource, "|OLDSTUFF.ZIP|"), line(expectedSource, "|OLDSTUFF.ZIP|") + 3);

    TmuxSession tmux(command());
    openUploads(tmux);
    skipCheck(tmux);
    tmux.sendKeys({"m"});
    ASSERT_TRUE(tmux.waitFor("<SPACE> Tag Entry")) << tmux.screen();
    // ARCHIE.ZIP is the fourth row, BANNER.TXT the seventh.
    tmux.sendKeys({"Down", "Down", "Down", "Space", "Down", "Down", "Down", "Space"});
    ASSERT_TRUE(tmux.waitUntil([](const std::string& screen) {
        return contains(screen, "\u221A ARCHIE.ZIP") && contains(screen, "\u221A\u00BBBANNER.TXT");
    })) << tmux.screen();
    tmux.sendKeys({"Enter"});
    ASSERT_TRUE(tmux.waitFor("AREAS")) << tmux.screen();
    tmux.sendKeys({"Down", "Enter"});
    ASSERT_TRUE(tmux.waitFor("Archivers")) << tmux.screen();
    tmux.sendKeys({"Enter"});
    ASSERT_TRUE(tmux.waitFor("Delete original files (Y/N)?")) << tmux.screen();
    tmux.sendKeys({"y"});
    ASSERT_TRUE(tmux.waitFor("Keep <1>, <2>, or <B>oth:")) << tmux.screen();
    EXPECT_TRUE(contains(tmux.screen(), "An entry for BANNER.TXT already exists.")) << tmux.screen();
    tmux.sendKeys({"1"});
    ASSERT_TRUE(tmux.waitUntil([](const std::string& screen) {
        return contains(screen, "D ARCHIE.ZIP") && contains(screen, "D\u00BBBANNER.TXT") && contains(screen, "<CR> Edit");
    })) << tmux.screen();
    save(tmux);

    EXPECT_EQ(oracleTable("dbfread", target.string()), expectedTarget);
    EXPECT_EQ(oracleTable("dbfread", listing().string()), expectedSource);
    EXPECT_EQ(fileBytes(home / "UTILS" / "ARC" / "ARCHIE.ZIP"), archie);
    EXPECT_EQ(fileBytes(home / "UTILS" / "ARC" / "BANNER.TXT"), banner);
    EXPECT_FALSE(fs::exists(home / "FILES" / "UPLOADS" / "ARCHIE.ZIP"));
    EXPECT_FALSE(fs::exists(home / "FILES" / "UPLOADS" / "BANNER.TXT"));
    // Both listings are in DIRFILES/1.
    for (const auto& file : fs::directory_iterator(target.parent_path()))
        EXPECT_NE(file.path().extension(), ".$$$") << file.path();
}

}  // namespace
