/*
 * Tests the listing sort, both called directly on a selected catalog and run in batch with its
 * report on a line-mode console. SortListingTest writes a one-area catalog in a temporary home,
 * writes a listing, selects directory 1 into the catalog and sorts it. Results are checked three
 * ways: against the records as read before the sort, against an outside reader, and by checking
 * that no work file is left beside the listing. The failure tests check the opposite: the listing
 * is unchanged and the working copy is still open. BatchSortTest checks the messages that refuse a
 * locked, read-only or miscounted listing.
 */
#include "maintenance/sortlisting.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "listingfixture.h"
#include "support/installation.h"
#include "support/rawtable.h"
#include "support/tables.h"
#include "support/tempdir.h"
#include "wnbbase/dbfengine.h"
#include "wnbbase/dospath.h"
#include "wnbbase/fileops.h"

namespace {

// The listing of directory 1 of FILES, under the name that SetUp's area row gives it.
const std::string listing = "DIRFILES\\1\\FILES001.DBF";

// One directory whose listing the tests write, select and sort.
class SortListingTest : public ::testing::Test {
protected:
    // Saves the engine's lock-attempt setting for TearDown, then allows a single attempt, so a
    // locked table is given up on after one try.
    void SetUp() override {
        previousAttempts_ = tableEngine().lockAttempts();
        tableEngine().setLockAttempts(1);
        // One disk, MAIN, and one area, FILES, with a single directory whose listing is
        // FILES001.DBF.
        writeDisks({{"MAIN", "C", true, false, 0}});
        writeAreas({"FILES"});
        writeArea("FILES", {{"Uploads", "FILES001.DBF", "\\FILES\\UP\\", "MAIN"}});
    }
    void TearDown() override {
        // Runs first so that a test that ends with the working copy still open, as the failure
        // test does, leaves none for the next test.
        catalog.discardWorkingCopy();
        tableEngine().setLockAttempts(previousAttempts_);
    }

    // Writes the listing, selects it and sorts it; returns the listing's
    // records as they were before the sort.
    Lines sortRows(const Rows& rows, SortOrder order, const std::string& listingName = listing) {
        // The records are read back before the catalog is selected, so the result reflects the
        // listing exactly as written.
        writeTable(listingName, listingFields, rows);
        Lines before = readTable(listing);
        // Selecting directory 1 opens the catalog's working copy; the sort is only meaningful if
        // that succeeded.
        catalog.selectDirectory("FILES", 1);
        EXPECT_TRUE(catalog.isOpen());
        sortListing(catalog, order);
        return before;
    }

    // Nothing of the sort is left behind but the listing.
    void expectOnlyListingLeft() {
        // A sort that completes closes the catalog, so each later case can select the directory
        // again.
        EXPECT_FALSE(catalog.isOpen());
        // The working copy (.$$$), the sort's work table (.SRT) and the .$NW file must all be
        // gone.
        for (const char* name : {"FILES001.$$$", "FILES001.SRT", "FILES001.$NW"})
            EXPECT_FALSE(fileExists("DIRFILES\\1\\" + std::string(name))) << name;
        EXPECT_TRUE(fileExists(listing));
    }

    TempDir home{true};
    Catalog catalog;
    // Holds only a placeholder until SetUp stores the engine's real setting.
    int previousAttempts_ = 3;
};

// Builds the expected listing by taking the pre-sort records at the given indexes. at() throws on
// a bad index, so a mistyped case fails loudly.
Lines pick(const Lines& lines, const std::vector<int>& order) {
    Lines picked;
    for (int i : order) picked.push_back(lines.at(static_cast<std::size_t>(i)));
    return picked;
}

// One sort scenario: the rows to write, the order to sort by, and where each original record
// should end up.
struct SortCase {
    const char* what;
    Rows rows;   // ENTRYTYPE, DOSNAME, SIZE, DATE, DESCRIPTIO, DLCOUNT
    SortOrder order;
    std::vector<int> expected;   // the rows' numbers (from 0) in their new order
};

// Entry types used below: 0 is a comment, 1 a file entry, 2 a continuation line, -1 an invisible
// entry and 4 a new-file entry; a leading "*" writes the record as deleted. Example from the
// second case: the header (0) stays on top; A.ZIP (4) comes next with its continuation (5); then
// B.ZIP (6); then C.ZIP (1) with its continuation (2) and the comment after it (3). This gives {0,
// 4, 5, 6, 1, 2, 3}.
const std::vector<SortCase> sortCases = {
    {"comment lines only are written back unchanged",
     {{"0", "", "", "", "Header"}, {"0", "", "", "", "More header"}},
     SortOrder::byName,
     {0, 1}},
    {"by name; continuation lines and a comment line move with the entry above",
     {{"0", "", "", "", "Header"},
      {"1", "C.ZIP", "1", "19950321", "Third", "4"},
      {"2", "", "", "", "more of C"},
      {"0", "", "", "", "a comment after C"},
      {"1", "A.ZIP", "2", "19960101", "First", "7"},
      {"2", "", "", "", "more of A"},
      {"1", "B.ZIP", "3", "19940101", "Second"}},
     SortOrder::byName,
     {0, 4, 5, 6, 1, 2, 3}},
    {"equal names keep their order",
     {{"1", "B.ZIP", "1", "19950101", "B first"},
      {"1", "A.ZIP", "1", "19950101", "A"},
      {"1", "B.ZIP", "1", "19940101", "B second"}},
     SortOrder::byName,
     {1, 0, 2}},
    {"equal dates keep their order, oldest first",
     {{"1", "B.ZIP", "1", "19950101", "B"},
      {"1", "A.ZIP", "1", "19950101", "A"},
      {"1", "C.ZIP", "1", "19940101", "C"}},
     SortOrder::byDateAscending,
     {2, 0, 1}},
    {"equal dates keep their order, newest first",
     {{"1", "C.ZIP", "1", "19940101", "C"},
      {"1", "B.ZIP", "1", "19950101", "B"},
      {"1", "A.ZIP", "1", "19950101", "A"}},
     SortOrder::byDateDescending,
     {1, 2, 0}},
    {"blank dates come first, oldest first",
     {{"1", "A.ZIP", "1", "19950101", "A"}, {"1", "B.ZIP", "1", "", "B"}, {"1", "C.ZIP", "1", "19900101", "C"}},
     SortOrder::byDateAscending,
     {1, 2, 0}},
    {"blank dates come last, newest first",
     {{"1", "B.ZIP", "1", "", "B"}, {"1", "C.ZIP", "1", "19900101", "C"}, {"1", "A.ZIP", "1", "19950101", "A"}},
     SortOrder::byDateDescending,
     {2, 1, 0}},
    {"an invisible entry is sorted like a file entry and stays invisible",
     {{"1", "C.ZIP", "1", "19950101", "C"},
      {"-1", "A.ZIP", "1", "19950101", "hidden"},
      {"2", "", "", "", "more of the hidden one"},
      {"1", "B.ZIP", "1", "19950101", "B"}},
     SortOrder::byName,
     {1, 2, 3, 0}},
    {"records before the first entry stay, in order, after the leading comments",
     {{"0", "", "", "", "Header"},
      {"2", "", "", "", "a stray continuation line"},
      {"0", "", "", "", "a comment after it"},
      {"1", "B.ZIP", "1", "19950101", "B"},
      {"1", "A.ZIP", "1", "19950101", "A"}},
     SortOrder::byName,
     {0, 1, 2, 4, 3}},
    {"a continuation line at record 1 stays on top",
     {{"2", "", "", "", "stray"}, {"1", "B.ZIP", "1", "19950101", "B"}, {"1", "A.ZIP", "1", "19950101", "A"}},
     SortOrder::byDateDescending,
     {0, 1, 2}},
    {"deleted entries, their continuation lines and new-file entries are purged first",
     {{"0", "", "", "", "Header"},
      {"*", "1", "D.ZIP", "1", "19950101", "deleted"},
      {"2", "", "", "", "more of the deleted one"},
      {"1", "C.ZIP", "1", "19950101", "C"},
      {"*", "0", "", "", "", "a deleted comment goes alone"},
      {"2", "", "", "", "so this line stays with C"},
      {"4", "NEW.ZIP", "1", "19950101", "a new-file entry"},
      {"2", "", "", "", "more of the new one"},
      {"-1", "A.ZIP", "1", "19950101", "A"}},
     SortOrder::byName,
     {0, 8, 3, 5}},
    {"no file entries at all, a stray line first",
     {{"2", "", "", "", "stray"}, {"0", "", "", "", "comment"}},
     SortOrder::byDateAscending,
     {0, 1}},
};

TEST_F(SortListingTest, Orders) {
    for (const SortCase& c : sortCases) {
        SCOPED_TRACE(c.what);
        Lines before = sortRows(c.rows, c.order);
        Lines after = readTable(listing);
        EXPECT_EQ(after, pick(before, c.expected));
        // The sorted file must read the same through the outside dbfread reader, which shows the
        // header and records are well formed.
        EXPECT_EQ(oracleTable("dbfread", hostPath(listing)), after);
        expectOnlyListingLeft();
    }
}

TEST_F(SortListingTest, KeepsTheStructureOfTheListing) {
    // Adds an UPLOADER field and a seven-digit DLCOUNT that the usual listing fields lack; the
    // sort must carry both through unchanged.
    const char* fields = "ENTRYTYPE N 2; DOSNAME C 12; SIZE N 4; DATE D 8; DESCRIPTIO C 76; DLCOUNT N 7; UPLOADER C 20";
    // The second row gives only two values, so its other fields stay empty and must stay empty
    // after the sort.
    writeTable(listing, fields, {{"1", "B.ZIP", "1", "19950101", "B", "1234567", "Someone"}, {"1", "A.ZIP"}});
    catalog.selectDirectory("FILES", 1);
    sortListing(catalog, SortOrder::byName);
    EXPECT_EQ(readTable(listing), (Lines{" |1|A.ZIP|||||", " |1|B.ZIP|1|19950101|B|1234567|Someone"}));
    EXPECT_EQ(oracleTable("dbf", hostPath(listing)), readTable(listing));
}

// A DATE kept as text (MM/DD/YY) sorts by its date, as the work table of
// date fields always did, two-digit years by the century rule; so does a
// date field that another writer filled with such texts, beside dates
// stored as they should be.
TEST_F(SortListingTest, TextDatesSortByTheirDate) {
    // DATE is a text field here. Under the century rule, 01/01/05 reads as 2005, 12/31/99 as 1999
    // and 06/15/85 as 1985. Newest first, that gives B, A, C, and the blank date of D comes last.
    writeTable(listing, "ENTRYTYPE N 2; DOSNAME C 12; SIZE N 4; DATE C 8; DESCRIPTIO C 76",
               {{"1", "A.ZIP", "1", "12/31/99", "A"}, {"1", "B.ZIP", "1", "01/01/05", "B"},
                {"1", "C.ZIP", "1", "06/15/85", "C"}, {"1", "D.ZIP", "1", "", "D"}});
    catalog.selectDirectory("FILES", 1);
    sortListing(catalog, SortOrder::byDateDescending);
    EXPECT_EQ(readColumn(listing, "DOSNAME"), (Lines{"B.ZIP", "A.ZIP", "C.ZIP", "D.ZIP"}));
    expectOnlyListingLeft();

    // Raw bytes let a D-type field hold MM/DD/YY text beside proper YYYYMMDD values. The leading
    // blank of each record is its deletion-flag byte. In ascending order: C (1985), D (1990), A
    // (1999), B (2000).
    RawTable dateField;
    dateField.fields = {{"ENTRYTYPE", 'N', 2}, {"DOSNAME", 'C', 12}, {"DATE", 'D', 8}};
    dateField.records = {"  1A.ZIP       12/31/99", "  1B.ZIP       20000101", "  1C.ZIP       06/15/85",
                         "  1D.ZIP       19900101"};
    home.writeFile(hostPath(listing), dateField.bytes());
    catalog.selectDirectory("FILES", 1);
    sortListing(catalog, SortOrder::byDateAscending);
    EXPECT_EQ(readColumn(listing, "DOSNAME"), (Lines{"C.ZIP", "D.ZIP", "A.ZIP", "B.ZIP"}));
}

TEST_F(SortListingTest, ReplacesALeftoverWorkTable) {
    // A leftover work table with a different structure must not get in the way of the sort.
    writeTable("DIRFILES\\1\\FILES001.SRT", "OTHER C 3", {{"X"}, {"Y"}});
    sortRows({{"1", "B.ZIP", "1", "19960101", "B"}, {"1", "A.ZIP", "1", "19950101", "A"}}, SortOrder::byName);
    EXPECT_EQ(readColumn(listing, "DOSNAME"), (Lines{"A.ZIP", "B.ZIP"}));
    expectOnlyListingLeft();

    // Not even a table.
    home.writeFile("DIRFILES/1/FILES001.SRT", "garbage");
    catalog.selectDirectory("FILES", 1);
    // After the first sort the listing holds A (1995) then B (1996), so newest first gives B, A.
    sortListing(catalog, SortOrder::byDateDescending);
    EXPECT_EQ(readColumn(listing, "DOSNAME"), (Lines{"B.ZIP", "A.ZIP"}));
    expectOnlyListingLeft();
}

TEST_F(SortListingTest, ListingKeepsItsNameAndPermissionsOnDisk) {
    namespace fs = std::filesystem;
    // The listing is created under lower-case names while the catalog uses upper-case DOS paths.
    // The test then checks that the replaced listing keeps both its lower-case name and its 0660
    // permissions.
    fs::create_directories("dirfiles/1");
    writeTable("dirfiles\\1\\files001.dbf", listingFields,
               {{"1", "B.ZIP", "1", "19950101", "B"}, {"1", "A.ZIP", "1", "19950101", "A"}});
    const auto permissions = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                             fs::perms::group_write;
    fs::permissions("dirfiles/1/files001.dbf", permissions);
    catalog.selectDirectory("FILES", 1);
    sortListing(catalog, SortOrder::byName);
    EXPECT_EQ(fs::status("dirfiles/1/files001.dbf").permissions(), permissions);
    // Only one name may be left in the folder: no upper-case twin and no work file.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("dirfiles/1"))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"files001.dbf"}));
    EXPECT_EQ(readColumn(listing, "DOSNAME"), (Lines{"A.ZIP", "B.ZIP"}));
}

// Entries far beyond record 9999, each with a continuation line naming it,
// in the reverse of the name order.
TEST_F(SortListingTest, ListingsOfAnyLength) {
    // 10500 entries, each followed by a continuation line, plus one header record: 21001 records
    // in all.
    constexpr int entries = 10500;
    auto nameOf = [](int i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%05d.ZIP", i);
        return std::string(name);
    };
    Rows rows{{"0", "", "", "", "Header"}};
    // Written in reverse name order, so every entry has to move.
    for (int i = entries - 1; i >= 0; --i) {
        rows.push_back({"1", nameOf(i), "1", "19950101", nameOf(i)});
        rows.push_back({"2", "", "", "", "of " + nameOf(i)});
    }
    sortRows(rows, SortOrder::byName);

    DataBase sorted(listing);
    sorted.open();
    ASSERT_EQ(sorted.recCount(), 2 * entries + 1);
    EXPECT_EQ(sorted.field("DESCRIPTIO").getText(3), "Header");
    // Each step of one record alternates between an entry and the continuation line that names it,
    // which shows that each line moved with its own entry.
    for (int i = 0; i < entries; ++i) {
        sorted.skip(1);
        ASSERT_EQ(sorted.field("DOSNAME").getText(3), nameOf(i));
        sorted.skip(1);
        ASSERT_EQ(sorted.field("DESCRIPTIO").getText(3), "of " + nameOf(i));
    }
    sorted.close();
    expectOnlyListingLeft();
}

// A failure leaves the listing as it was, the working copy open with the
// listing in it, and no work files.
TEST_F(SortListingTest, FailureLeavesTheListingAlone) {
    // The listing has no DATE field, so a date sort must fail with TableError.
    writeTable(listing, "ENTRYTYPE N 2; DOSNAME C 12; DESCRIPTIO C 76",
               {{"1", "B.ZIP", "B"}, {"1", "A.ZIP", "A"}});
    const std::string original = home.readFile("DIRFILES/1/FILES001.DBF");
    catalog.selectDirectory("FILES", 1);
    try {
        sortListing(catalog, SortOrder::byDateAscending);
        ADD_FAILURE() << "no failure";
    } catch (const TableError& e) {
        EXPECT_STREQ(e.what(), "DATE: Invalid Field.");
    }
    EXPECT_EQ(home.readFile("DIRFILES/1/FILES001.DBF"), original);
    // The working copy is still open and holds both records after the failure.
    EXPECT_TRUE(catalog.isOpen());
    EXPECT_EQ(catalog.recCount(), 2);
    EXPECT_FALSE(fileExists("DIRFILES\\1\\FILES001.SRT"));
    EXPECT_FALSE(fileExists("DIRFILES\\1\\FILES001.$NW"));

    // The sorted listing cannot take the listing's place.
    catalog.discardWorkingCopy();
    writeTable(listing, listingFields, {{"1", "B.ZIP", "1", "19950101", "B"}, {"1", "A.ZIP", "1", "19950101", "A"}});
    catalog.selectDirectory("FILES", 1);
    std::filesystem::remove("DIRFILES/1/FILES001.DBF");
    std::filesystem::create_directory("DIRFILES/1/FILES001.DBF");
    try {
        sortListing(catalog, SortOrder::byName);
        ADD_FAILURE() << "no failure";
    } catch (const SystemError& e) {
        EXPECT_EQ(e.errorNumber(), EISDIR);
    }
    EXPECT_TRUE(catalog.isOpen());
    // The working copy survives with its records in their unsorted order.
    EXPECT_EQ(readColumn("DIRFILES\\1\\FILES001.$$$", "DOSNAME"), (Lines{"B.ZIP", "A.ZIP"}));
    EXPECT_FALSE(fileExists("DIRFILES\\1\\FILES001.SRT"));
    EXPECT_FALSE(fileExists("DIRFILES\\1\\FILES001.$NW"));
}

// ---- the batch sort ----

using BatchSortTest = ListingFixture;

// Copies the listing to its working-copy name and locks it, as another operator's editing session
// would.
TEST_F(BatchSortTest, DirectoryHeldByAnotherOperatorIsReported) {
    LineModeConsole lineMode;
    ASSERT_EQ(copyFile("DIRFILES\\1\\FILES001.DBF", "DIRFILES\\1\\FILES001.$$$"), 0);
    DataBase other("DIRFILES\\1\\FILES001.$$$");
    other.open();
    ASSERT_EQ(other.lock(), LockResult::Locked);

    EXPECT_FALSE(runBatchSort(catalog, "FILES", 1, SortOrder::byName));
    EXPECT_EQ(lineMode.screen.output,
              "\nSorting.  Area:FILES  Directory #:1"
              "\nDirectory 1 of FILES is being edited by another operator; not sorted.");
    other.close();

    // Directory 2 is not held, so its sort succeeds, closes the catalog and removes its working
    // copy.
    lineMode.screen.output.clear();
    EXPECT_TRUE(runBatchSort(catalog, "FILES", 2, SortOrder::byDateDescending));
    EXPECT_EQ(lineMode.screen.output, "\nSorting.  Area:FILES  Directory #:2");
    EXPECT_FALSE(catalog.isOpen());
    EXPECT_FALSE(fileExists("DIRFILES\\2\\FILES002.$$$"));
}

// A read-only listing is refused before anything is done: the sort either
// completes and says so, or changes nothing (before, root replaced the
// listing and then failed on the working copy that took its bits).
TEST_F(BatchSortTest, ReadOnlyListingIsRefusedUpFront) {
    // With only owner_read left, the refusal must come before any working copy is made or the
    // listing is touched.
    writeListing(1, {{"1", "B.ZIP", "1", "19950101", "B", "0"}, {"1", "A.ZIP", "1", "19950101", "A", "0"}});
    const std::string before = fileBytes("DIRFILES/1/FILES001.DBF");
    std::filesystem::permissions("DIRFILES/1/FILES001.DBF", std::filesystem::perms::owner_read);
    LineModeConsole lineMode;
    EXPECT_FALSE(runBatchSort(catalog, "FILES", 1, SortOrder::byName));
    EXPECT_EQ(lineMode.screen.output,
              "\nSorting.  Area:FILES  Directory #:1\nDIRFILES\\1\\FILES001.DBF is read-only; not sorted.");
    EXPECT_EQ(fileBytes("DIRFILES/1/FILES001.DBF"), before);
    EXPECT_FALSE(fileExists("DIRFILES\\1\\FILES001.$$$"));

    // A working copy left behind is replaced and said so.
    std::filesystem::permissions("DIRFILES/1/FILES001.DBF", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    home.writeFile("DIRFILES/1/FILES001.$$$", "");
    lineMode.screen.output.clear();
    EXPECT_TRUE(runBatchSort(catalog, "FILES", 1, SortOrder::byName));
    EXPECT_EQ(lineMode.screen.output, "\nSorting.  Area:FILES  Directory #:1"
                                      "\nA working copy left behind was replaced: DIRFILES\\1\\FILES001.$$$");
    EXPECT_EQ(readColumn(listingPath(1), "DOSNAME"), (Lines{"A.ZIP", "B.ZIP"}));
    EXPECT_FALSE(fileExists("DIRFILES\\1\\FILES001.$$$"));
}

// Sorting writes only the records the header counts: a listing that holds
// more is refused in one line naming it and both counts, and left as it is.
TEST_F(BatchSortTest, ListingHoldingUncountedRecordsIsRefused) {
    // Sets the header count to 1 while the file still holds two records.
    writeListing(1, {{"1", "B.ZIP", "1", "19950101", "B", "0"}, {"1", "A.ZIP", "1", "19950101", "A", "0"}});
    setRecordCount("DIRFILES/1/FILES001.DBF", 1);
    const std::string before = fileBytes("DIRFILES/1/FILES001.DBF");
    LineModeConsole lineMode;
    EXPECT_FALSE(runBatchSort(catalog, "FILES", 1, SortOrder::byName));
    EXPECT_EQ(lineMode.screen.output, "\nSorting.  Area:FILES  Directory #:1\nDIRFILES\\1\\FILES001.DBF counts 1 "
                                      "records in its header but holds 2 (vrkdbf repair sets the count); not sorted.");
    EXPECT_EQ(fileBytes("DIRFILES/1/FILES001.DBF"), before);
    EXPECT_FALSE(fileExists("DIRFILES\\1\\FILES001.$$$"));
}

}  // namespace
