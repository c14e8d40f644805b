/*
 * Tests the check that compares a directory's listing with the files in its folder, and the clean
 * that runs that check in batch and saves the result. writeCases builds one folder and listing
 * covering duplicates, case, trailing dots, -1 entries, continuation rows and an entry with no
 * file. casesChecked is the working copy one check must leave, with "*" on the entries it deleted.
 * Interactive checks take their answers from queued keys and compare the captured screens; batch
 * checks ask nothing, write DIRCLEAN.LOG and print the same lines. Further tests cover the save's
 * offer to delete files, failures, listings in use or read-only, unreadable folders, leftover
 * working copies and names beyond ASCII.
 */
#include "maintenance/checkfiles.h"

#include <gtest/gtest.h>

#include "listingfixture.h"
#include "maintenance/batchdriver.h"
#include "maintenance/commit.h"
#include "support/unprivileged.h"
#include "wnbbase/fileops.h"

namespace {

class CheckFilesTest : public ListingFixture {
protected:
    // Directory 1 holds the cases of one check; directory 2 one missing
    // file; directory 3 is on the unmapped drive D.
    void writeCases() {
        // makeFile takes a size in bytes and a date. Sizes are listed in units of 1024 rounded up,
        // so 2048 bytes list as 2, and 100 or 10 bytes list as 1.
        makeFile("FILES/UP/A.ZIP", 2048, 1995, 3, 21);
        makeFile("FILES/UP/README.TXT", 100, 1995, 3, 21);
        makeFile("FILES/UP/NOEXT", 10, 1995, 3, 21);
        makeFile("FILES/UP/NOEXT2", 10, 1995, 3, 21);
        // 12000000 bytes make 11718.75 units, which the log reports as 11719, while casesChecked
        // expects 9999 in the entry.
        makeFile("FILES/UP/HIDDEN.ZIP", 12000000, 2005, 6, 1);
        // extra.zip has no entry; a batch check leaves it out, and an interactive one adds it.
        makeFile("FILES/UP/extra.zip", 1, 2005, 1, 2);
        // Rows hold type, name, size, date, description and a last field. The -1 entries are
        // checked like the others, type 2 rows continue the description above them, and the type 4
        // entry NEW.ZIP has no file in the folder.
        writeListing(1, {{"0", "", "", "", "Header"},
                         {"1", "A.ZIP", "2", "19950321", "Archive", "3"},
                         {"2", "", "", "", "its second line"},
                         {"1", "A.ZIP", "2", "19950321", "Listed twice", "0"},
                         {"1", "readme.txt", "1", "19950321", "Other case", "0"},
                         {"1", "NOEXT", "1", "19950321", "Without the dot", "0"},
                         {"1", "NOEXT2.", "1", "19950321", "With the dot", "0"},
                         {"-1", "HIDDEN.ZIP", "5", "20040601", "Invisible", "0"},
                         {"-1", "GONE.ZIP", "1", "19950321", "Invisible, gone", "0"},
                         {"2", "", "", "", "gone's second line"},
                         {"4", "NEW.ZIP", "1", "19950321", "", "0"}});
        writeListing(2, {{"1", "LOST.ZIP", "1", "19950321", "Lost", "0"}});
    }

    static const Lines& casesChecked() {
        // The second A.ZIP entry gets "*" because the first entry already claims the file.
        // readme.txt matches README.TXT regardless of case, and NOEXT2. matches the file NOEXT2,
        // while NOEXT without its dot matches nothing. GONE.ZIP has no file, HIDDEN.ZIP takes 9999
        // and the file's date 20050601, and continuation rows and NEW.ZIP stay unmarked.
        static const Lines lines{" |0||||Header|",
                                 " |1|A.ZIP|2|19950321|Archive|3",
                                 " |2||||its second line|",
                                 "*|1|A.ZIP|2|19950321|Listed twice|0",
                                 " |1|readme.txt|1|19950321|Other case|0",
                                 "*|1|NOEXT|1|19950321|Without the dot|0",
                                 " |1|NOEXT2.|1|19950321|With the dot|0",
                                 " |-1|HIDDEN.ZIP|9999|20050601|Invisible|0",
                                 "*|-1|GONE.ZIP|1|19950321|Invisible, gone|0",
                                 " |2||||gone's second line|",
                                 " |4|NEW.ZIP|1|19950321||0"};
        return lines;
    }

    // The batch clean of every directory of FILES.
    bool cleanArea() {
        // runOnDirectories calls the per-directory clean for each directory counted. The clean
        // test below expects its result to be false when any directory's clean is not complete.
        return runOnDirectories(
            0, [&] { return catalog.directoryCount("FILES"); },
            [&](long number) { return cleanDirectory(catalog, "FILES", number).complete(); });
    }

    // The working copy as it stands.
    Lines workingCopy() {
        // Flushing first makes the file on disk hold every change the check made in memory.
        catalog.flushToDisk();
        return readTable(catalog.fileName());
    }

    // Each block opens with two CR LF pairs, so a blank line separates runs in the log. Reports
    // come in listing order, and dates show as MM/DD/YY, so 20040601 appears as 06/01/04.
    static const std::string& casesLogBlock() {
        static const std::string block =
            "\r\n\r\nAUTO-CLEANING: <stamp>\r\n"
            "Directory: FILES - FILES001.$$$ - Uploads\r\n"
            "Disk: MAIN\r\n"
            " Scanning directory...\r\n"
            " A.ZIP not found.\r\n"
            " NOEXT not found.\r\n"
            " HIDDEN.ZIP:  Listed Size: 5\r\n"
            "              Actual Size: 11719\r\n"
            " HIDDEN.ZIP:  Listed Date: 06/01/04\r\n"
            "              Actual Date: 06/01/05\r\n"
            " GONE.ZIP not found.";
        return block;
    }
};

TEST_F(CheckFilesTest, BatchCheckMarksMissingEntriesAndCorrectsAtOnce) {
    writeCases();
    MemoryConsole console;
    catalog.selectDirectory("FILES", 1);
    // true selects batch mode: no key is queued and none is read.
    EXPECT_EQ(checkFiles(catalog, true), CheckResult::checked);
    EXPECT_EQ(workingCopy(), casesChecked()) << "no question, no new-file entry, no pause";
    // The check writes only the working copy; the listing file keeps its old HIDDEN.ZIP row until
    // a commit.
    EXPECT_EQ(listing(1)[7], " |-1|HIDDEN.ZIP|5|20040601|Invisible|0") << "the listing waits for the commit";
    EXPECT_EQ(withoutTimeStamps(home.readFile("DIRCLEAN.LOG")), casesLogBlock());
}

TEST_F(CheckFilesTest, CleanOfEveryDirectoryLogsSavesAndGoesOnPastAnUnreadableFolder) {
    writeCases();
    // Directory 3's folder is on drive D, which has no dosdevices entry, so its listing's bytes
    // are kept to show that the failed clean leaves them alone.
    const std::string discListing = fileBytes("DIRFILES/3/FILES003.DBF");
    BatchConsole console;
    EXPECT_FALSE(cleanArea()) << "directory 3 could not be checked";

    // The save drops the rows marked deleted, together with their continuation rows, and the type
    // 4 NEW.ZIP entry, leaving six records; an independent DBF reader counts the same six.
    EXPECT_EQ(listing(1), (Lines{" |0||||Header|",
                                 " |1|A.ZIP|2|19950321|Archive|3",
                                 " |2||||its second line|",
                                 " |1|readme.txt|1|19950321|Other case|0",
                                 " |1|NOEXT2.|1|19950321|With the dot|0",
                                 " |-1|HIDDEN.ZIP|9999|20050601|Invisible|0"}));
    EXPECT_EQ(oracleTable("dbfread", (home / "DIRFILES/1/FILES001.DBF").string()).size(), 6u);
    // LOST.ZIP was directory 2's only entry and has no file, so its listing ends up empty.
    EXPECT_EQ(listing(2), Lines{});
    EXPECT_EQ(fileBytes("DIRFILES/3/FILES003.DBF"), discListing) << "left exactly as it was";
    // No working copy remains after the run, whether its directory was saved or left unchanged.
    for (int n = 1; n <= 3; ++n) EXPECT_FALSE(fileExists("DIRFILES\\" + std::to_string(n) + "\\FILES00" + std::to_string(n) + ".$$$"));

    const std::string log = home.readFile("DIRCLEAN.LOG");
    const std::string expected = casesLogBlock() +
                                 "\r\n\r\nAUTO-CLEANING: <stamp>\r\n"
                                 "Directory: FILES - FILES002.$$$ - Games\r\n"
                                 "Disk: MAIN\r\n"
                                 " Scanning directory...\r\n"
                                 " LOST.ZIP not found."
                                 "\r\n\r\nAUTO-CLEANING: <stamp>\r\n"
                                 "Directory: FILES - FILES003.$$$ - Disc\r\n"
                                 "Disk: CD1\r\n"
                                 " Scanning directory...\r\n"
                                 " Directory D:\\CD\\ cannot be read: drive D: has no dosdevices entry (" +
                                 std::filesystem::current_path().string() + "/dosdevices/d: is missing)\r\n"
                                 " Listing left unchanged.";
    EXPECT_EQ(withoutTimeStamps(log), expected);

    // Standard output shows the same lines. The save offers to delete no
    // file: A.ZIP is still listed by the entry it keeps, and NOEXT is no
    // file of the entry NOEXT, which the check reported not found.
    const std::string lines = std::regex_replace(expected, std::regex("\r\n"), "\n");
    EXPECT_EQ(withoutTimeStamps(console.output()), lines);
    EXPECT_TRUE(fileExists("C:\\FILES\\UP\\NOEXT"));

    // The next run adds its blocks after the last line.
    cleanDirectory(catalog, "FILES", 2);
    EXPECT_EQ(withoutTimeStamps(home.readFile("DIRCLEAN.LOG")),
              expected +
                  "\r\n\r\nAUTO-CLEANING: <stamp>\r\nDirectory: FILES - FILES002.$$$ - Games\r\nDisk: MAIN\r\n"
                  " Scanning directory...");
}

// The save of a clean offers the files that the check left unlisted. An
// entry that was deleted before the check still matches its file there
// (and is checked), so the save, which drops the entry, must offer that
// file: the folder is looked at again for it, not taken from the check.
TEST_F(CheckFilesTest, CleanOffersTheFileOfAnEntryDeletedBeforeTheCheck) {
    // All three files exist in the folder. The listing's first row is already deleted (leading
    // "*") and names old.zip in lower case, and TWICE.ZIP is listed under two spellings.
    for (const char* name : {"OLD.ZIP", "KEEP.ZIP", "TWICE.ZIP"}) makeFile(std::string("FILES/UP/") + name, 10, 1995, 3, 21);
    writeListing(1, {{"*", "1", "old.zip", "1", "19950321", "deleted before the check", "0"},
                     {"1", "KEEP.ZIP", "1", "19950321", "kept", "0"},
                     {"1", "TWICE.ZIP", "1", "19950321", "listed", "0"},
                     {"1", "twice.zip", "1", "19950321", "listed twice", "0"},
                     {"1", "GONE.ZIP", "1", "19950321", "not found", "0"}});
    // The first pass keeps the entry deleted beforehand; the second pass rewrites the listing
    // without it. A fresh console in each pass discards a queued n that was never read.
    for (const bool deletedBefore : {true, false}) {
        SCOPED_TRACE(deletedBefore ? "an entry deleted before" : "none deleted before");
        if (!deletedBefore) writeListing(1, {{"1", "KEEP.ZIP", "1", "19950321", "kept", "0"},
                                             {"1", "GONE.ZIP", "1", "19950321", "not found", "0"}});
        CapturingConsole console;
        console.keyboard.push('n');
        EXPECT_EQ(cleanDirectory(catalog, "FILES", 1).result, DirectoryResult::done);
        // TWICE.ZIP keeps its first entry, while the lower-case duplicate, GONE.ZIP and the
        // deleted old.zip entry are dropped.
        EXPECT_EQ(listing(1), (deletedBefore ? Lines{" |1|KEEP.ZIP|1|19950321|kept|0", " |1|TWICE.ZIP|1|19950321|listed|0"}
                                             : Lines{" |1|KEEP.ZIP|1|19950321|kept|0"}));
        const std::size_t questions = deletedBefore ? 1 : 0;
        // The one question offers the file under its entry's spelling old.zip, and the queued n
        // keeps it. With nothing deleted beforehand, no question comes, although no entry lists
        // OLD.ZIP or TWICE.ZIP.
        ASSERT_EQ(console.keyboard.seen.size(), questions) << "only the file of the entry deleted before is offered";
        if (deletedBefore) {
            EXPECT_EQ(console.keyboard.seen[0].render(20, 8, 59, 8)[0], " Delete File: old.zip                   ");
        }
        for (const char* name : {"OLD.ZIP", "KEEP.ZIP", "TWICE.ZIP"})
            EXPECT_TRUE(fileExists(std::string("C:\\FILES\\UP\\") + name)) << name;
        console.keyboard.seen.clear();
    }
}

TEST_F(CheckFilesTest, InteractiveCheckAppendsNewFileEntries) {
    writeCases();
    makeFile("FILES/UP/longfilename.tar.gz", 1, 2005, 1, 2);
    CapturingConsole console;
    // The two Yes answers correct HIDDEN.ZIP's size and date, and the blank ends the single pause
    // that carries the reports.
    console.keyboard.push({'y', 'y', ' '});
    catalog.selectDirectory("FILES", 1);
    EXPECT_EQ(checkFiles(catalog, false), CheckResult::checked);

    // Files that no entry claimed, in folder order: NOEXT was listed without
    // its dot, so it is new as well. A name that does not fit DOSNAME is
    // reported instead.
    Lines expected = casesChecked();
    // New entries get type 4, the name in upper case, an empty description and the file's size and
    // date, and they follow the existing rows; NOEXT comes before EXTRA.ZIP.
    expected.push_back(" |4|NOEXT|1|19950321||0");
    expected.push_back(" |4|EXTRA.ZIP|1|20050102||0");
    EXPECT_EQ(workingCopy(), expected);
    ASSERT_EQ(console.keyboard.seen.size(), 3u);
    const std::string paused = console.keyboard.seen[2].picture();
    // The long name is reported on the pause screen and gets no entry.
    EXPECT_NE(paused.find("longfilename.tar.gz: name too long"), std::string::npos) << paused;
    EXPECT_NE(paused.find(" Press any key..."), std::string::npos) << paused;
    EXPECT_FALSE(fileExists("DIRCLEAN.LOG")) << "only a batch check logs";
}

TEST_F(CheckFilesTest, QuestionsAndTheScopeOfAlways) {
    makeFile("FILES/UP/A.ZIP", 2048, 1995, 3, 21);
    makeFile("FILES/UP/B.ZIP", 1024, 2005, 3, 21);
    makeFile("FILES/UP/C.ZIP", 3000, 2006, 1, 1);
    writeListing(1, {{"1", "A.ZIP", "1", "19950321", "", "0"},
                     {"1", "B.ZIP", "1", "20050320", "", "0"},
                     {"1", "C.ZIP", "1", "19950101", "", "0"}});
    CapturingConsole console;
    catalog.selectDirectory("FILES", 1);

    // N for A's size, Always for B's date: C's size and date are corrected
    // without a question.
    console.keyboard.push({'n', 'a'});
    checkFiles(catalog, false);
    EXPECT_EQ(workingCopy(), (Lines{" |1|A.ZIP|1|19950321||0", " |1|B.ZIP|1|20050321||0", " |1|C.ZIP|3|20060101||0"}));
    ASSERT_EQ(console.keyboard.seen.size(), 2u);
    const MemoryScreen& first = console.keyboard.seen[0];
    EXPECT_EQ(first.render(20, 8, 59, 8)[0], " A.ZIP:  Listed Size: 1                 ");
    EXPECT_EQ(first.render(20, 9, 59, 9)[0], "         Actual Size: 2                 ");
    EXPECT_EQ(first.render(20, 10, 59, 10)[0], " Update Listing?  <Y>es <N>o <A>lways   ");
    // Columns 20 to 37 hold " Update Listing?  ", so column 38 is the "<" and column 39 the Y;
    // only the letter takes the hot color.
    EXPECT_EQ(first.attrAt(39, 10), makeAttr(yellow, blue)) << "the hot letter Y";
    EXPECT_EQ(first.attrAt(38, 10), makeAttr(white, blue));
    EXPECT_EQ(console.keyboard.seen[1].render(20, 8, 59, 8)[0], " B.ZIP:  Listed Date: 03/20/05          ");

    // The next check asks again; Yes corrects.
    console.keyboard.push({'y'});
    checkFiles(catalog, false);
    EXPECT_EQ(workingCopy()[0], " |1|A.ZIP|2|19950321||0");
    EXPECT_EQ(console.keyboard.seen.size(), 3u);

    // Always given for a size silences the date questions that follow.
    setDate("FILES/UP/A.ZIP", 1996, 1, 1);
    std::filesystem::resize_file("FILES/UP/B.ZIP", 5000);
    setDate("FILES/UP/B.ZIP", 1996, 1, 1);
    console.keyboard.push({'A'});
    checkFiles(catalog, false);
    EXPECT_EQ(workingCopy(), (Lines{" |1|A.ZIP|2|19960101||0", " |1|B.ZIP|5|19960101||0", " |1|C.ZIP|3|20060101||0"}));
    EXPECT_EQ(console.keyboard.seen.size(), 4u);
    EXPECT_EQ(console.keyboard.pending(), 0u);
}

TEST_F(CheckFilesTest, MissingFilesArePausedForUnlessAlwaysWasAnswered) {
    makeFile("FILES/UP/A.ZIP", 2048, 1995, 3, 21);
    writeListing(1, {{"1", "A.ZIP", "1", "19950321", "", "0"}, {"1", "GONE.ZIP", "1", "19950321", "", "0"}});
    CapturingConsole console;
    catalog.selectDirectory("FILES", 1);
    // n answers A.ZIP's size question, and Esc dismisses the pause that reports GONE.ZIP not
    // found.
    console.keyboard.push({'n', Key::esc});
    checkFiles(catalog, false);
    ASSERT_EQ(console.keyboard.seen.size(), 2u);
    EXPECT_NE(console.keyboard.seen[1].picture().find("GONE.ZIP not found."), std::string::npos);
    EXPECT_NE(console.keyboard.seen[1].picture().find(" Press any key..."), std::string::npos);

    // Selecting the directory again starts a new check. With Always given at the first question no
    // pause follows, so only one more screen is captured.
    catalog.selectDirectory("FILES", 1);
    console.keyboard.push({'a'});
    checkFiles(catalog, false);   // a further key read would end the test
    EXPECT_EQ(console.keyboard.seen.size(), 3u);
}

TEST_F(CheckFilesTest, UnreadableFolderChangesNothingInteractively) {
    writeListing(1, {{"1", "A.ZIP", "1", "19950321", "", "0"}});
    // remove deletes the UP folder, which is empty here, so the listed folder no longer exists.
    std::filesystem::remove("FILES/UP");
    CapturingConsole console;
    console.keyboard.push(' ');
    catalog.selectDirectory("FILES", 1);
    // The working copy keeps A.ZIP as listed, and the single screen carries the system's error
    // text.
    EXPECT_EQ(checkFiles(catalog, false), CheckResult::folderUnreadable);
    EXPECT_EQ(workingCopy(), (Lines{" |1|A.ZIP|1|19950321||0"}));
    ASSERT_EQ(console.keyboard.seen.size(), 1u);
    const std::string shown = console.keyboard.seen[0].picture();
    EXPECT_NE(shown.find(" Directory C:\\FILES\\UP\\ cannot be read:"), std::string::npos) << shown;
    EXPECT_NE(shown.find("No such file or directory"), std::string::npos) << shown;
    EXPECT_NE(shown.find(" Listing left unchanged."), std::string::npos) << shown;
}

TEST_F(CheckFilesTest, FailureEndsTheRunAndThrowsTheWorkingCopyAway) {
    makeFile("FILES/UP/A.ZIP", 1024, 1995, 3, 21);
    writeListing(1, {{"1", "A.ZIP", "1", "19950321", "", "0"}, {"1", "GONE.ZIP", "1", "19950321", "", "0"}});
    // Directory 2's listing is replaced by a table that has only ENTRYTYPE and SIZE fields, so
    // reading its DOSNAME field throws MessageError.
    writeTable(listingPath(2), "ENTRYTYPE N 2; SIZE N 4", {{"1", "1"}});
    const std::string third = fileBytes("DIRFILES/3/FILES003.DBF");
    MemoryConsole console;
    try {
        cleanArea();
        ADD_FAILURE() << "no failure";
    } catch (const MessageError& e) {
        EXPECT_EQ(e.text(), "DOSNAME: Invalid Field.");
    }
    // After the throw the catalog is closed and directory 2 has no working copy. Directory 1 was
    // already saved, with GONE.ZIP dropped, and directory 3 is never reached.
    EXPECT_FALSE(catalog.isOpen());
    EXPECT_FALSE(fileExists("DIRFILES\\2\\FILES002.$$$"));
    EXPECT_EQ(listing(1), (Lines{" |1|A.ZIP|1|19950321||0"})) << "directories before it are saved";
    EXPECT_EQ(fileBytes("DIRFILES/3/FILES003.DBF"), third) << "later ones are not touched";

    // Only directories 1 to 3 exist, so number 4 throws.
    EXPECT_THROW(cleanDirectory(catalog, "FILES", 4), MessageError) << "Invalid directory number.";
}

TEST_F(CheckFilesTest, ListingInUseIsPassedOver) {
    writeListing(1, {{"1", "GONE.ZIP", "1", "19950321", "", "0"}});
    // A second Catalog holding directory 1 open puts the listing in use during the clean.
    Catalog other;
    other.selectDirectory("FILES", 1);
    ASSERT_TRUE(other.isOpen());
    BatchConsole console;
    // The clean returns false without taking the other catalog's working copy and without touching
    // the listing.
    EXPECT_FALSE(cleanDirectory(catalog, "FILES", 1));
    EXPECT_TRUE(other.isOpen());
    EXPECT_EQ(other.recCount(), 1);
    EXPECT_EQ(listing(1), (Lines{" |1|GONE.ZIP|1|19950321||0"}));
    EXPECT_NE(console.output().find(" DIRFILES\\1\\FILES001.DBF is in use by another operator.\n"
                                         " Listing left unchanged."),
              std::string::npos)
        << console.output();
    // Releases the other catalog's working copy so that nothing of it is left behind.
    other.discardWorkingCopy();
}

// ---- faults of the batch jobs ----

// A read-only listing is refused up front with one line, and the directory
// is not blocked afterwards: the working copy, always the program's own
// writable file, never takes the listing's bits. Run as an ordinary user,
// whom the bits bind.
TEST_F(CheckFilesTest, ReadOnlyListingIsRefusedAndBlocksNothing) {
    writeListing(1, {{"1", "GONE.ZIP", "1", "19950321", "", "0"}});
    const std::string listingBytes = fileBytes("DIRFILES/1/FILES001.DBF");
    // The listing is made read-only for everyone. The superuser is not bound by these bits, so the
    // cleans run as an ordinary user.
    std::filesystem::permissions("DIRFILES/1/FILES001.DBF", std::filesystem::perms::owner_read |
                                                               std::filesystem::perms::group_read |
                                                               std::filesystem::perms::others_read);
    UnprivilegedRun run = runUnprivileged(home.path(), [&] {
        std::string report;
        {
            BatchConsole console;
            // The first clean is refused before any copy is made, which is why its header names
            // FILES001.DBF instead of the $$$ working copy; the report records no copy and
            // unchanged bytes.
            report += cleanDirectory(catalog, "FILES", 1) ? "done" : "not done";
            report += withoutTimeStamps(console.output()) + "\n---\n";
            report += fileExists("DIRFILES\\1\\FILES001.$$$") ? "copy left\n" : "no copy\n";
            report += fileBytes("DIRFILES/1/FILES001.DBF") == listingBytes ? "unchanged\n" : "changed\n";
        }
        // With write permission back, the second clean runs normally, which shows the refused run
        // left nothing behind to block it.
        std::filesystem::permissions("DIRFILES/1/FILES001.DBF", std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
        BatchConsole console;
        report += cleanDirectory(catalog, "FILES", 1) ? "done" : "not done";
        return report + withoutTimeStamps(console.output());
    });
    if (!run.ran) GTEST_SKIP() << "cannot run as an ordinary user: " << run.whyNot;
    EXPECT_EQ(run.report,
              "not done\n\nAUTO-CLEANING: <stamp>\nDirectory: FILES - FILES001.DBF - Uploads\nDisk: MAIN\n"
              " DIRFILES\\1\\FILES001.DBF is read-only.\n Listing left unchanged.\n---\n"
              "no copy\nunchanged\n"
              "done\n\nAUTO-CLEANING: <stamp>\nDirectory: FILES - FILES001.$$$ - Uploads\nDisk: MAIN\n"
              " Scanning directory...\n GONE.ZIP not found.");
    // GONE.ZIP had no file, so the saved listing is empty.
    EXPECT_EQ(listing(1), Lines{});
    EXPECT_FALSE(fileExists("DIRFILES\\1\\FILES001.$$$"));
}

// A folder that can be listed but not entered gives the names but not
// their sizes and dates: it cannot be read, and the listing stays as it
// is (before, every file was "not found" and the listing was emptied).
TEST_F(CheckFilesTest, FolderListedButNotEnteredIsUnreadable) {
    writeCases();
    makeFile("FILES/GAMES/LOST.ZIP", 1024, 1995, 3, 21);
    // Read permission without execute lets the folder's names be listed, while reading each file's
    // size and date fails.
    std::filesystem::permissions("FILES/GAMES", std::filesystem::perms::owner_read |
                                                    std::filesystem::perms::group_read |
                                                    std::filesystem::perms::others_read);
    const std::string before = fileBytes("DIRFILES/2/FILES002.DBF");
    UnprivilegedRun run = runUnprivileged(home.path(), [&] {
        BatchConsole console;
        const bool done = cleanDirectory(catalog, "FILES", 2).complete();
        const bool unchanged = fileBytes("DIRFILES/2/FILES002.DBF") == before;
        return std::string(done ? "done" : "not done") + (unchanged ? " unchanged" : " changed") +
               withoutTimeStamps(console.output());
    });
    // The bits are restored before the skip can return, so the folder can be removed afterwards in
    // every case.
    std::filesystem::permissions("FILES/GAMES", std::filesystem::perms::owner_all);
    if (!run.ran) GTEST_SKIP() << "cannot run as an ordinary user: " << run.whyNot;
    EXPECT_EQ(run.report, "not done unchanged\n\nAUTO-CLEANING: <stamp>\nDirectory: FILES - FILES002.$$$ - Games\n"
                          "Disk: MAIN\n Scanning directory...\n Directory C:\\FILES\\GAMES\\ cannot be read: "
                          "Permission denied\n Listing left unchanged.");
}

// A working copy cut short by a crash is no table, but nobody holds it: it
// is replaced, said so in one line, and the directory is checked.
TEST_F(CheckFilesTest, DamagedLeftoverWorkingCopyIsReplaced) {
    writeCases();
    // Two leftovers are tried, an empty file and the first 70 bytes of a real listing; neither is
    // a table.
    for (const std::string& leftover : {std::string(), fileBytes("DIRFILES/2/FILES002.DBF").substr(0, 70)}) {
        SCOPED_TRACE(leftover.size());
        // The listing is rewritten in each pass because the previous pass's save emptied it.
        writeListing(2, {{"1", "LOST.ZIP", "1", "19950321", "Lost", "0"}});
        home.writeFile("DIRFILES/2/FILES002.$$$", leftover);
        BatchConsole console;
        // The clean still completes: the leftover is replaced and reported in one line, and
        // LOST.ZIP is dropped.
        EXPECT_TRUE(cleanDirectory(catalog, "FILES", 2));
        EXPECT_NE(console.output().find("Disk: MAIN\n A working copy left behind was replaced: "
                                        "DIRFILES\\2\\FILES002.$$$\n Scanning directory...\n LOST.ZIP not found."),
                  std::string::npos)
            << console.output();
        EXPECT_EQ(listing(2), Lines{});
        EXPECT_FALSE(fileExists("DIRFILES\\2\\FILES002.$$$"));
    }
}

// A listed name matches the same bytes or the UTF-8 spelling of its code
// page characters, the exact bytes first; names read from the disk enter
// the listing in the code page, and one the code page cannot hold is
// reported instead.
TEST_F(CheckFilesTest, NamesBeyondAscii) {
    makeFile("FILES/UP/CAF\xC3\x89.TXT", 100, 1995, 3, 21);     // CAFÉ.TXT in UTF-8
    makeFile("FILES/UP/caf\xC3\xA9.txt", 100, 1995, 3, 21);     // café.txt
    makeFile("FILES/UP/R\x8E.TXT", 2048, 1995, 3, 21);          // RÄ.TXT as raw code page bytes
    makeFile("FILES/UP/R\xC3\x84.TXT", 1024, 1995, 3, 21);      // ... and in UTF-8
    makeFile("FILES/UP/n\xC3\x89.txt", 1, 1995, 3, 21);         // nÉ.txt
    makeFile("FILES/UP/NEW\xC3\x89.TXT", 1, 2005, 1, 2);        // NEWÉ.TXT, not listed
    makeFile("FILES/UP/EURO\xE2\x82\xAC.TXT", 1, 2005, 1, 2);   // the euro sign has no code page form
    // The listed names are code-page bytes; each is compared with the folder's names by its exact
    // bytes first, then by its UTF-8 spelling.
    writeListing(1, {{"1", "CAF\x90.TXT", "1", "19950321", "", "0"},
                     {"1", "caf\x82.txt", "1", "19950321", "", "0"},
                     {"1", "R\x8E.TXT", "2", "19950321", "", "0"},
                     {"1", "N\x82.TXT", "1", "19950321", "only ASCII letters ignore case", "0"}});
    CapturingConsole console;
    console.keyboard.push(' ');
    catalog.selectDirectory("FILES", 1);
    EXPECT_EQ(checkFiles(catalog, false), CheckResult::checked);
    // The R entry, listed with size 2, takes the raw-byte file of 2048 bytes, so the UTF-8 file of
    // 1024 bytes enters as a new entry under the same code-page name. The N entry matches no file,
    // since only ASCII letters compare without case, and nÉ.txt enters as a new, upper-cased
    // entry.
    EXPECT_EQ(workingCopy(), (Lines{" |1|CAF\x90.TXT|1|19950321||0",
                                    " |1|caf\x82.txt|1|19950321||0",
                                    " |1|R\x8E.TXT|2|19950321||0",
                                    "*|1|N\x82.TXT|1|19950321|only ASCII letters ignore case|0",
                                    " |4|NEW\x90.TXT|1|20050102||0",
                                    " |4|R\x8E.TXT|1|19950321||0",
                                    " |4|N\x90.TXT|1|19950321||0"}));
    ASSERT_EQ(console.keyboard.seen.size(), 1u);
    const std::string shown = console.keyboard.seen[0].picture();
    // Reports on screen show names in UTF-8. The euro file is reported with ? in place of that
    // character and gets no entry.
    EXPECT_NE(shown.find("N\xC3\xA9.TXT not found."), std::string::npos) << shown;
    EXPECT_NE(shown.find("EURO?.TXT: name has characters the list"), std::string::npos) << shown;

    // The save offers the UTF-8 file of a deleted entry, and deletes it.
    catalog.go(1);
    catalog.deleteRecord();
    console.keyboard.push('y');
    EXPECT_TRUE(commitListing(catalog));
    EXPECT_FALSE(std::filesystem::exists("FILES/UP/CAF\xC3\x89.TXT"));
    EXPECT_TRUE(std::filesystem::exists("FILES/UP/caf\xC3\xA9.txt"));
    EXPECT_EQ(console.keyboard.pending(), 0u);
}

}  // namespace
