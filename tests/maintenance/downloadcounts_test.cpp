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

// An operator may take a directory while a run is under way: its later
// records stay in the log, since a count added to the listing now would be
// lost when the operator's working copy replaces it.
TEST_F(DownloadCountsTest, DirectoryTakenDuringTheRunKeepsItsLaterRecords) {
    writeTable(logTable, logFields, {{"FILES001.DBF", "A.ZIP"}, {"FILES001.DBF", "A.ZIP"}});
    const std::string workingCopyName = "DIRFILES\\1\\FILES001.$$$";
    DataBase workingCopy(workingCopyName);
    int updates = 0;
    console.screen.onText = [&](std::string_view text) {
        if (!text.starts_with("Updating: ") || ++updates != 2) return;
        ASSERT_EQ(copyFile(listing1, workingCopyName), 0);
        workingCopy.open();
        ASSERT_EQ(workingCopy.lock(), LockResult::Locked);
    };
    EXPECT_FALSE(updateDownloadCounts());
    console.screen.onText = nullptr;
    workingCopy.close();
    EXPECT_EQ(counts(listing1)[1], "6");
    EXPECT_EQ(readTable(logTable), (Lines{" |FILES001.DBF|A.ZIP"}));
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
