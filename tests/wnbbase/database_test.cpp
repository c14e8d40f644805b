// The table access layer: file names, opening and closing, the field
// accessors and their conversions, record insertion and removal, search and
// sort, and every message the layer raises.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include "support/rawtable.h"
#include "support/tempdir.h"
#include "wnbbase/database.h"

namespace {

// Keeps all n bytes, embedded zero bytes included.
std::string textOf(const std::uint8_t* bytes, std::size_t n) { return {reinterpret_cast<const char*>(bytes), n}; }

// The field's whole stored width, padding included, as the record holds it.
std::string rawOf(const DataField& f) { return textOf(f.raw(), static_cast<std::size_t>(f.width())); }

// Returns the thrown TableError's text, or "(no TableError)" so that a missing throw shows as a
// mismatch; any other exception propagates.
std::string expectTableError(const std::function<void()>& action) {
    try {
        action();
    } catch (const TableError& e) {
        return e.text();
    }
    return "(no TableError)";
}

// A small listing-shaped table, made current-folder-relative in a fresh folder.
class Table : public ::testing::Test {
protected:
    // dir_ is declared before db_, so the fresh folder is current before LIST.DBF is made, and db_
    // goes before the folder is removed. A record is 30 bytes: a delete flag, then 2 + 12 + 8 + 1
    // + 6, so DATE starts at byte 1 + 2 + 12 = 15.
    Table() : dir_(true), db_("LIST") {
        db_.addField("ENTRYTYPE", 'N', 2);
        db_.addField("DOSNAME", 'C', 12);
        db_.addField("DATE", 'D', 8);
        db_.addField("OK", 'L', 1);
        db_.addField("SIZE", 'N', 6, 2);
        db_.create();
    }

    void append(const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            // appendBlank makes the new record current, so the text lands in it.
            db_.appendBlank();
            db_.field("DOSNAME").setText(name);
        }
    }

    std::vector<std::string> names() {
        std::vector<std::string> out;
        // Lists every record, deleted ones marked with "*", with getText(3) stripping both sides.
        for (db_.goTop(); !db_.eof(); db_.skip()) out.push_back((db_.isDeleted() ? "*" : "") + db_.field("DOSNAME").getText(3));
        return out;
    }

    TempDir dir_;
    DataBase db_;
};

TEST(FileName, FollowsTheNamingRule) {
    // A name without an extension gets ".DBF", text after a blank is dropped, and a dot anywhere,
    // even in a folder name, keeps the name as given; an empty name stays empty.
    for (auto [given, expected] : {std::pair{"CTL\\_ANAMES", "CTL\\_ANAMES.DBF"},
                                   std::pair{"DIRFILES\\A\\FILES001.$$$", "DIRFILES\\A\\FILES001.$$$"},
                                   std::pair{"NAME EXTRA", "NAME.DBF"},
                                   std::pair{"OLD.DIR\\FILES", "OLD.DIR\\FILES"},
                                   std::pair{"", ""}}) {
        DataBase db;
        db.setFileName(given);
        EXPECT_EQ(db.fileName(), expected) << given;
    }
    EXPECT_EQ(DataBase("AREAS\\FILES").fileName(), "AREAS\\FILES.DBF");
}

TEST(Messages, AreTheLayersOwnTexts) {
    TempDir dir(true);
    DataBase closed("CTL\\_ANAMES");
    const std::string invalid = "Attempt to access invalid database.";
    EXPECT_EQ(expectTableError([&] { closed.field("AREA"); }), invalid);
    EXPECT_EQ(expectTableError([&] { closed.skip(); }), invalid);
    EXPECT_EQ(expectTableError([&] { closed.goTop(); }), invalid);
    EXPECT_EQ(expectTableError([&] { closed.recCount(); }), invalid);
    EXPECT_EQ(expectTableError([&] { closed.insertBlankRecord(); }), invalid);
    EXPECT_EQ(expectTableError([&] { closed.locate("AREA", "X", false); }), invalid);
    EXPECT_EQ(expectTableError([&] { DataField().getText(); }), invalid);
    EXPECT_EQ(expectTableError([&] { closed.open(); }), "CTL\\_ANAMES.DBF cannot be opened.");
    EXPECT_EQ(expectTableError([&] { closed.sortBy("AREA"); }), "Attempt to sort an invalid database.");
    EXPECT_EQ(expectTableError([&] { DataBase().open(); }),
              "Attempt to open a database without initializing filename.");
    EXPECT_EQ(expectTableError([&] { DataBase("NEW").create(); }), "No database structure has been created.");
    // A folder named SUB.DBF makes the open of table SUB fail.
    std::filesystem::create_directory("SUB.DBF");
    EXPECT_EQ(expectTableError([&] { DataBase("SUB").open(); }), "SUB.DBF cannot be opened.");
    EXPECT_EQ(expectTableError([&] {
                  DataBase db("NOWHERE\\NEW");
                  db.addField("NAME", 'C', 8);
                  db.create();
              }),
              "NOWHERE\\NEW.DBF cannot be created.");

    DataBase db("T");
    db.addField("DIRNAME", 'C', 8);
    db.addField("NOTES", 'M', 10);
    EXPECT_EQ(expectTableError([&] { db.create(); }), "T.DBF cannot be created: field NOTES: memo fields are not supported.");

    // A failed create keeps the declared fields for another try; a caller
    // that declares them again clears them first.
    db.clearStructure();
    // clearStructure drops the kept definitions, so this create has only one field.
    db.addField("DIRNAME", 'C', 8);
    db.create();
    EXPECT_EQ(db.fieldCount(), 1);
}

TEST(Messages, NamingOfFieldsAndNullTexts) {
    TempDir dir(true);
    DataBase db("T");
    db.addField("DIRNAME", 'C', 8);
    db.create();
    db.appendBlank();
    EXPECT_EQ(expectTableError([&] { db.field("DIRDESC"); }), "DIRDESC: Invalid Field.");
    EXPECT_EQ(expectTableError([&] { db.sortBy("DIRDESC"); }), "DIRDESC: Invalid Field.");
    EXPECT_EQ(expectTableError([&] { db.locate("DIRDESC", "X", true); }), "DIRDESC: Invalid Field.");
    EXPECT_EQ(expectTableError([&] { db.field("DIRNAME").setText(static_cast<const char*>(nullptr)); }),
              "Tried to assign a NULL pointer to DataField");
    EXPECT_EQ(expectTableError([&] { db.memoField("DIRNAME").assign(nullptr); }),
              "Tried to assign a NULL pointer to MemoField");
    db.field("DIRNAME").setText("KEPT");
    EXPECT_EQ(db.field("DIRNAME").getText(3), "KEPT") << "a refused text changes nothing";
}

TEST(Messages, FieldsOfAClosedOrReopenedTableAreInvalid) {
    TempDir dir(true);
    DataBase db("T");
    db.addField("NAME", 'C', 8);
    db.create();
    db.appendBlank();
    // A DataField taken before close stays invalid after a reopen, so fields must be fetched again
    // from the reopened table.
    DataField name = db.field("NAME");
    name.setText("ONE");
    db.open();
    EXPECT_EQ(name.getText(3), "ONE") << "opening an open table does not reopen it";
    db.close();
    EXPECT_EQ(expectTableError([&] { name.getText(); }), "Attempt to access invalid database.");
    db.open();
    EXPECT_EQ(expectTableError([&] { name.setText("TWO"); }), "Attempt to access invalid database.");
    EXPECT_EQ(db.field("NAME").getText(3), "ONE");
}

TEST_F(Table, OpenOfAnOpenTableGoesToTheFirstRecord) {
    append({"A", "B", "C"});
    db_.go(3);
    // A second open leaves the changes made earlier and moves back to record 1.
    db_.open();
    EXPECT_EQ(db_.recNo(), 1);
    EXPECT_EQ(db_.field("DOSNAME").getText(3), "A");
}

TEST_F(Table, CloseAndDestructionWriteBackTheCurrentRecord) {
    append({"A"});
    db_.field("DOSNAME").setText("CHANGED");
    db_.close();
    EXPECT_FALSE(db_.isOpen());
    db_.close();   // closing a closed table does nothing
    {
        DataBase other("LIST");
        other.open();
        // This change reaches the file only through other's destructor, and the reopen below reads
        // it back.
        other.field("DOSNAME").setText("BY RAII");
    }
    db_.open();
    EXPECT_EQ(db_.field("DOSNAME").getText(3), "BY RAII");
}

TEST_F(Table, DatesReadAsMonthDayYear) {
    append({"A"});
    DataField date = db_.field("DATE");
    EXPECT_EQ(date.getText(3), "  /  /  ");
    // Writes the stored CCYYMMDD form straight into the record buffer at DATE's offset 15; getText
    // shows it as MM/DD/YY with or without stripping.
    std::memcpy(db_.recordBuffer() + 1 + 2 + 12, "19950321", 8);
    EXPECT_EQ(date.getText(), "03/21/95");
    EXPECT_EQ(date.getText(3), "03/21/95");
}

TEST_F(Table, DatesAreStoredWithTheirCentury) {
    append({"A"});
    DataField date = db_.field("DATE");
    // Two-digit years below 80 get the century 20 and the rest 19: 06/30/79 is stored as 2079 and
    // 01/01/80 as 1980. A text not in the MM/DD/YY shape, such as "2/3/95", is stored as given,
    // padded; blank and empty texts store eight blanks.
    for (auto [text, stored] : {std::pair{"12/31/99", "19991231"}, std::pair{"12-31-99", "19991231"},
                                std::pair{"19991231", "19991231"}, std::pair{"2/3/95", "2/3/95  "},
                                std::pair{"01/02/05", "20050102"}, std::pair{"06/30/79", "20790630"},
                                std::pair{"01/01/80", "19800101"}, std::pair{"12/31/1899", "18991231"},
                                std::pair{"02-29-2024", "20240229"}, std::pair{"  /  /  ", "        "},
                                std::pair{"", "        "}}) {
        date.setText(text);
        EXPECT_EQ(rawOf(date), stored) << text;
    }
}

TEST_F(Table, TextIsPaddedCutAndStripped) {
    append({"A"});
    DataField name = db_.field("DOSNAME");
    // The fourteen-character text is cut to the field's 12: "  TWO WORDS " keeps its leading
    // blanks.
    name.setText("  TWO WORDS  X");
    EXPECT_EQ(rawOf(name), "  TWO WORDS ");
    name.setText(std::string("\x80\xFE\xB3 \xFF", 5));
    EXPECT_EQ(rawOf(name), std::string("\x80\xFE\xB3 \xFF       ", 12)) << "bytes pass unchanged";
    name.setText("  MID  ");
    // The getText mode picks the stripping: 0 none, 1 leading, 2 trailing, 3 both.
    EXPECT_EQ(name.getText(0), "  MID       ");
    EXPECT_EQ(name.getText(1), "MID       ");
    EXPECT_EQ(name.getText(2), "  MID");
    EXPECT_EQ(name.getText(3), "MID");
    name.setText("   ");
    EXPECT_EQ(name.getText(3), "");
}

TEST_F(Table, NumbersAndLogicals) {
    append({"A"});
    DataField type = db_.field("ENTRYTYPE"), ok = db_.field("OK"), size = db_.field("SIZE");
    // Only t, T and y read as 1 here; every other byte, including a blank, reads as 0.
    for (auto [stored, value] : {std::pair{"t", 1}, std::pair{"T", 1}, std::pair{"y", 1}, std::pair{"N", 0},
                                 std::pair{"F", 0}, std::pair{" ", 0}, std::pair{"?", 0}}) {
        ok.setText(stored);
        EXPECT_EQ(ok.getInteger(), value) << stored;
    }
    ok.setInteger(5);
    EXPECT_EQ(rawOf(ok), "Y");
    ok.setInteger(0);
    EXPECT_EQ(rawOf(ok), "N");

    // Numbers are right-aligned in the width: 4 becomes " 4", while 100 needs three places in a
    // width of 2 and is refused.
    type.setInteger(-1);
    EXPECT_EQ(rawOf(type), "-1");
    type.setInteger(4);
    EXPECT_EQ(rawOf(type), " 4");
    EXPECT_EQ(type.getInteger(), 4);
    EXPECT_EQ(expectTableError([&] { type.setInteger(100); }),
              "ENTRYTYPE: the value 100 does not fit the field's width of 2.");
    EXPECT_EQ(rawOf(type), " 4") << "a refused value changes nothing";
    type.setText("  ");
    EXPECT_EQ(type.getInteger(), 0);

    // Width 6 with 2 decimals gives " 12.50"; 1000.00 needs seven places, so it is refused.
    size.setReal(12.5);
    EXPECT_EQ(rawOf(size), " 12.50");
    EXPECT_DOUBLE_EQ(size.getReal(), 12.5);
    EXPECT_EQ(size.getInteger(), 12);
    size.setReal(-0.25);
    EXPECT_EQ(rawOf(size), " -0.25");
    EXPECT_THROW(size.setReal(1000.0), TableError);
    EXPECT_EQ(size.type(), 'N');
    EXPECT_EQ(size.width(), 6);
    EXPECT_EQ(size.decimals(), 2);
    EXPECT_EQ(size.name(), "SIZE");
}

TEST_F(Table, AssignFromConvertsToTheReceivingType) {
    DataBase other("OTHER");
    other.addField("TEXT", 'C', 20);
    other.addField("DATE", 'D', 8);
    other.addField("FLAG", 'C', 3);
    other.addField("COUNT", 'N', 5);
    other.addField("YES", 'L', 1);
    other.create();
    other.appendBlank();
    other.field("TEXT").setText("03/21/95");
    other.field("DATE").setText("12/31/1899");
    other.field("FLAG").setText("yes");
    other.field("COUNT").setInteger(-7);
    other.field("YES").setInteger(1);
    append({"A"});

    DataField name = db_.field("DOSNAME"), date = db_.field("DATE"), ok = db_.field("OK"), type = db_.field("ENTRYTYPE");
    // A text in MM/DD/YY shape goes into a date as CCYYMMDD, and a date goes into text as
    // MM/DD/YY, losing its century.
    date.assignFrom(other.field("TEXT"));
    EXPECT_EQ(rawOf(date), "19950321");
    date.assignFrom(other.field("DATE"));
    EXPECT_EQ(rawOf(date), "18991231") << "a date keeps its century";
    name.assignFrom(other.field("DATE"));
    EXPECT_EQ(name.getText(3), "12/31/99");
    name.assignFrom(other.field("TEXT"));
    EXPECT_EQ(name.getText(3), "03/21/95");
    // The text "yes" becomes Y in a logical field, the number -7 becomes N, and a logical 1
    // becomes the number 1.
    ok.assignFrom(other.field("FLAG"));
    EXPECT_EQ(rawOf(ok), "Y");
    ok.assignFrom(other.field("COUNT"));
    EXPECT_EQ(rawOf(ok), "N");
    type.assignFrom(other.field("COUNT"));
    EXPECT_EQ(rawOf(type), "-7");
    type.assignFrom(other.field("YES"));
    EXPECT_EQ(rawOf(type), " 1");
    other.close();
}

TEST_F(Table, InsertBlankRecordMakesRoomAtTheCurrentRecord) {
    // On an empty table the insert adds the first record.
    db_.insertBlankRecord();
    EXPECT_EQ(db_.recCount(), 1);
    EXPECT_EQ(names(), (std::vector<std::string>{""}));

    db_.empty();
    append({"A", "B", "C"});
    db_.go(2);
    db_.deleteRecord();
    // The blank goes in at record 2, and the deleted B moves to 3 with its delete flag.
    db_.insertBlankRecord();
    EXPECT_EQ(db_.recNo(), 2);
    EXPECT_FALSE(db_.isDeleted());
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "", "*B", "C"}));
    db_.go(4);
    db_.skip();
    // Record 4 is last, so the skip reaches end-of-table.
    db_.insertBlankRecord();   // at end-of-table: one more record
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "", "*B", "C", ""}));
}

// Several records at once: the ones after the current record are blank,
// whatever stood there before the move, in the table as in the file.
TEST_F(Table, InsertBlankRecordsMakesRoomForMany) {
    append({"A", "B", "C", "D"});
    db_.go(3);
    db_.deleteRecord();
    db_.go(2);
    // From record 2, three blanks go in; B and the deleted C move down by three.
    db_.insertBlankRecords(3);
    EXPECT_EQ(db_.recNo(), 2);
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "", "", "", "B", "*C", "D"}));
    db_.go(7);
    db_.skip();
    db_.insertBlankRecords(2);   // at end-of-table: two more records
    db_.field("DOSNAME").setText("E");
    // A count of 0 inserts nothing, and the E set just before stays put.
    db_.insertBlankRecords(0);
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "", "", "", "B", "*C", "D", "E", ""}));
    db_.close();
    db_.open();
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "", "", "", "B", "*C", "D", "E", ""})) << "as the file holds them";
}

TEST_F(Table, RemoveRecordMovesTheRestUp) {
    append({"A", "B", "C", "D"});
    db_.go(2);
    // Records after the removed one move up a place, and the last slot becomes a deleted blank, so
    // recCount stays 4 until pack.
    db_.removeRecord();
    EXPECT_EQ(db_.recNo(), 2);
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "C", "D", "*"}));
    db_.go(3);
    db_.removeRecord();   // the last live record: blanked and deleted
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "C", "*", "*"}));
    db_.pack();
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "C"}));
    // From record 1 of 2, skipping 2 reaches end-of-table, where there is nothing to remove.
    db_.skip(2);
    EXPECT_EQ(expectTableError([&] { db_.removeRecord(); }),
              "LIST.DBF: there is no record to remove at the end of the table.");
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "C"}));
}

// Records move through the file a block at a time: a table of several
// blocks, with a change still pending when a record goes in or out.
TEST_F(Table, InsertAndRemoveMoveRecordsAcrossBlocks) {
    // 20000 records of 30 bytes fill 600000 bytes, enough for many blocks.
    constexpr int count = 20000;
    std::vector<std::string> expected;
    for (int i = 0; i < count; ++i) expected.push_back("N" + std::to_string(i));
    append(expected);
    db_.go(count);
    // The change to the last record is still pending when the insert at record 2 moves it.
    db_.field("DOSNAME").setText("CHANGED");
    expected.back() = "CHANGED";
    db_.go(2);
    db_.insertBlankRecord();
    expected.insert(expected.begin() + 1, "");
    db_.go(count + 1);
    // After the insert the table holds count + 1 records, so this removes the changed last one,
    // leaving a deleted blank.
    db_.removeRecord();
    expected.back() = "*";
    db_.go(4);
    db_.removeRecord();
    // Removing record 4 shifts the rest up, and one more deleted blank appears at the end.
    expected.erase(expected.begin() + 3);
    expected.push_back("*");
    EXPECT_EQ(db_.recNo(), 4);
    EXPECT_EQ(db_.field("DOSNAME").getText(3), "N3");
    EXPECT_EQ(names(), expected);
    db_.close();
    db_.open();
    EXPECT_EQ(names(), expected) << "as the file holds them";
}

TEST_F(Table, LocateSearchesForwardFromTheCurrentRecord) {
    append({"A.ZIP", "b.zip", "C.ZIP", "B.ZIP"});
    // A false return means a match was found, here at record 4; true means the search ran to
    // end-of-table. The third argument makes case count, so "b.zip" does not match this
    // case-sensitive search.
    EXPECT_FALSE(db_.locate("DOSNAME", "B.ZIP", false));
    EXPECT_EQ(db_.recNo(), 4);
    db_.goTop();
    // With false as the third argument, case is ignored in field name and value alike, so "b.zip"
    // at record 2 matches.
    EXPECT_FALSE(db_.locate("dosname", "B.ZIP", true));
    EXPECT_EQ(db_.recNo(), 2);
    EXPECT_FALSE(db_.locate("DOSNAME", "b.zip", true)) << "the current record counts";
    EXPECT_EQ(db_.recNo(), 2);
    db_.go(3);
    EXPECT_TRUE(db_.locate("DOSNAME", "A.ZIP", false));
    EXPECT_TRUE(db_.eof());
    db_.goTop();
    // "A.ZI" matches no record, because the whole value must be equal.
    EXPECT_TRUE(db_.locate("DOSNAME", "A.ZI", false)) << "same length only";
}

TEST_F(Table, SortIsStableAndTakesACompare) {
    const char* dates[] = {"19950321", "        ", "19950321", "20010101", "19800101"};
    append({"ONE", "TWO", "THREE", "FOUR", "FIVE"});
    for (long i = 0; i < 5; ++i) {
        db_.go(i + 1);
        db_.field("DATE").setText(dates[i]);
    }
    db_.go(3);
    db_.deleteRecord();
    // An ascending, stable sort: the blank date comes first, the two equal dates keep ONE before
    // THREE, deleted records move with their flags, and the table ends on record 1.
    db_.sortBy("DATE");
    EXPECT_EQ(db_.recNo(), 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"TWO", "FIVE", "ONE", "*THREE", "FOUR"}));
    // The negated memcmp sorts descending, while equal keys still keep ONE before THREE.
    db_.sortBy("DATE", [](const std::uint8_t* a, const std::uint8_t* b, std::size_t n) { return -std::memcmp(a, b, n); });
    EXPECT_EQ(names(), (std::vector<std::string>{"FOUR", "ONE", "*THREE", "FIVE", "TWO"}));
    db_.sortBy("DOSNAME");
    EXPECT_EQ(names(), (std::vector<std::string>{"FIVE", "FOUR", "ONE", "*THREE", "TWO"}));
    db_.empty();
    // Sorting an empty table leaves it at end-of-table.
    db_.sortBy("DOSNAME");
    EXPECT_TRUE(db_.eof());
}

TEST_F(Table, SortOfEqualKeysChangesNothing) {
    append({"SAME", "SAME", "SAME"});
    db_.go(2);
    db_.field("DATE").setText("01/01/95");
    db_.close();
    // An old last-update date shows whether the header was written again.
    std::string image = dir_.readFile("LIST.DBF");
    // Replaces the header's last-update bytes, so any rewrite of the header would show in the
    // comparison below.
    image.replace(1, 3, "\x5F\x01\x01", 3);
    dir_.writeFile("LIST.DBF", image);
    db_.open();
    db_.sortBy("DOSNAME");
    db_.close();
    // The file is unchanged byte for byte, so a sort that moves no record writes nothing.
    EXPECT_EQ(dir_.readFile("LIST.DBF"), image);
}

TEST_F(Table, CopyStructureAndFailedCreateKeepTheDefinitions) {
    DataBase copy("NOWHERE\\COPY");
    copy.copyStructure(db_);
    // The create fails in the folder that does not exist, yet the definitions copied from db_ stay
    // for the next try.
    EXPECT_THROW(copy.create(), TableError);
    copy.setFileName("COPY");
    copy.create();
    ASSERT_EQ(copy.fieldCount(), db_.fieldCount());
    for (int i = 0; i < copy.fieldCount(); ++i) {
        EXPECT_EQ(copy.fieldDefinition(i).name, db_.fieldDefinition(i).name);
        EXPECT_EQ(copy.fieldDefinition(i).type, db_.fieldDefinition(i).type);
        EXPECT_EQ(copy.fieldDefinition(i).width, db_.fieldDefinition(i).width);
        EXPECT_EQ(copy.fieldDefinition(i).decimals, db_.fieldDefinition(i).decimals);
    }
    EXPECT_EQ(expectTableError([&] { copy.create(); }), "No database structure has been created.")
        << "definitions are used up by a create";
    DataBase closed;
    // Copying from a table that is not open is refused.
    EXPECT_EQ(expectTableError([&] { copy.copyStructure(closed); }), "Attempt to access invalid database.");
}

TEST_F(Table, CreateOverAnOpenTableReplacesIt) {
    append({"A", "B"});
    db_.addField("ONLY", 'C', 3);
    db_.create();
    EXPECT_EQ(db_.recCount(), 0);
    EXPECT_EQ(db_.fieldCount(), 1);
    db_.close();
    // The file holds no records and the descriptor of the new field only.
    EXPECT_EQ(dir_.readFile("LIST.DBF").size(), 32u + 32 + 1 + 1);
}

// Another writer's descriptor may give a number field far more decimals
// than fit: a value is then refused with its whole fixed form, not with
// whatever the conversion left in its buffer.
TEST(ForeignTables, ANumberWithMoreDecimalsThanFitIsRefusedCleanly) {
    TempDir dir(true);
    RawTable raw;
    // Width 20 with 200 decimals; the record is the delete flag plus 20 blanks.
    raw.fields = {{"NUM", 'N', 20, 200}};
    raw.records = {std::string(21, ' ')};
    dir.writeFile("T.DBF", raw.bytes());
    DataBase db("T");
    db.open();
    char expected[600];
    // The expected text is the full %.200f form of 1e300, far longer than 20 places.
    std::snprintf(expected, sizeof expected, "%.200f", 1e300);
    EXPECT_EQ(expectTableError([&] { db.field("NUM").setReal(1e300); }),
              std::string("NUM: the value ") + expected + " does not fit the field's width of 20.");
}

TEST(MemoTables, OpenForTheirOtherFields) {
    TempDir dir(true);
    {
        DataBase db("T");
        db.addField("NAME", 'C', 8);
        db.addField("NOTE", 'C', 10);
        db.create();
        db.appendBlank();
        db.field("NAME").setText("WITHMEMO");
        db.field("NOTE").setText("         1");
    }
    // Turn the second field into a memo field, as a dBASE III table with a
    // memo file beside it.
    std::string image = dir.readFile("T.DBF");
    image[0] = '\x83';
    // Offset 32 + 32 + 11 falls in the second field's descriptor, which starts after the 32-byte
    // header and the first 32-byte descriptor, at byte 11 of it, the type byte.
    image[32 + 32 + 11] = 'M';
    dir.writeFile("T.DBF", image);
    dir.writeFile("T.DBT", std::string(512, '\0'));
    DataBase db("T");
    db.open();
    EXPECT_EQ(db.field("NAME").getText(3), "WITHMEMO");
    EXPECT_EQ(db.fieldDefinition(1).type, 'M');
    // The table opens and its other fields read, but writing the memo field is refused.
    EXPECT_EQ(expectTableError([&] { db.memoField("NOTE").assign("text"); }), "NOTE: memo fields cannot be written.");
}

}  // namespace
