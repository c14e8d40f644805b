/*
 * Tests saving a directory listing through commitListing and cleanDirectory. Each test writes a
 * listing table with writeListing and opens its working copy by selecting the directory on the
 * fixture's catalog. It may mark records deleted, then commits and compares the saved table with
 * the expected rows, read back by the fixture and, in some tests, by outside DBF readers too.
 * Consoles with queued keys answer the delete-file and retry questions, and keep one screen per
 * key read so the dialogs' text and colours can be checked. CommitFailureTest makes the listing
 * immutable so the save fails, covering the retry prompt, recovery names and the lock held
 * meanwhile.
 */
#include "maintenance/commit.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "listingfixture.h"
#include "maintenance/checkfiles.h"
#include "wnbbase/fileops.h"

namespace {

class CommitTest : public ListingFixture {
protected:
    // Host path of directory 1's listing under the fixture's home, used for byte comparisons and
    // for the outside table readers.
    std::string hostListing() const { return (home / "DIRFILES/1/FILES001.DBF").string(); }
};

// Every kind of record, deleted or not; none of the files is on disk, so
// nothing is asked (a question would run out of keys).
TEST_F(CommitTest, PurgeDropsDeletedEntriesWithTheirLinesAndEveryNewFileEntry) {
    // The first field is the record type as the rows' texts name it (0 comment, 1 file entry, 2
    // continuation line, 4 new-file entry, -1 invisible entry); a leading "*" marks the record
    // deleted.
    writeListing(1, {{"2", "", "", "", "continuation at the top"},
                     {"*", "1", "DEL.ZIP", "1", "19950321", "deleted entry", "0"},
                     {"2", "", "", "", "its line 1"},
                     {"2", "", "", "", "its line 2"},
                     {"0", "", "", "", "comment"},
                     {"*", "0", "", "", "", "deleted comment"},
                     {"2", "", "", "", "line under the deleted comment"},
                     {"1", "KEEP.ZIP", "1", "19950321", "kept entry", "0"},
                     {"*", "2", "", "", "", "deleted line under a kept entry"},
                     {"2", "", "", "", "kept line"},
                     {"4", "NEW.ZIP", "1", "19950321", "new", "0"},
                     {"2", "", "", "", "line of the new entry"},
                     {"*", "4", "NEWDEL.ZIP", "1", "19950321", "deleted new", "0"},
                     {"*", "-1", "HID.ZIP", "1", "19950321", "deleted invisible", "0"},
                     {"2", "", "", "", "its line"},
                     {"-1", "VIS.ZIP", "1", "19950321", "invisible kept", "0"}});
    MemoryConsole console;
    catalog.selectDirectory("FILES", 1);
    // Committing closes the catalog, and the working copy no longer exists under its own name once
    // it has become the listing.
    EXPECT_TRUE(commitListing(catalog));
    EXPECT_FALSE(catalog.isOpen());
    EXPECT_FALSE(fileExists("DIRFILES\\1\\FILES001.$$$"));

    // Traced: DEL.ZIP goes with both its lines; the deleted comment goes but the line beneath it
    // stays; under KEEP.ZIP only the deleted line goes; NEW.ZIP goes with its line although it is
    // not deleted; NEWDEL.ZIP and HID.ZIP go with the line under HID.ZIP; a continuation line with
    // no entry above it stays.
    const Lines expected{" |2||||continuation at the top|",
                         " |0||||comment|",
                         " |2||||line under the deleted comment|",
                         " |1|KEEP.ZIP|1|19950321|kept entry|0",
                         " |2||||kept line|",
                         " |-1|VIS.ZIP|1|19950321|invisible kept|0"};
    EXPECT_EQ(listing(1), expected);
    // The same rows read back by an outside reader show that the saved file is a table other
    // programs can read.
    EXPECT_EQ(oracleTable("dbfread", hostListing()), expected);
}

TEST_F(CommitTest, DeleteFileQuestions) {
    // Each file named by an entry exists on disk except KEPT.ZIP's, so the kept entry can raise no
    // question.
    for (const char* name : {"A.ZIP", "B.ZIP", "RO.ZIP", "NEWDEL.ZIP", "NEWKEEP.ZIP"})
        makeFile(std::string("FILES/UP/") + name, 10, 1995, 3, 21);
    // A file without write permission cannot be deleted, whoever runs us.
    chmod("FILES/UP/RO.ZIP", 0444);
    // Three deleted file entries, one deleted new-file entry, one new-file entry left alone and
    // one kept entry.
    writeListing(1, {{"*", "1", "A.ZIP", "1", "19950321", "", "0"},
                     {"*", "1", "B.ZIP", "1", "19950321", "", "0"},
                     {"*", "1", "RO.ZIP", "1", "19950321", "", "0"},
                     {"*", "4", "NEWDEL.ZIP", "1", "19950321", "", "0"},
                     {"4", "NEWKEEP.ZIP", "1", "19950321", "", "0"},
                     {"1", "KEPT.ZIP", "1", "19950321", "", "0"}});
    CapturingConsole console;
    // A: yes; B: no; RO.ZIP: yes, cannot, not anyway (asked again), yes,
    // cannot, anyway; NEWDEL.ZIP: yes.
    console.keyboard.push({'y', 'N', 'Y', 'n', 'y', 'y', 'y'});
    catalog.selectDirectory("FILES", 1);
    EXPECT_TRUE(commitListing(catalog));
    // No key is left over, so exactly the seven answers were asked for: none skipped, none extra.
    EXPECT_EQ(console.keyboard.pending(), 0u);

    // B.ZIP's entry goes although its file stays (the answer was no), and RO.ZIP's goes under the
    // "anyway" answer.
    EXPECT_EQ(listing(1), (Lines{" |1|KEPT.ZIP|1|19950321||0"}));
    EXPECT_FALSE(fileExists("C:\\FILES\\UP\\A.ZIP"));
    EXPECT_TRUE(fileExists("C:\\FILES\\UP\\B.ZIP"));
    EXPECT_TRUE(fileExists("C:\\FILES\\UP\\RO.ZIP"));
    EXPECT_FALSE(fileExists("C:\\FILES\\UP\\NEWDEL.ZIP"));
    EXPECT_TRUE(fileExists("C:\\FILES\\UP\\NEWKEEP.ZIP")) << "a new-file entry that was not deleted asks nothing";

    const auto& seen = console.keyboard.seen;
    ASSERT_EQ(seen.size(), 7u);
    // The screen as it stood when the first key was read, columns 20-59 of rows 8-9; column 22 is
    // the Y inside <Y>, shown yellow on red, and the next column is white on red.
    EXPECT_EQ(seen[0].render(20, 8, 59, 9), (std::vector<std::string>{" Delete File: A.ZIP                     ",
                                                                      " <Y>es  <N>o:                           "}));
    EXPECT_EQ(seen[0].attrAt(22, 9), makeAttr(yellow, red));
    EXPECT_EQ(seen[0].attrAt(23, 9), makeAttr(white, red));
    // seen[3] is the fourth key, the 'n' to "Remove entry anyway" after the first Y for RO.ZIP
    // failed; the typed Y stays on the answer line.
    EXPECT_EQ(seen[3].render(20, 8, 59, 11), (std::vector<std::string>{" Delete File: RO.ZIP                    ",
                                                                       " <Y>es  <N>o: Y                         ",
                                                                       "Unable to delete file.                  ",
                                                                       "Remove entry anyway (Y/N)?              "}));
    // Asked again, the answer field is empty and the failure lines are cleared, so row 10 is all
    // blanks.
    EXPECT_EQ(seen[4].render(20, 8, 59, 10), (std::vector<std::string>{" Delete File: RO.ZIP                    ",
                                                                       " <Y>es  <N>o:                           ",
                                                                       "                                        "}));
}

TEST_F(CommitTest, ListingIsReplacedUnderItsOwnName) {
    writeListing(1, {{"1", "A.ZIP", "1", "19950321", "", "0"}, {"1", "B.ZIP", "1", "19950321", "", "0"}});
    // With the listing under a lower-case name, the save must replace that file rather than create
    // a second one beside it.
    std::filesystem::rename("DIRFILES/1/FILES001.DBF", "DIRFILES/1/files001.dbf");
    MemoryConsole console;
    catalog.selectDirectory("FILES", 1);
    // Deletes B.ZIP, the second record, so the save has a change to write.
    catalog.go(2);
    catalog.deleteRecord();
    EXPECT_TRUE(commitListing(catalog));

    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("DIRFILES/1")) names.push_back(entry.path().filename());
    // Only files001.dbf remains: no upper-case copy and no leftover working copy.
    EXPECT_EQ(names, std::vector<std::string>{"files001.dbf"});
    const Lines expected{" |1|A.ZIP|1|19950321||0"};
    EXPECT_EQ(listing(1), expected);
    EXPECT_EQ(oracleTable("dbfread", (home / "DIRFILES/1/files001.dbf").string()), expected);
    EXPECT_EQ(oracleTable("dbf", (home / "DIRFILES/1/files001.dbf").string()), expected);
}

// The save renames the working copy, the file its lock is on, to the
// listing: the next job takes the directory at once with a fresh working
// copy, and the first job letting go afterwards leaves that copy and its
// lock alone. (Before, a copy renamed over a held working copy left two
// jobs each holding "the" directory.)
TEST_F(CommitTest, SavedDirectoryPassesToTheNextJobUntouched) {
    writeListing(1, {{"1", "A.ZIP", "1", "19950321", "", "0"}});
    MemoryConsole console;
    catalog.selectDirectory("FILES", 1);
    EXPECT_TRUE(commitListing(catalog));

    // A second job selects the directory while the first catalog object still exists, and gets a
    // working copy of its own.
    Catalog next;
    next.selectDirectory("FILES", 1);
    ASSERT_TRUE(next.isOpen());
    // Letting go of the first job afterwards must not remove the second job's working copy or
    // release its lock; the lock probe and the inUse result for a third job check both.
    catalog.discardWorkingCopy();
    EXPECT_TRUE(fileExists("DIRFILES\\1\\FILES001.$$$"));
    EXPECT_EQ(probeLock("DIRFILES\\1\\FILES001.$$$"), LockResult::HeldByOther);
    Catalog third;
    third.selectDirectory("FILES", 1);
    EXPECT_EQ(third.selection(), Catalog::Selection::inUse);
    // Releases the second job's copy so the test leaves the directory free.
    next.discardWorkingCopy();
}

// The save never offers to delete a file that an entry it keeps still
// names, nor one the check has just reported not found: a question here
// would run out of keys, and an operator answering Y would lose a listed
// file.
TEST_F(CommitTest, NoDeleteIsOfferedForAFileThatIsStillListedOrWasNotFound) {
    for (const char* name : {"ONE.BIN", "NOEXT", "README", "GONE.ZIP"}) makeFile(std::string("FILES/UP/") + name, 10, 1995, 3, 21);
    // ONE.BIN is named twice; NOEXT appears with and without its trailing dot, README only
    // without; gone.zip is the one deleted entry.
    writeListing(1, {{"1", "ONE.BIN", "1", "19950321", "listed", "0"},
                     {"1", "ONE.BIN", "1", "19950321", "listed twice", "0"},
                     {"1", "NOEXT", "1", "19950321", "without its dot", "0"},
                     {"1", "NOEXT.", "1", "19950321", "with its dot", "0"},
                     {"1", "README", "1", "19950321", "without its dot, alone", "0"},
                     {"*", "1", "gone.zip", "1", "19950321", "deleted, and named by no other entry", "0"}});
    CapturingConsole console;
    // A single 'n' answers the only question the save may ask.
    console.keyboard.push('n');
    catalog.selectDirectory("FILES", 1);
    ASSERT_EQ(checkFiles(catalog, true), CheckResult::checked);
    EXPECT_TRUE(commitListing(catalog));

    // Only the first ONE.BIN entry and NOEXT. with its dot remain after the check and the save;
    // the files of the three dropped entries stay on disk.
    EXPECT_EQ(listing(1), (Lines{" |1|ONE.BIN|1|19950321|listed|0", " |1|NOEXT.|1|19950321|with its dot|0"}));
    ASSERT_EQ(console.keyboard.seen.size(), 1u) << "only the file of the deleted entry is offered";
    // The question shows the name as the entry spells it, gone.zip, although the file on disk is
    // GONE.ZIP.
    EXPECT_EQ(console.keyboard.seen[0].render(20, 8, 59, 8)[0], " Delete File: gone.zip                  ");
    for (const char* name : {"ONE.BIN", "NOEXT", "README", "GONE.ZIP"})
        EXPECT_TRUE(fileExists(std::string("C:\\FILES\\UP\\") + name)) << name;
}

// The listing is made immutable, so that the working copy cannot take its
// place; only root can do so.
class CommitFailureTest : public CommitTest {
protected:
    void SetUp() override {
        CommitTest::SetUp();
        // KEEP.ZIP exists and GONE.ZIP does not, so a check of this listing has a change to save.
        makeFile("FILES/UP/KEEP.ZIP", 1024, 1995, 3, 21);
        writeListing(1, {{"1", "KEEP.ZIP", "1", "19950321", "", "0"}, {"1", "GONE.ZIP", "1", "19950321", "", "0"}});
        // Bytes of the listing before anything runs, to prove a failed save leaves it untouched.
        listingBytes_ = fileBytes(hostListing());
        immutable_.emplace(hostListing());
        // With the listing immutable, every save in these tests fails until the flag is released.
        if (!immutable_->made()) GTEST_SKIP() << "cannot make an immutable file here";
    }
    void TearDown() override {
        // The immutable file is let go before the base teardown runs, so the listing can be
        // removed afterwards.
        immutable_.reset();
        CommitTest::TearDown();
    }

    std::string listingBytes_;
    std::optional<ImmutableFile> immutable_;
};

TEST_F(CommitFailureTest, BatchRunGivesUpAndKeepsTheChangesUnderARecoveryName) {
    // RCV is taken, so the changes must go to RC1, the next recovery name.
    home.writeFile("DIRFILES/1/FILES001.RCV", "an earlier recovery");
    BatchConsole console;
    // The batch console answers each prompt with ESC, as the story below shows, so the retry is
    // abandoned and cleanDirectory reports failure.
    EXPECT_FALSE(cleanDirectory(catalog, "FILES", 1));

    EXPECT_FALSE(catalog.isOpen());
    EXPECT_EQ(fileBytes(hostListing()), listingBytes_);
    EXPECT_EQ(home.readFile("DIRFILES/1/FILES001.RCV"), "an earlier recovery");
    // The working copy has been moved to the recovery name, not left behind.
    EXPECT_FALSE(fileExists("DIRFILES\\1\\FILES001.$$$"));
    EXPECT_EQ(readTable("DIRFILES\\1\\FILES001.RC1"), (Lines{" |1|KEEP.ZIP|1|19950321||0"}));

    const std::string& output = console.output();
    const std::string story =
        " GONE.ZIP not found.\n"
        " Unable to close DIRFILES\\1\\FILES001.DBF\n"
        " Operation not permitted\n"
        " Press any key to retry.  <ESC> to abort.<ESC>\n"
        " Changes kept in DIRFILES\\1\\FILES001.RC1\n"
        " Press any key...<ESC>";
    // Checked first so that taking the tail of a shorter output cannot throw.
    ASSERT_GE(output.size(), story.size());
    EXPECT_EQ(output.substr(output.size() - story.size()), story) << output;

    // Selecting and leaving the directory again leaves the recovery alone.
    catalog.selectDirectory("FILES", 1);
    catalog.discardWorkingCopy();
    EXPECT_TRUE(fileExists("DIRFILES\\1\\FILES001.RC1"));
}

TEST_F(CommitFailureTest, WithoutAFreeRecoveryNameTheOperatorIsToldToCopyTheChangesAway) {
    // All ten recovery names are taken, so the changes can only stay in the working copy.
    for (const char* extension : {"RCV", "RC1", "RC2", "RC3", "RC4", "RC5", "RC6", "RC7", "RC8", "RC9"})
        home.writeFile(std::string("DIRFILES/1/FILES001.") + extension, "an earlier recovery");
    BatchConsole console;
    EXPECT_FALSE(cleanDirectory(catalog, "FILES", 1));
    EXPECT_EQ(readTable("DIRFILES\\1\\FILES001.$$$"), (Lines{" |1|KEEP.ZIP|1|19950321||0"}));
    EXPECT_NE(console.output().find(" Changes kept in DIRFILES\\1\\FILES001.$$$\n"
                                    " Copy it away: selecting the directory again replaces it.\n"),
              std::string::npos)
        << console.output();
}

TEST_F(CommitFailureTest, RetryAfterTheCauseIsGone) {
    CapturingConsole console;
    // The flag is lifted just before the Enter key is read, so the retry that key starts succeeds.
    console.keyboard.beforeEachKey = [&] { immutable_->release(); };
    console.keyboard.push(Key::enter);
    catalog.selectDirectory("FILES", 1);
    catalog.go(2);
    catalog.deleteRecord();
    EXPECT_TRUE(commitListing(catalog));

    ASSERT_EQ(console.keyboard.seen.size(), 1u);
    const MemoryScreen& asked = console.keyboard.seen[0];
    // The message box spans columns 10-69, 60 columns: the first line is 40 characters plus 20
    // blanks, the second 24 plus 36, the third 41 plus 19.
    EXPECT_EQ(asked.render(10, 10, 69, 12),
              (std::vector<std::string>{" Unable to close DIRFILES\\1\\FILES001.DBF" + std::string(20, ' '),
                                        " Operation not permitted" + std::string(36, ' '),
                                        " Press any key to retry.  <ESC> to abort." + std::string(19, ' ')}));
    EXPECT_EQ(asked.attrAt(10, 10), makeAttr(white, red));
    // The double-line corner is three bytes in UTF-8; it stands two rows above the message and one
    // column left of it.
    EXPECT_EQ(asked.rowText(8).substr(9, 3), "╔");
    // The retried save wrote the change: GONE.ZIP, record 2, is gone.
    EXPECT_EQ(listing(1), (Lines{" |1|KEEP.ZIP|1|19950321||0"}));
    EXPECT_FALSE(fileExists("DIRFILES\\1\\FILES001.$$$"));
}

// The changes are only in the working copy while the operator decides:
// a second operator who picks the directory then is kept off, and cannot
// put a fresh copy of the old listing in their place.
TEST_F(CommitFailureTest, DirectoryStaysHeldWhileTheRetryWaits) {
    CapturingConsole console;
    bool keptOff = false;
    // Runs while the first job waits at the retry prompt: a second job tries the directory, lets
    // its attempt go, then the flag is lifted so the retry succeeds.
    console.keyboard.beforeEachKey = [&] {
        Catalog second;
        second.selectDirectory("FILES", 1);
        keptOff = !second.isOpen();
        second.discardWorkingCopy();
        immutable_->release();
    };
    console.keyboard.push(Key::enter);
    catalog.selectDirectory("FILES", 1);
    catalog.go(2);
    catalog.deleteRecord();
    EXPECT_TRUE(commitListing(catalog));
    EXPECT_TRUE(keptOff);
    // The first job's change survived the second job's attempt.
    EXPECT_EQ(listing(1), (Lines{" |1|KEEP.ZIP|1|19950321||0"}));
}

}  // namespace
