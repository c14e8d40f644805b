#include "maintenance/downloadcounts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "support/screentest.h"
#include "support/installation.h"
#include "support/tables.h"
#include "support/tempdir.h"
#include "wnbbase/database.h"
#include "wnbbase/dbfengine.h"
#include "wnbbase/dospath.h"
#include "wnbbase/filelock.h"
#include "wnbbase/fileops.h"

namespace {

const std::string logTable(DownloadLog::fileName);
constexpr TableFields logFields = DownloadLog::fields;
const std::string listing1 = "DIRFILES\\1\\FILES001.DBF";
const std::string listing2 = "DIRFILES\\2\\FILES002.DBF";
const std::string rejectTable(DownloadRejects::fileName);

// Line mode as in a batch run; a hook sees every text as it is written.
class HookedLineScreen : public LineModeScreen {
public:
    void writeTeletype(std::string_view text) override {
        LineModeScreen::writeTeletype(text);
        if (onText) onText(text);
    }
    std::function<void(std::string_view)> onText;
};

class HookedLineConsole : public Console {
public:
    HookedLineConsole() { install(screen, keyboard); }
    HookedLineScreen screen;
    AnsweringKeyboard keyboard;
};

// Two listings; the log is written by each test.
class DownloadCountsTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousAttempts_ = tableEngine().lockAttempts();
        tableEngine().setLockAttempts(1);
        writeTable(listing1, listingFields,
                   {{"0", "", "", "", "Header"},
                    {"1", "A.ZIP", "1", "19950321", "A", "5"},
                    {"2", "", "", "", "more of A"},
                    {"-1", "B.ZIP", "1", "19950321", "B"}});
        writeTable(listing2, listingFields, {{"1", "C.ZIP", "1", "19950321", "C", "0"}});
    }
    void TearDown() override { tableEngine().setLockAttempts(previousAttempts_); }

    std::string output() const { return console.screen.output; }

    TempDir home{true};
    HookedLineConsole console;
    int previousAttempts_ = 3;
};

// The DLCOUNT of each record, blanks removed.
Lines counts(const std::string& listing) {
    Lines values = readColumn(listing, "DLCOUNT");
    for (auto& value : values) value.erase(0, std::min(value.find_first_not_of(' '), value.size()));
    return values;
}

std::string lines(const Lines& texts) {
    std::string joined;
    for (const auto& text : texts) joined += "\n" + text;
    return joined;
}

TEST_F(DownloadCountsTest, EmptyLog) {
    writeTable(logTable, logFields, {});
    EXPECT_TRUE(updateDownloadCounts());
    EXPECT_EQ(output(), lines({"Opening: CTL\\DLCOUNT.DBF", "Purging: CTL\\DLCOUNT.DBF"}));
    EXPECT_EQ(readTable(logTable), Lines{});
}

TEST_F(DownloadCountsTest, CountsEachLoggedDownload) {
    writeTable(logTable, logFields,
               {{"FILES001.DBF", "A.ZIP"},
                {"FILES002.DBF", "C.ZIP"},
                {"FILES001.DBF", "A.ZIP"},
                {"FILES001.DBF", "a.zip"},        // case counts: no match
                {"FILES001.DBF", "NOTHERE.ZIP"},  // not listed: dropped
                {"FILES001.DBF", "B.ZIP"},        // invisible entries count too
                {"FILES001.DBF", "A.ZIP"}});
    EXPECT_TRUE(updateDownloadCounts());
    EXPECT_EQ(counts(listing1), (Lines{"", "8", "", "1"}));
    EXPECT_EQ(counts(listing2), (Lines{"1"}));
    EXPECT_EQ(readTable(logTable), Lines{});
    EXPECT_EQ(oracleTable("dbfread", hostPath(logTable)), Lines{});
    EXPECT_EQ(output(), lines({"Opening: CTL\\DLCOUNT.DBF",
                               "Updating: DIRFILES\\1\\FILES001.DBF  File: A.ZIP",
                               "Updating: DIRFILES\\2\\FILES002.DBF  File: C.ZIP",
                               "Updating: DIRFILES\\1\\FILES001.DBF  File: A.ZIP",
                               "Updating: DIRFILES\\1\\FILES001.DBF  File: a.zip",
                               "Updating: DIRFILES\\1\\FILES001.DBF  File: NOTHERE.ZIP",
                               "Updating: DIRFILES\\1\\FILES001.DBF  File: B.ZIP",
                               "Updating: DIRFILES\\1\\FILES001.DBF  File: A.ZIP",
                               "Purging: CTL\\DLCOUNT.DBF"}));
}

TEST_F(DownloadCountsTest, ListingKeepsItsTimes) {
    writeTable(logTable, logFields, {{"FILES001.DBF", "A.ZIP"}, {"FILES001.DBF", "NOTHERE.ZIP"}});
    FileStamps old;
    old.lastAccess = {946684800, 123456789};   // 2000-01-01
    old.lastWrite = {915148800, 987654321};    // 1999-01-01
    ASSERT_EQ(setFileStamps(listing1, old), 0);

    EXPECT_TRUE(updateDownloadCounts());
    FileStamps now;
    ASSERT_EQ(getFileStamps(listing1, now), 0);
    EXPECT_EQ(now.lastWrite.tv_sec, old.lastWrite.tv_sec);
    EXPECT_EQ(now.lastWrite.tv_nsec, old.lastWrite.tv_nsec);
    EXPECT_EQ(now.lastAccess.tv_sec, old.lastAccess.tv_sec);
    EXPECT_EQ(counts(listing1)[1], "6");
}

// A DFILE without extension names the listing with ".DBF" added, and its
// times are put back on that file.
TEST_F(DownloadCountsTest, ListingNamedWithoutExtensionKeepsItsTimes) {
    writeTable(logTable, logFields, {{"FILES001", "A.ZIP"}});
    FileStamps old;
    old.lastAccess = {946684800, 0};
    old.lastWrite = {915148800, 0};
    ASSERT_EQ(setFileStamps(listing1, old), 0);

    EXPECT_TRUE(updateDownloadCounts());
    FileStamps now;
    ASSERT_EQ(getFileStamps(listing1, now), 0);
    EXPECT_EQ(now.lastWrite.tv_sec, old.lastWrite.tv_sec);
    EXPECT_EQ(counts(listing1)[1], "6");
    EXPECT_EQ(output().find("Error"), std::string::npos) << output();
}

// A run that stopped part-way has removed the records it counted; they
// stay marked deleted until a run gets to pack the log.
TEST_F(DownloadCountsTest, RecordsOfAnInterruptedRunAreNotCountedAgain) {
    writeTable(logTable, logFields,
               {{"*", "FILES001.DBF", "A.ZIP"}, {"*", "FILES002.DBF", "C.ZIP"}, {"FILES001.DBF", "A.ZIP"}});
    EXPECT_TRUE(updateDownloadCounts());
    EXPECT_EQ(counts(listing1)[1], "6");
    EXPECT_EQ(counts(listing2), (Lines{"0"}));
    EXPECT_EQ(readTable(logTable), Lines{});
}

// Records that cannot be counted now stay in the log, reported; the others
// are counted and removed.
TEST_F(DownloadCountsTest, RecordsThatMayBeCountedLaterStay) {
    // FILES001 is being edited: another handle holds its working copy.
    writeTable("DIRFILES\\1\\FILES001.$$$", listingFields, {});
    DataBase workingCopy("DIRFILES\\1\\FILES001.$$$");
    workingCopy.open();
    ASSERT_EQ(workingCopy.lock(), LockResult::Locked);
    // FILES002's working copy is a leftover nobody holds.
    writeTable("DIRFILES\\2\\FILES002.$$$", listingFields, {});
    // FILES003 is there but is no table.
    home.writeFile("DIRFILES/3/FILES003.DBF", "not a table");

    const Rows kept = {{"FILES001.DBF", "A.ZIP"}, {"FILES003.DBF", "A.ZIP"}, {"FILES001.DBF", "B.ZIP"}};
    Rows log = kept;
    log.insert(log.begin() + 1, {"FILES002.DBF", "C.ZIP"});
    writeTable(logTable, logFields, log);

    EXPECT_FALSE(updateDownloadCounts());
    EXPECT_EQ(counts(listing1), (Lines{"", "5", "", ""}));
    EXPECT_EQ(counts(listing2), (Lines{"1"}));
    Lines keptLines;
    for (const auto& row : kept) keptLines.push_back(" |" + row[0] + "|" + row[1]);
    EXPECT_EQ(readTable(logTable), keptLines);
    EXPECT_EQ(output(), lines({"Opening: CTL\\DLCOUNT.DBF",
                               "Updating: DIRFILES\\1\\FILES001.DBF  File: A.ZIP",
                               "Kept for the next run: DIRFILES\\1\\FILES001.DBF is being edited.",
                               "Updating: DIRFILES\\2\\FILES002.DBF  File: C.ZIP",
                               "Updating: DIRFILES\\3\\FILES003.DBF  File: A.ZIP",
                               "Kept for the next run: DIRFILES\\3\\FILES003.DBF is damaged: the file is shorter than a table header.",
                               "Updating: DIRFILES\\1\\FILES001.DBF  File: B.ZIP",
                               "Kept for the next run: DIRFILES\\1\\FILES001.DBF is being edited.",
                               "Purging: CTL\\DLCOUNT.DBF"}));
    EXPECT_FALSE(fileExists("CTL\\DLREJECT.DBF")) << "nothing was rejected";

    // Once the operator is done, the next run counts them.
    workingCopy.close();
    EXPECT_FALSE(updateDownloadCounts());
    EXPECT_EQ(counts(listing1), (Lines{"", "6", "", "1"}));
    EXPECT_EQ(readTable(logTable), (Lines{" |FILES003.DBF|A.ZIP"}));
}

// A record that can never be counted moves, with its reason, to the reject
// table beside the log, is reported once and fails no run; nothing is lost.
TEST_F(DownloadCountsTest, RecordsThatCanNeverBeCountedMoveToTheRejectTable) {
    writeTable(listing2, listingFields, {{"1", "C.ZIP", "1", "19950321", "C", "99999"}});
    writeTable(logTable, logFields,
               {{"FILES", "A.ZIP"},          // no folder character
                {"..", "A.ZIP"},             // no plain name
                {"FILES009.DBF", "A.ZIP"},   // no such listing
                {"FILES001.DBF", "A.ZIP"},   // counted
                {"FILES002.DBF", ""},        // no file
                {"FILES002.DBF", "C.ZIP"}}); // the count is at its largest

    EXPECT_TRUE(updateDownloadCounts());
    EXPECT_EQ(counts(listing1)[1], "6");
    EXPECT_EQ(counts(listing2), (Lines{"99999"}));
    EXPECT_EQ(readTable(logTable), Lines{});
    const Lines rejected{
        " |FILES|A.ZIP|Listing name \"FILES\" is too short: its eighth character names its folder.",
        " |..|A.ZIP|Invalid file name: \"..\"",
        " |FILES009.DBF|A.ZIP|There is no listing DIRFILES\\9\\FILES009.DBF.",
        " |FILES002.DBF||The log record names no file.",
        " |FILES002.DBF|C.ZIP|The count of C.ZIP in DIRFILES\\2\\FILES002.DBF is at the largest value its field holds."};
    EXPECT_EQ(readTable(rejectTable), rejected);
    EXPECT_EQ(oracleTable("dbfread", hostPath(rejectTable)), rejected);
    EXPECT_EQ(output(),
              lines({"Opening: CTL\\DLCOUNT.DBF",
                     "Updating: FILES  File: A.ZIP",
                     "Moved to CTL\\DLREJECT.DBF: Listing name \"FILES\" is too short: its eighth character names its folder.",
                     "Updating: ..  File: A.ZIP",
                     "Moved to CTL\\DLREJECT.DBF: Invalid file name: \"..\"",
                     "Updating: DIRFILES\\9\\FILES009.DBF  File: A.ZIP",
                     "Moved to CTL\\DLREJECT.DBF: There is no listing DIRFILES\\9\\FILES009.DBF.",
                     "Updating: DIRFILES\\1\\FILES001.DBF  File: A.ZIP",
                     "Updating: DIRFILES\\2\\FILES002.DBF  File: ",
                     "Moved to CTL\\DLREJECT.DBF: The log record names no file.",
                     "Updating: DIRFILES\\2\\FILES002.DBF  File: C.ZIP",
                     "Moved to CTL\\DLREJECT.DBF: The count of C.ZIP in DIRFILES\\2\\FILES002.DBF is at the largest value "
                     "its field holds.",
                     "Purging: CTL\\DLCOUNT.DBF"}));

    // The next run adds to the table; the log's own fields come along,
    // whatever they are.
    writeTable(logTable, "DFILE C 12; DOSNAME C 12; WHEN D 8", {{"FILES009.DBF", "B.ZIP", "19990601"}});
    std::filesystem::remove(hostPath(rejectTable));
    EXPECT_TRUE(updateDownloadCounts());
    EXPECT_EQ(readTable(rejectTable), (Lines{" |FILES009.DBF|B.ZIP|19990601|There is no listing DIRFILES\\9\\FILES009.DBF."}));

    // A reject table that cannot take the record leaves it in the log.
    writeTable(logTable, "DFILE C 12; DOSNAME C 12; USERNAME C 20", {{"FILES009.DBF", "C.ZIP", "Someone"}});
    console.screen.output.clear();
    EXPECT_FALSE(updateDownloadCounts());
    EXPECT_EQ(readTable(logTable), (Lines{" |FILES009.DBF|C.ZIP|Someone"}));
    EXPECT_EQ(readTable(rejectTable).size(), 1u);
    EXPECT_NE(output().find("Kept for the next run: There is no listing DIRFILES\\9\\FILES009.DBF. USERNAME: Invalid Field."),
              std::string::npos)
        << output();
}

// A working copy left behind that is no table at all is held by nobody: it
// holds no record back.
TEST_F(DownloadCountsTest, LeftoverWorkingCopyThatIsNoTableHoldsNothingBack) {
    home.writeFile("DIRFILES/2/FILES002.$$$", "");
    writeTable(logTable, logFields, {{"FILES002.DBF", "C.ZIP"}, {"FILES001.DBF", "A.ZIP"}});
    EXPECT_TRUE(updateDownloadCounts());
    EXPECT_EQ(counts(listing2), (Lines{"1"}));
    EXPECT_EQ(counts(listing1)[1], "6");
    EXPECT_EQ(readTable(logTable), Lines{});
}

TEST_F(DownloadCountsTest, LogHeldByAnotherRun) {
    writeTable(logTable, logFields, {{"FILES001.DBF", "A.ZIP"}});
    DataBase otherRun(logTable);
    otherRun.open();
    ASSERT_EQ(otherRun.lock(), LockResult::Locked);

    EXPECT_FALSE(updateDownloadCounts());
    EXPECT_EQ(output(), lines({"Opening: CTL\\DLCOUNT.DBF",
                               "CTL\\DLCOUNT.DBF is being updated by another run: nothing was done."}));
    EXPECT_EQ(readTable(logTable), (Lines{" |FILES001.DBF|A.ZIP"}));
    EXPECT_EQ(counts(listing1)[1], "5");
    otherRun.close();

    // Nothing of the log is read before its lock is taken: what the other
    // run is in the middle of changing is not told as damage.
    FileLock packing;
    ASSERT_EQ(packing.lockFile(logTable, 1), LockResult::Locked);
    home.writeFile("CTL/DLCOUNT.DBF", "being written");
    console.screen.output.clear();
    EXPECT_FALSE(updateDownloadCounts());
    EXPECT_EQ(output(), lines({"Opening: CTL\\DLCOUNT.DBF",
                               "CTL\\DLCOUNT.DBF is being updated by another run: nothing was done."}));
}

// The bulletin board goes on logging while a run works; nothing it appends
// is lost or counted twice.
TEST_F(DownloadCountsTest, RecordsAppendedMeanwhileSurvive) {
    writeTable(logTable, logFields, {{"FILES001.DBF", "A.ZIP"}, {"FILES001.DBF", "A.ZIP"}});
    int updates = 0;
    console.screen.onText = [&updates](std::string_view text) {
        if (text.starts_with("Updating: ") && ++updates == 1) appendRows(logTable, {{"FILES001.DBF", "B.ZIP"}});
        if (text.starts_with("Purging: ")) appendRows(logTable, {{"FILES002.DBF", "C.ZIP"}});
    };
    EXPECT_TRUE(updateDownloadCounts());
    console.screen.onText = nullptr;

    EXPECT_EQ(counts(listing1)[1], "7");
    Lines log = readTable(logTable);
    EXPECT_EQ(oracleTable("dbfread", hostPath(logTable)), log);
    // The record appended during the run is counted now or kept for the next.
    const bool bCounted = counts(listing1)[3] == "1";
    EXPECT_EQ(log, bCounted ? (Lines{" |FILES002.DBF|C.ZIP"})
                            : (Lines{" |FILES001.DBF|B.ZIP", " |FILES002.DBF|C.ZIP"}));
    EXPECT_EQ(counts(listing2), (Lines{"0"}));
}

// ---- sudden death ----

// A log record as the log's file holds it: not deleted, DFILE, DOSNAME.
std::string logRecord(const std::string& listing, const std::string& file) {
    auto padded = [](std::string text) { return text.append(12 - text.size(), ' '); };
    return " " + padded(listing) + padded(file);
}

// Whatever moment a run died at, the next run counts every logged download
// exactly once and leaves nothing behind. A run writes the new listing
// (base.$DL), then names the listing's log records in the journal, renames
// the new listing over the old one, marks the records, lets go of the
// directory (removing the working copy its lock was on), and at the end
// removes the journal.
TEST_F(DownloadCountsTest, RunAfterADeadRunCountsEveryDownloadOnce) {
    const Rows log = {{"FILES001.DBF", "A.ZIP"}, {"FILES002.DBF", "C.ZIP"}, {"FILES001.DBF", "A.ZIP"}};
    auto listing1With = [](const std::string& name, const std::string& countOfA) {
        writeTable(name, listingFields,
                   {{"0", "", "", "", "Header"},
                    {"1", "A.ZIP", "1", "19950321", "A", countOfA},
                    {"2", "", "", "", "more of A"},
                    {"-1", "B.ZIP", "1", "19950321", "B"}});
    };
    struct DeadRun {
        const char* when;
        const char* countOfA;   // in the listing
        bool newListing;        // base.$DL with the new counts is there
        bool marked;            // the records of FILES001 are marked in the log
        const char* journal;    // nullptr: none
        bool lockFile = false;  // the directory lock's working copy is there
    };
    const DeadRun cases[] = {
        {"before its journal line", "5", true, false, nullptr},
        {"while writing its journal line", "5", true, false, "1 3"},
        {"before the rename", "5", true, false, "1 3\n"},
        {"after the rename", "7", false, false, "1 3\n"},
        {"after the marks", "7", false, true, "1 3\n"},
        {"before letting go of the directory", "7", false, false, "1 3\n", true},
    };
    for (const DeadRun& dead : cases) {
        SCOPED_TRACE(dead.when);
        listing1With(listing1, dead.countOfA);
        if (dead.newListing) listing1With("DIRFILES\\1\\FILES001.$DL", "7");
        Rows rows = log;
        if (dead.marked) rows[0].insert(rows[0].begin(), "*"), rows[2].insert(rows[2].begin(), "*");
        writeTable(logTable, logFields, rows);
        if (dead.journal) home.writeFile("CTL/DLCOUNT.JNL", dead.journal);
        if (dead.lockFile) home.writeFile("DIRFILES/1/FILES001.$$$", "");
        writeTable(listing2, listingFields, {{"1", "C.ZIP", "1", "19950321", "C", "0"}});

        EXPECT_TRUE(updateDownloadCounts());
        EXPECT_EQ(counts(listing1), (Lines{"", "7", "", ""}));
        EXPECT_EQ(counts(listing2), (Lines{"1"}));
        EXPECT_EQ(readTable(logTable), Lines{});
        for (const char* leftover : {"CTL\\DLCOUNT.JNL", "DIRFILES\\1\\FILES001.$DL", "DIRFILES\\1\\FILES001.$$$"})
            EXPECT_FALSE(fileExists(leftover)) << leftover;
    }
}

// The pack moves the records that stay over the counted ones. It first
// writes what it moves where to CTL\DLCOUNT.PCK; a run that finds that
// image complete writes it again, one cut short was written before the
// log was touched. Either way each record stays once.
TEST_F(DownloadCountsTest, RunAfterADeadPackKeepsEveryRecordOnce) {
    // FILES001 is being edited, so its records stay in the log.
    writeTable("DIRFILES\\1\\FILES001.$$$", listingFields, {});
    DataBase workingCopy("DIRFILES\\1\\FILES001.$$$");
    workingCopy.open();
    ASSERT_EQ(workingCopy.lock(), LockResult::Locked);

    const Rows first = {{"FILES001.DBF", "A.ZIP"}}, second = {{"FILES001.DBF", "B.ZIP"}};
    const std::string moving = logRecord("FILES001.DBF", "A.ZIP") + logRecord("FILES001.DBF", "B.ZIP");
    struct DeadPack {
        const char* when;
        Rows log;
        std::string image;
    };
    const DeadPack cases[] = {
        {"while writing the image",
         {{"*", "FILES002.DBF", "C.ZIP"}, {"*", "FILES002.DBF", "C.ZIP"}, first[0], second[0]},
         "1 2 25\n" + moving.substr(0, 30)},
        {"half-way through the moves",
         {first[0], {"*", "FILES002.DBF", "C.ZIP"}, first[0], second[0]},
         "1 2 25\n" + moving + "end\n"},
        {"before the cut", {first[0], second[0], first[0], second[0]}, "1 2 25\n" + moving + "end\n"},
    };
    for (const DeadPack& dead : cases) {
        SCOPED_TRACE(dead.when);
        writeTable(logTable, logFields, dead.log);
        home.writeFile("CTL/DLCOUNT.PCK", dead.image);
        EXPECT_FALSE(updateDownloadCounts());
        EXPECT_EQ(readTable(logTable), (Lines{" |FILES001.DBF|A.ZIP", " |FILES001.DBF|B.ZIP"}));
        EXPECT_EQ(counts(listing2), (Lines{"0"}));
        EXPECT_FALSE(fileExists("CTL\\DLCOUNT.PCK"));
    }
    workingCopy.close();
}

// A listing whose header counts fewer records than the file holds would
// lose them when it is written anew: its records stay, told in one line.
TEST_F(DownloadCountsTest, ListingHoldingUncountedRecordsKeepsItsRecords) {
    writeTable(listing2, listingFields, {{"1", "D.ZIP", "1", "19950321", "D", "0"}, {"1", "C.ZIP", "1", "19950321", "C", "0"}});
    setRecordCount(hostPath(listing2), 1);
    const std::string before = home.readFile("DIRFILES/2/FILES002.DBF");
    writeTable(logTable, logFields, {{"FILES002.DBF", "C.ZIP"}});
    EXPECT_FALSE(updateDownloadCounts());
    EXPECT_EQ(home.readFile("DIRFILES/2/FILES002.DBF"), before);
    EXPECT_EQ(readTable(logTable), (Lines{" |FILES002.DBF|C.ZIP"}));
    EXPECT_EQ(output(), lines({"Opening: CTL\\DLCOUNT.DBF",
                               "Updating: DIRFILES\\2\\FILES002.DBF  File: C.ZIP",
                               "Kept for the next run: DIRFILES\\2\\FILES002.DBF counts 1 records in its header but "
                               "holds 2 (vrkdbf repair sets the count).",
                               "Purging: CTL\\DLCOUNT.DBF"}));
}

TEST_F(DownloadCountsTest, MissingLogOrField) {
    try {
        updateDownloadCounts();
        ADD_FAILURE() << "no failure";
    } catch (const TableError& e) {
        EXPECT_STREQ(e.what(), "CTL\\DLCOUNT.DBF cannot be opened.");
    }
    writeTable(logTable, "DFILE C 12", {{"FILES001.DBF"}});
    try {
        updateDownloadCounts();
        ADD_FAILURE() << "no failure";
    } catch (const TableError& e) {
        EXPECT_STREQ(e.what(), "DOSNAME: Invalid Field.");
    }
    EXPECT_EQ(readTable(logTable), (Lines{" |FILES001.DBF"}));
}

}  // namespace
