// The real program's batch runs on demo installations (tools/DEMO.md tells
// what each holds): every run has a deadline and standard input that gives
// nothing, and every changed listing is read back by our reader and by an
// independent one.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "support/installation.h"
#include "support/oracle.h"
#include "support/program.h"
#include "support/tables.h"
#include "support/tempdir.h"
#include "support/unprivileged.h"
#include "wnbbase/cp437.h"
#include "wnbbase/database.h"
#include "wnbbase/fileops.h"

namespace fs = std::filesystem;

namespace {

// Each program path is the VRK_BUILD_DIR macro joined to a file name by string literal
// concatenation, so the build directory is fixed when the test is compiled.
const std::string kVireka = VRK_BUILD_DIR "/vireka";
const std::string kVrkdemo = VRK_BUILD_DIR "/vrkdemo";
// Long enough for the sanitizer build; a run that waits for input would
// stay until the deadline and end with timeout's status 124.
const std::string kDeadlineSeconds = "60";

// The four listings of the FILES area, one per directory. SetUp records the file time of each one
// so that every test can tell exactly which listings a run rewrote.
const std::vector<std::string> kFilesListings = {"DIRFILES/1/FILES001.DBF", "DIRFILES/2/FILES002.DBF",
                                                 "DIRFILES/3/FILES003.DBF", "DIRFILES/4/FILES004.DBF"};

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// Counts overlapping matches, because each search restarts one character after the last match. For
// example, "aa" in "aaa" counts 2.
std::size_t countOf(const std::string& text, std::string_view part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Runs a program under a deadline.
ProgramRun runWithDeadline(const std::string& program, std::vector<std::string> arguments) {
    // The call becomes "timeout --kill-after=5 60 program arguments…". timeout sends TERM at the
    // deadline and KILL five seconds later if the program is still running.
    arguments.insert(arguments.begin(), {"--kill-after=5", kDeadlineSeconds, program});
    return runProgram("timeout", arguments);
}

// The run's status and both streams in one text, for failure messages.
std::string describe(const ProgramRun& run) {
    return "exit " + std::to_string(run.exitCode) + "\n--- output:\n" + run.output + "\n--- errors:\n" + run.errors;
}

// A fresh demo installation, made the current folder so that tables can be
// read by their DOS names.
class BatchRunTest : public ::testing::Test {
protected:
    // A missing build ends the test before vrkdemo fills the installation.
    void SetUp() override {
        ASSERT_TRUE(fs::exists(kVireka)) << kVireka << " is not built";
        ProgramRun demo = runProgram(kVrkdemo, {home.path().string()});
        ASSERT_EQ(demo.exitCode, 0) << describe(demo);
        // The stamps are taken right after the demo is made, so rewritten() compares against the
        // demo's own file times.
        for (const std::string& listing : kFilesListings) stamps[listing] = fs::last_write_time(home / listing);
    }

    // "--home path" goes in front, so the caller's options follow in their given order, and the
    // run gets the same deadline as every other run.
    ProgramRun vireka(std::vector<std::string> options) const {
        options.insert(options.begin(), {"--home", home.path().string()});
        return runWithDeadline(kVireka, options);
    }

    // The table as our reader reads it; the independent reader, which
    // gives the texts in UTF-8, must agree.
    Lines table(const std::string& path) const {
        // The cross-check uses EXPECT, not ASSERT, so a disagreement is reported but the caller
        // still gets our lines. The lines returned are unconverted CP437, not the UTF-8 copies.
        Lines ours = readTable(path);
        Lines shown;
        for (const std::string& line : ours) shown.push_back(cp437TextToUtf8(line));
        EXPECT_EQ(shown, oracleTable("dbfread", (home / path).string())) << path;
        return ours;
    }
    // table() is called only for its check against the independent reader; its rows are thrown
    // away and just the DOSNAME column is returned.
    Lines names(const std::string& path) const {
        table(path);
        return readColumn(path, "DOSNAME");
    }
    // The listing's record of a file: "flag|kind|name|size|date|text|count".
    std::string entry(const std::string& path, const std::string& name) const {
        // The bars on both sides keep a name from matching inside a longer one. For example,
        // "A.ZIP" does not match "DATA.ZIP".
        for (const std::string& row : table(path))
            if (contains(row, "|" + name + "|")) return row;
        // A placeholder instead of an empty string, so a failed starts_with or ends_with shows
        // which name was missing.
        return "(no entry " + name + ")";
    }
    // stamps.at throws for any path that SetUp did not record, so only the entries of
    // kFilesListings can be asked about.
    bool rewritten(const std::string& listing) const { return fs::last_write_time(home / listing) != stamps.at(listing); }
    // Finds ".$$$" files anywhere under DIRFILES. An empty result means the run left no working
    // copy behind.
    std::vector<std::string> workingCopies() const {
        std::vector<std::string> found;
        for (const auto& file : fs::recursive_directory_iterator(home / "DIRFILES"))
            if (file.path().extension() == ".$$$") found.push_back(file.path().string());
        return found;
    }

    TempDir home{true};
    // The last write time of each listing in kFilesListings, as the demo left it.
    std::map<std::string, fs::file_time_type> stamps;
};

// FILES002 by name, the comment line on top and MANUAL.TXT's continuation
// line with it.
Lines documentsIn(std::initializer_list<const char*> order) {
    // The leading empty line is the comment line on top. For example, {"A.TXT", "MANUAL.TXT"}
    // gives {"", "A.TXT", "MANUAL.TXT", ""}.
    Lines lines{""};
    for (const char* name : order) {
        lines.push_back(name);
        if (std::string_view(name) == "MANUAL.TXT") lines.push_back("");
    }
    return lines;
}

// ---- check and clean ----

TEST_F(BatchRunTest, CleanOneDirectory) {
    // Cleans only directory 1 of the FILES area.
    ProgramRun run = vireka({"/A:FILES", "/D:1", "/C"});
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    // The delete question of the purge is answered, and the answer shown.
    EXPECT_TRUE(contains(run.output, " Delete File: OLDSTUFF.ZIP\n <Y>es  <N>o: N")) << run.output;
    // The question was answered N, so the file stays on disk.
    EXPECT_TRUE(fs::exists(home / "FILES/UPLOADS/OLDSTUFF.ZIP"));

    const std::string uploads = "DIRFILES/1/FILES001.DBF";
    Lines listed = names(uploads);
    // Drops the blank names of comment and continuation lines, so only file names are compared.
    std::erase(listed, "");
    EXPECT_EQ(listed, (Lines{"ARCHIE.ZIP", "BANNER.TXT", "CHECKERS.ZIP", "DEMOTEXT.DOC", "HIDDEN.TXT", "README.",
                             "NOTES.TXT"}));
    // The size and date fields of these entries are checked as well as the names.
    EXPECT_TRUE(entry(uploads, "CHECKERS.ZIP").starts_with(" |1|CHECKERS.ZIP|5|19960720|"))
        << entry(uploads, "CHECKERS.ZIP");
    EXPECT_TRUE(entry(uploads, "DEMOTEXT.DOC").starts_with(" |1|DEMOTEXT.DOC|2|19960110|"))
        << entry(uploads, "DEMOTEXT.DOC");
    // The count includes the rows that have no file name.
    EXPECT_EQ(table(uploads).size(), 15u);

    // One AUTO-CLEANING line per directory cleaned; here there is one.
    EXPECT_EQ(countOf(home.readFile("DIRCLEAN.LOG"), "AUTO-CLEANING: "), 1u);
    // Only the cleaned listing may have a new file time.
    for (const std::string& listing : kFilesListings) EXPECT_EQ(rewritten(listing), listing == uploads) << listing;
    EXPECT_TRUE(workingCopies().empty());
}

TEST_F(BatchRunTest, CleanOfAnAreaReportsTheOfflineDirectoryAndGoesOn) {
    // Without /D every directory is cleaned. Directory 4 is offline, so the run ends with 1, yet
    // all four are still logged.
    ProgramRun run = vireka({"/A:FILES", "/C"});
    EXPECT_EQ(run.exitCode, 1) << describe(run);
    EXPECT_TRUE(contains(run.output, "Directory: FILES - FILES004.$$$ - Archive disk (offline)")) << run.output;
    EXPECT_TRUE(contains(run.output, "E:\\ARCHIVE\\ cannot be read")) << run.output;
    EXPECT_EQ(countOf(home.readFile("DIRCLEAN.LOG"), "AUTO-CLEANING: "), 4u);

    Lines archive = names("DIRFILES/4/FILES004.DBF");
    EXPECT_EQ(archive, (Lines{"OLDGAME.ZIP", "OLDTOOL.ZIP"}));
    // The offline directory's listing keeps both its entries and its file time.
    EXPECT_FALSE(rewritten("DIRFILES/4/FILES004.DBF"));
    Lines uploads = names("DIRFILES/1/FILES001.DBF");
    EXPECT_EQ(std::count(uploads.begin(), uploads.end(), "GONE.ZIP"), 0);
    EXPECT_TRUE(workingCopies().empty());
}

TEST_F(BatchRunTest, NeverWaitsWithoutTerminalAndInput) {
    // Standard input closed altogether, and a short deadline: the purge's
    // delete question must be answered by the program itself.
    ProgramRun run = runProgram("/bin/sh", {"-c", "exec timeout 15 \"$0\" \"$@\" <&-", kVireka, "--home",
                                            home.path().string(), "/A:FILES", "/C"});
    // 124 would mean the run waited for the answer until timeout ended it.
    EXPECT_EQ(run.exitCode, 1) << describe(run);  // 1 for the offline directory, not 124
    EXPECT_TRUE(contains(run.output, "<Y>es  <N>o: N")) << run.output;
    EXPECT_TRUE(contains(run.output, "Directory: FILES - FILES004.$$$")) << run.output;
}

// ---- sorting ----

struct SortCase {
    // Used as the test's name by PrintTo and the name generator.
    std::string name;
    // Passed after --home, in this order.
    std::vector<std::string> options;
    // The expected DOSNAME column of FILES002 after the sort.
    Lines order;
};

void PrintTo(const SortCase& sortCase, std::ostream* out) { *out << sortCase.name; }

class SortTest : public BatchRunTest, public ::testing::WithParamInterface<SortCase> {};

TEST_P(SortTest, SortsTheDirectory) {
    // Each case sorts only directory 2.
    ProgramRun run = vireka(GetParam().options);
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    // The whole output is the one Sorting line, with nothing else printed.
    EXPECT_EQ(run.output, "\nSorting.  Area:FILES  Directory #:2\n");
    EXPECT_EQ(names("DIRFILES/2/FILES002.DBF"), GetParam().order);
    for (const std::string& listing : kFilesListings)
        EXPECT_EQ(rewritten(listing), listing == "DIRFILES/2/FILES002.DBF") << listing;
    EXPECT_TRUE(workingCopies().empty());
}

// The last two cases show that options are read in any letter case, that "/s:new" is taken like
// /SNEW, and that /D may come before /A.
INSTANTIATE_TEST_SUITE_P(
    Orders, SortTest,
    ::testing::Values(
        SortCase{"ByName", {"/A:FILES", "/D:2", "/S"},
                 documentsIn({"EMPTY.TXT", "FAQ.TXT", "HISTORY.TXT", "MANUAL.TXT", "RULES.TXT"})},
        SortCase{"NewestFirst", {"/A:FILES", "/D:2", "/SNEW"},
                 documentsIn({"HISTORY.TXT", "EMPTY.TXT", "FAQ.TXT", "MANUAL.TXT", "RULES.TXT"})},
        SortCase{"OldestFirst", {"/A:FILES", "/D:2", "/SOLD"},
                 documentsIn({"RULES.TXT", "MANUAL.TXT", "FAQ.TXT", "EMPTY.TXT", "HISTORY.TXT"})},
        SortCase{"LowerCaseOptions", {"/a:files", "/d:2", "/s:new"},
                 documentsIn({"HISTORY.TXT", "EMPTY.TXT", "FAQ.TXT", "MANUAL.TXT", "RULES.TXT"})},
        SortCase{"DirectoryBeforeArea", {"/D:2", "/A:FILES", "/S"},
                 documentsIn({"EMPTY.TXT", "FAQ.TXT", "HISTORY.TXT", "MANUAL.TXT", "RULES.TXT"})}),
    [](const auto& info) { return info.param.name; });

// The directory numbers of the "Sorting." lines, in order.
std::string sortedDirectories(const std::string& output) {
    // The captured numbers are joined with no separator, so directories 1 to 4 give "1234".
    std::string numbers;
    std::regex line("Sorting\\.  Area:FILES  Directory #:(\\d+)\n");
    for (auto it = std::sregex_iterator(output.begin(), output.end(), line); it != std::sregex_iterator(); ++it)
        numbers += (*it)[1].str();
    return numbers;
}

TEST_F(BatchRunTest, NoDirectoryNumberSortsEveryDirectory) {
    // Both a zero and a non-number mean no single directory. The second run sorts listings that
    // are already sorted and must still end with 0.
    for (const char* number : {"/D:0", "/D:X"}) {
        ProgramRun run = vireka({"/A:FILES", number, "/S"});
        ASSERT_EQ(run.exitCode, 0) << number << describe(run);
        EXPECT_EQ(sortedDirectories(run.output), "1234") << number << run.output;
    }
    // The first run already rewrote every listing.
    for (const std::string& listing : kFilesListings) EXPECT_TRUE(rewritten(listing)) << listing;
    EXPECT_EQ(names("DIRFILES/2/FILES002.DBF"),
              documentsIn({"EMPTY.TXT", "FAQ.TXT", "HISTORY.TXT", "MANUAL.TXT", "RULES.TXT"}));
}

TEST_F(BatchRunTest, SortBeforeTheAreaIsNoBatchRun) {
    // Without a batch option the run is interactive, and there is no terminal.
    ProgramRun run = vireka({"/S", "/A:FILES"});
    // With no terminal, the interactive run fails, names the terminal on standard error, and
    // touches no listing.
    EXPECT_EQ(run.exitCode, 1) << describe(run);
    EXPECT_TRUE(contains(run.errors, "terminal")) << describe(run);
    EXPECT_FALSE(contains(run.output, "Sorting")) << run.output;
    for (const std::string& listing : kFilesListings) EXPECT_FALSE(rewritten(listing)) << listing;
}

TEST_F(BatchRunTest, CleanThenSortEveryDirectory) {
    // Clean and sort both run over every directory. Status 1 comes from the offline directory
    // only.
    ProgramRun run = vireka({"/A:FILES", "/C", "/S"});
    EXPECT_EQ(run.exitCode, 1) << describe(run);  // the offline directory
    EXPECT_EQ(countOf(run.output, "AUTO-CLEANING: "), 4u) << run.output;
    EXPECT_EQ(sortedDirectories(run.output), "1234") << run.output;
    // The last cleaning line comes before the first sort line, so every clean precedes every sort.
    EXPECT_LT(run.output.rfind("AUTO-CLEANING: "), run.output.find("Sorting.")) << run.output;
    for (const std::string& listing : kFilesListings) EXPECT_TRUE(rewritten(listing)) << listing;
    Lines uploads = names("DIRFILES/1/FILES001.DBF");
    std::erase(uploads, "");
    // Sorted by name, NOTES.TXT now comes before README., unlike the order after cleaning alone.
    EXPECT_EQ(uploads, (Lines{"ARCHIE.ZIP", "BANNER.TXT", "CHECKERS.ZIP", "DEMOTEXT.DOC", "HIDDEN.TXT", "NOTES.TXT",
                              "README."}));
    EXPECT_TRUE(workingCopies().empty());
}

TEST_F(BatchRunTest, SortOfADirectoryHeldByAnotherOperator) {
    // Makes the working copy of directory 2 and locks it, standing for another operator who has
    // the listing open.
    ASSERT_EQ(copyFile("DIRFILES\\2\\FILES002.DBF", "DIRFILES\\2\\FILES002.$$$"), 0);
    DataBase other("DIRFILES\\2\\FILES002.$$$");
    other.open();
    ASSERT_EQ(other.lock(), LockResult::Locked);

    ProgramRun run = vireka({"/A:FILES", "/S"});
    EXPECT_EQ(run.exitCode, 1) << describe(run);
    // Directory 2 is reported and skipped, and the run goes on to directory 3, so the run ends
    // with 1.
    EXPECT_TRUE(contains(run.output, "Sorting.  Area:FILES  Directory #:2\n"
                                     "Directory 2 of FILES is being edited by another operator; not sorted.\n"
                                     "Sorting.  Area:FILES  Directory #:3"))
        << run.output;
    // The lock is held for the whole run and released only before the checks.
    other.close();
    EXPECT_FALSE(rewritten("DIRFILES/2/FILES002.DBF"));
    EXPECT_TRUE(rewritten("DIRFILES/3/FILES003.DBF"));
}

// ---- download counts ----

TEST_F(BatchRunTest, DownloadCountsNeedNoArea) {
    // /R works without /A or /D.
    ProgramRun run = vireka({"/R"});
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    EXPECT_TRUE(contains(run.output, "Purging: CTL\\DLCOUNT.DBF")) << run.output;
    // The last field of each entry is its download count.
    EXPECT_TRUE(entry("DIRFILES/1/FILES001.DBF", "ARCHIE.ZIP").ends_with("|15")) << entry("DIRFILES/1/FILES001.DBF", "ARCHIE.ZIP");
    EXPECT_TRUE(entry("DIRFILES/1/FILES001.DBF", "BANNER.TXT").ends_with("|41"));
    EXPECT_TRUE(entry("DIRFILES/2/GAMES002.DBF", "CHESS.ZIP").ends_with("|28"));
    EXPECT_TRUE(entry("DIRFILES/1/GAMES001.DBF", "RACER.EXE").ends_with("|8"));
    // Counts that were applied are removed from DLCOUNT.DBF.
    EXPECT_TRUE(table("CTL/DLCOUNT.DBF").empty());
    // The listings keep their file times.
    for (const std::string& listing : kFilesListings) EXPECT_FALSE(rewritten(listing)) << listing;
}

TEST_F(BatchRunTest, DownloadsKeptForADirectoryBeingEditedFailTheRun) {
    // Locks the working copy of directory 1 so that its counts cannot be written.
    ASSERT_EQ(copyFile("DIRFILES\\1\\FILES001.DBF", "DIRFILES\\1\\FILES001.$$$"), 0);
    DataBase other("DIRFILES\\1\\FILES001.$$$");
    other.open();
    ASSERT_EQ(other.lock(), LockResult::Locked);

    // Counts for other listings are still applied (CHESS.ZIP), while those for directory 1 stay in
    // DLCOUNT.DBF and the status is 1.
    ProgramRun run = vireka({"/R"});
    other.close();
    EXPECT_EQ(run.exitCode, 1) << describe(run);
    EXPECT_TRUE(contains(run.output, "Kept for the next run: DIRFILES\\1\\FILES001.DBF is being edited.")) << run.output;
    EXPECT_TRUE(entry("DIRFILES/2/GAMES002.DBF", "CHESS.ZIP").ends_with("|28"));
    EXPECT_FALSE(table("CTL/DLCOUNT.DBF").empty());
}

// ---- directories that cannot be worked on ----

// An area whose directories 2 to 4 each hold a problem: a read-only
// listing, a working copy left behind cut short to nothing, and a CD-ROM
// directory whose disc index lists nothing for its folder. Directories 1
// and 5 are ordinary. The listings of 3 and 4 are in order and sorted, so
// that doing them changes no byte.
class ProblemDirectoriesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Settings, disks, areas and directories are written as tables under the temporary home,
        // with no demo.
        writeSettingsTables(true, "SERVER\\");
        // CD1's last value, 7, matches the disc catalog row written below, which names DISC7.DBF
        // as its index.
        writeDisks({{"MAIN", "C", true, false, 0}, {"CD1", "D", true, true, 7}});
        writeAreas({"FILES"});
        writeArea("FILES", {{"Uploads", "FILES001.DBF", "\\FILES\\UP\\", "MAIN"},
                            {"Read-only", "FILES002.DBF", "\\FILES\\RO\\", "MAIN"},
                            {"Left behind", "FILES003.DBF", "\\FILES\\LEFT\\", "MAIN"},
                            {"Disc", "FILES004.DBF", "\\CD\\", "CD1"},
                            {"Games", "FILES005.DBF", "\\FILES\\GAMES\\", "MAIN"}});
        mapDrive('c', ".");
        mapDrive('d', "DISC");
        writeTable("SERVER\\CTL\\_MDC.DBF", DiscCatalog::fields, {{"D", "7", "DISC7.DBF"}});
        // The index lists only \OTHER\X.ZIP, so it has nothing for \CD\.
        writeTable("SERVER\\DISKINFO\\DISC7.DBF", DiscIndex::fields, {{"\\OTHER\\", "X.ZIP", "1", "19950101"}});
        // Every listed file except GONE.ZIP exists, each holding one byte.
        for (const char* file : {"FILES/UP/A.ZIP", "FILES/RO/A.ZIP", "FILES/LEFT/A.ZIP", "FILES/LEFT/B.ZIP",
                                 "DISC/CD/A.ZIP", "FILES/GAMES/A.ZIP", "FILES/GAMES/B.ZIP"})
            home.writeFile(file, "x");
        // A header row and then A.ZIP and B.ZIP dated today, already in name order.
        const Rows inOrder{{"0", "", "", "", "Header"}, {"1", "A.ZIP", "1", today(), "A", "0"},
                           {"1", "B.ZIP", "1", today(), "B", "0"}};
        // GONE.ZIP has no file, so directory 1 gives the run's only "not found".
        writeTable("DIRFILES\\1\\FILES001.DBF", listingFields, {{"1", "GONE.ZIP", "1", today(), "gone", "0"},
                                                               {"1", "A.ZIP", "1", today(), "A", "0"}});
        // Directory 2 also lists GONE.ZIP, but its listing is read-only and is left unchanged.
        writeTable("DIRFILES\\2\\FILES002.DBF", listingFields, {{"1", "GONE.ZIP", "1", today(), "gone", "0"}});
        writeTable("DIRFILES\\3\\FILES003.DBF", listingFields, inOrder);
        writeTable("DIRFILES\\4\\FILES004.DBF", listingFields, inOrder);
        // Directory 5 holds the same rows as the others but with B.ZIP first, so sorting must
        // reorder it.
        writeTable("DIRFILES\\5\\FILES005.DBF", listingFields, {inOrder[2], inOrder[1]});
        // Removes every write permission. Only an ordinary user is refused the write.
        fs::permissions(home / "DIRFILES/2/FILES002.DBF", fs::perms::owner_read | fs::perms::group_read);
        // The working copy left behind is empty.
        home.writeFile("DIRFILES/3/FILES003.$$$", "");
        // The bytes of listings 2 to 4 are kept so they can be compared after the run.
        for (int n = 2; n <= 4; ++n) before[n] = home.readFile(listing(n));
    }

    // The local date as YYYYMMDD; eight characters and the terminator fit in the buffer.
    static std::string today() {
        char text[16];
        const std::time_t now = std::time(nullptr);
        std::strftime(text, sizeof text, "%Y%m%d", std::localtime(&now));
        return text;
    }
    // For example, 3 gives "DIRFILES/3/FILES003.DBF". The name pattern holds only for single-digit
    // numbers.
    static std::string listing(int n) { return "DIRFILES/" + std::to_string(n) + "/FILES00" + std::to_string(n) + ".DBF"; }

    TempDir home{true};
    std::map<int, std::string> before;
};

TEST_F(ProblemDirectoriesTest, EveryOtherDirectoryIsDoneAndEachProblemIsOneLine) {
    // Root would ignore the read-only permission, so the run needs an ordinary user; the test is
    // skipped where that cannot be arranged.
    UnprivilegedCommand asUser = unprivilegedCommand(home.path());
    if (!asUser.possible) GTEST_SKIP() << "cannot run as an ordinary user: " << asUser.whyNot;
    std::vector<std::string> words = asUser.prefix;
    // The user prefix comes first, and its first word becomes the program that timeout runs.
    words.insert(words.end(), {kVireka, "--home", home.path().string(), "/A:FILES", "/C", "/S"});
    const std::string program = words.front();
    words.erase(words.begin());
    ProgramRun run = runWithDeadline(program, words);

    EXPECT_EQ(run.exitCode, 1) << describe(run);
    const std::string problems[] = {
        "\n DIRFILES\\2\\FILES002.DBF is read-only.\n Listing left unchanged.\n",
        "\n A working copy left behind was replaced: DIRFILES\\3\\FILES003.$$$\n",
        "\n The disc index SERVER\\DISKINFO\\DISC7.DBF lists no files for D:\\CD\\\n Listing left unchanged.\n",
        "\nDIRFILES\\2\\FILES002.DBF is read-only; not sorted.\n"};
    // Each problem is reported exactly once, as one line or pair of lines.
    for (const std::string& problem : problems) EXPECT_EQ(countOf(run.output, problem), 1u) << problem << describe(run);
    EXPECT_EQ(countOf(run.output, "not found"), 1u) << "GONE.ZIP of directory 1 only" << describe(run);
    // With every file of directory 1 present but GONE.ZIP, there is nothing to ask about deleting.
    EXPECT_EQ(countOf(run.output, "Delete File"), 0u) << describe(run);
    // Every directory is sorted, including the three with problems.
    EXPECT_EQ(countOf(run.output, "Sorting.  Area:FILES"), 5u) << describe(run);

    // Directories 3 and 4 were worked on but were already in order, so their bytes match the
    // originals.
    for (int n = 2; n <= 4; ++n) EXPECT_EQ(home.readFile(listing(n)), before[n]) << listing(n);
    // GONE.ZIP is dropped from directory 1.
    EXPECT_EQ(readColumn(listing(1), "DOSNAME"), (Lines{"A.ZIP"}));
    // Directory 5 is now sorted by name.
    EXPECT_EQ(readColumn(listing(5), "DOSNAME"), (Lines{"A.ZIP", "B.ZIP"}));
    EXPECT_EQ(countOf(home.readFile("DIRCLEAN.LOG"), "AUTO-CLEANING: "), 5u);
    // Directory 3's leftover working copy is gone too.
    for (const auto& file : fs::recursive_directory_iterator(home / "DIRFILES"))
        EXPECT_NE(file.path().extension(), ".$$$") << file.path();
}

// ---- import ----

// The archives of FILES\UPLOADS with a FILE_ID.DIZ get it as their
// description: NEWUP.ZIP is new and comes last, listed ones get theirs
// again; NODIZ.ZIP and the text files never enter.
TEST_F(BatchRunTest, ImportGivesArchivesTheirDescriptions) {
    // Two areas in one run: each /I works on the area and directory named before it.
    ProgramRun run = vireka({"/A:FILES", "/D:1", "/I", "/A:UTILS", "/D:0", "/I"});
    ASSERT_EQ(run.exitCode, 0) << describe(run);

    const std::string uploads = "DIRFILES/1/FILES001.DBF";
    const Lines listing = table(uploads);
    // The run's save removes OLDSTUFF.ZIP, whose row was marked deleted.
    ASSERT_EQ(listing.size(), 23u) << "OLDSTUFF.ZIP was marked deleted: the save purged it";
    // The new archive follows the end comment, with its first description line on the entry and
    // the rest as kind-2 continuation lines.
    EXPECT_EQ(Lines(listing.end() - 6, listing.end()),
              (Lines{" |0||||End of the upload list.|",
                     " |1|NEWUP.ZIP|6|20030214|NewUp 1.0 - the upload manager|",
                     " |2||||Moves new uploads into the right areas and|",
                     " |2||||writes their descriptions from FILE_ID.DIZ|",
                     " |2||||automatically.|",
                     " |2||||Freeware.|"}));
    // Only the description is replaced; the listed size and date stay.
    EXPECT_TRUE(entry(uploads, "CHECKERS.ZIP").starts_with(" |1|CHECKERS.ZIP|99|19960720|Checkers against the computer,"))
        << "size and date stay as listed";
    Lines listed = names(uploads);
    for (const char* never : {"NODIZ.ZIP", "EXTRA.TXT", "OLDSTUFF.ZIP"})
        EXPECT_EQ(std::count(listed.begin(), listed.end(), never), 0) << never;
    // PACKER.ZIP's description is one line, so the entry has no continuation lines.
    EXPECT_EQ(entry("DIRFILES/1/UTILS001.DBF", "PACKER.ZIP"), " |1|PACKER.ZIP|4|19980303|Packer 0.9 beta|");

    // Each step a line of its own; the work folder of the run is gone.
    const std::string output = std::regex_replace(run.output, std::regex("vireka-[A-Za-z0-9]{6}"), "vireka-X");
    // Each archive is unpacked for FILE_ID.DIZ alone. NODIZ.ZIP has no file to yield, so no
    // "Importing" line follows its command.
    const std::string unzip = "Executing: unzip -o -j -C -qq '" + home.path().string() + "/dosdevices/c:/FILES/UPLOADS/";
    const std::string to = "' 'FILE_ID.DIZ' -d '" + home.path().string() +
                           "/dosdevices/c:/WORK/vireka-X/UNPACK/' > /dev/null 2>&1\n";
    EXPECT_TRUE(contains(output, "\nImporting: C:\\FILES\\UPLOADS\\\n" + unzip + "ARCHIE.ZIP" + to +
                                     "Importing: ARCHIE.ZIP\n" + unzip + "CHECKERS.ZIP" + to +
                                     "Importing: CHECKERS.ZIP\n" + unzip + "NEWUP.ZIP" + to +
                                     "Importing: NEWUP.ZIP\n" + unzip + "NODIZ.ZIP" + to + unzip + "OLDSTUFF.ZIP" +
                                     to + "Importing: OLDSTUFF.ZIP\n"))
        << output;
    // /D:0 in UTILS imports from that area's folder on D:.
    EXPECT_TRUE(contains(output, "\nImporting: D:\\UTILS\\\n")) << output;
    // The work folder is emptied after the run.
    EXPECT_TRUE(fs::is_empty(home / "WORK"));
    EXPECT_TRUE(workingCopies().empty());
}

// ---- failures and exit status ----

TEST_F(BatchRunTest, FailuresEndTheRunWithStatusOne) {
    // Options for one failing run and text that its output must contain.
    struct Case {
        std::vector<std::string> options;
        std::string message;
    };
    // In the second case /D:5 fails first, so the /R that follows never runs.
    const Case cases[] = {
        {{"/A:FILES", "/D:9", "/C"}, "\nInvalid directory number.\n"},
        {{"/A:FILES", "/D:5", "/S", "/R"}, "\nInvalid directory number.\n"},
        {{"/A:NOSUCH", "/C"}, "AREAS\\NOSUCH"},
        {{"/A:FILES", "/D:9", "/I"}, "\nInvalid directory number.\n"},
    };
    // Each case runs on the same untouched demo, since a failing run changes nothing.
    for (const Case& c : cases) {
        ProgramRun run = vireka(c.options);
        EXPECT_EQ(run.exitCode, 1) << c.options.front() << describe(run);
        EXPECT_TRUE(contains(run.output, c.message)) << c.message << describe(run);
    }
    // The /R after the failure did not run.
    EXPECT_FALSE(table("CTL/DLCOUNT.DBF").empty());
    // No failing run rewrote any listing.
    for (const std::string& listing : kFilesListings) EXPECT_FALSE(rewritten(listing)) << listing;
}

TEST(VirekaProgram, InstallationWithoutSettings) {
    // A folder that exists but has no settings table.
    TempDir empty;
    ProgramRun run = runWithDeadline(kVireka, {"--home", empty.path().string(), "/R"});
    EXPECT_EQ(run.exitCode, 1) << describe(run);
    EXPECT_EQ(run.output, "\nPlease run ZYGSETUP.EXE: CTL\\_GSET.DBF is not in " + empty.path().string() +
                              " (the installation folder named by --home).\n");

    // A folder that does not exist; the message carries the system's reason for the failure.
    run = runWithDeadline(kVireka, {"--home", (empty / "nosuch").string(), "/R"});
    EXPECT_EQ(run.exitCode, 1) << describe(run);
    EXPECT_TRUE(contains(run.output, "Cannot use the installation folder " + (empty / "nosuch").string() +
                                         " named by --home: No such file or directory"))
        << describe(run);
}

// ---- the program's own options ----

TEST(VirekaProgram, HelpVersionAndMistakes) {
    // Help must name every option, batch switches and program options alike.
    ProgramRun help = runWithDeadline(kVireka, {"--help"});
    EXPECT_EQ(help.exitCode, 0) << describe(help);
    for (const char* option : {"/A:", "/D:", "/SNEW", "/SOLD", "/C ", "/I ", "/R ", "--home", "--version"})
        EXPECT_TRUE(contains(help.output, option)) << option;

    ProgramRun version = runWithDeadline(kVireka, {"--version"});
    EXPECT_EQ(version.exitCode, 0) << describe(version);
    // Only the name and a three-part number, with nothing else on the line.
    EXPECT_TRUE(std::regex_match(version.output, std::regex("Vireka \\d+\\.\\d+\\.\\d+\n"))) << version.output;

    // A --home with no value and a misspelt option both fail, with a pointer to --help on standard
    // error and nothing on standard output.
    for (const std::vector<std::string>& wrong : {std::vector<std::string>{"--home"}, {"--hmoe", "/srv/bbs"}}) {
        ProgramRun run = runWithDeadline(kVireka, wrong);
        EXPECT_EQ(run.exitCode, 1) << describe(run);
        EXPECT_TRUE(contains(run.errors, "--help")) << describe(run);
        EXPECT_TRUE(run.output.empty()) << describe(run);
    }
}

TEST_F(BatchRunTest, ProgramInTheInstallationFindsItsFolder) {
    // The copy lives in the installation; the link lives there too but points at the build's
    // program.
    fs::copy_file(kVireka, home / "vireka");
    fs::create_symlink(kVireka, home / "linked");
    TempDir elsewhere(true);
    // No --home here: the copied program finds the installation from its own folder.
    ProgramRun copied = runWithDeadline((home / "vireka").string(), {"/A:FILES", "/D:2", "/SOLD"});
    ASSERT_EQ(copied.exitCode, 0) << describe(copied);
    EXPECT_EQ(readColumn((home / "DIRFILES/2/FILES002.DBF").string(), "DOSNAME"),
              documentsIn({"RULES.TXT", "MANUAL.TXT", "FAQ.TXT", "EMPTY.TXT", "HISTORY.TXT"}));

    // The link sorts the home's listing even though its target lies in the build folder, so the
    // folder comes from the link's path and not from its target.
    ProgramRun linked = runWithDeadline((home / "linked").string(), {"/A:FILES", "/D:2", "/S"});
    ASSERT_EQ(linked.exitCode, 0) << describe(linked);
    EXPECT_EQ(readColumn((home / "DIRFILES/2/FILES002.DBF").string(), "DOSNAME"),
              documentsIn({"EMPTY.TXT", "FAQ.TXT", "HISTORY.TXT", "MANUAL.TXT", "RULES.TXT"}));
    // The other folder stays empty, so neither run wrote anything outside the installation.
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

}  // namespace
