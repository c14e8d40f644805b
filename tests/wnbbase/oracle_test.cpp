// Independent dBASE implementations as oracles: what python3-dbf writes we
// read, and every table we create, edit, sort, pack or empty is read back
// the same by python3-dbf and python3-dbfread.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "support/oracle.h"
#include "support/tempdir.h"
#include "wnbbase/cp437.h"
#include "wnbbase/database.h"

namespace {

// The first line every expected dump starts with: each field as name, type, length and decimals,
// in the order the fixture adds them.
const std::string kFieldsLine = "fields DOSNAME:C:12:0 SIZE:N:4:0 DATE:D:8:0 OK:L:1:0\n";

// Runs the dump script once for each reader name and expects the same text from both. SCOPED_TRACE
// names the reader behind any mismatch.
void expectBothReaders(const std::filesystem::path& table, const std::string& expected) {
    for (const char* reader : {"dbf", "dbfread"}) {
        SCOPED_TRACE(reader);
        EXPECT_EQ(oracleOutput("dbf_dump.py", {reader, table.string()}), expected);
    }
}

class Listing : public ::testing::Test {
protected:
    // The table name is DOS style, with backslashes, no extension and a relative path, yet file()
    // looks for it at DIRFILES/1/FILES001.DBF under the temp folder. The subfolder has to exist
    // before create() writes into it.
    Listing() : dir_(true), db_("DIRFILES\\1\\FILES001") {
        std::filesystem::create_directories("DIRFILES/1");
        db_.addField("DOSNAME", 'C', 12);
        db_.addField("SIZE", 'N', 4);
        db_.addField("DATE", 'D', 8);
        db_.addField("OK", 'L', 1);
        db_.create();
    }

    // Fills a fresh blank record through the text and integer setters, so dates go in as typed
    // text and the logical as a letter. The deleted flag is set after the fields are filled.
    void append(const std::string& name, long size, const std::string& date, const char* ok, bool deleted = false) {
        db_.appendBlank();
        db_.field("DOSNAME").setText(name);
        db_.field("SIZE").setInteger(size);
        db_.field("DATE").setText(date);
        db_.field("OK").setText(ok);
        if (deleted) db_.deleteRecord();
    }

    std::filesystem::path file() const { return dir_ / "DIRFILES/1/FILES001.DBF"; }

    // Closes the table so that the oracles see the file as a whole.
    void expectRead(const std::string& records) {
        db_.close();
        // The expected records are written with the table's own CP437 bytes and turned into UTF-8
        // to match what the readers print.
        expectBothReaders(file(), kFieldsLine + cp437TextToUtf8(records));
        // Reopening lets the test go on editing the same table after each check.
        db_.open();
    }

    TempDir dir_;
    DataBase db_;
};

TEST_F(Listing, WhatPythonDbfWritesIsReadAsWritten) {
    db_.close();
    std::filesystem::remove(file());
    oracleOutput("dbf_write.py", {file().string(), "DOSNAME C(12); SIZE N(4,0); DATE D; OK L"},
                 "[\" \", \"A.ZIP\", 12, \"19950321\", true]\n"
                 "[\"*\", \"GONE.TXT\", -3, null, false]\n"
                 "[\" \", \"\\u00e9T\\u00c9.ARC\", 9999, \"20040102\", null]\n"
                 "[\" \", \"\", 0, \"19991231\", false]\n");
    db_.open();
    ASSERT_EQ(db_.recCount(), 4);
    struct Row {
        bool deleted;
        std::string name, date, rawDate;
        long size, ok;
    };
    // Raw dates are YYYYMMDD and getText shows them as MM/DD/YY, so 19950321 reads as 03/21/95. A
    // null date reads as blanks both ways, and a null logical reads as 0 like false.
    const Row rows[] = {{false, "A.ZIP", "03/21/95", "19950321", 12, 1},
                        {true, "GONE.TXT", "  /  /  ", "        ", -3, 0},
                        {false, "\x82T\x90.ARC", "01/02/04", "20040102", 9999, 0},
                        {false, "", "12/31/99", "19991231", 0, 0}};
    db_.goTop();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_FALSE(db_.eof());
        EXPECT_EQ(db_.isDeleted(), row.deleted);
        EXPECT_EQ(db_.field("DOSNAME").getText(3), row.name);
        EXPECT_EQ(db_.field("SIZE").getInteger(), row.size);
        EXPECT_EQ(db_.field("DATE").getText(), row.date);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(db_.field("DATE").raw()), 8), row.rawDate);
        EXPECT_EQ(db_.field("OK").getInteger(), row.ok);
        db_.skip();
    }
    EXPECT_TRUE(db_.eof());
}

TEST_F(Listing, EveryChangeIsReadBackByBothReaders) {
    append("B.ZIP", 12, "03/21/95", "T");
    // A four-digit year is kept whole (12/31/1899 is stored as 18991231), and N is stored as F.
    append("\x82T\x90.ARC", -1, "12/31/1899", "N", true);
    // A blank date leaves the field empty, and Y is stored as T.
    append("A.TXT", 9999, "  /  /  ", "Y");
    append("", 0, "01/02/05", "F");
    expectRead(" |B.ZIP|12|19950321|T\n"
               "*|\x82T\x90.ARC|-1|18991231|F\n"
               " |A.TXT|9999||T\n"
               " ||0|20050102|F\n");

    db_.go(2);
    // The inserted record takes position 2 and pushes the old second record and every record after
    // it down by one.
    db_.insertBlankRecord();
    db_.field("DOSNAME").setText("NEW");
    db_.field("OK").setInteger(1);
    db_.go(4);
    // Removing record 4 (A.TXT) moves the records after it up. A blank, deleted record is left in
    // the last slot, and its logical field dumps as ?.
    db_.removeRecord();
    expectRead(" |B.ZIP|12|19950321|T\n"
               " |NEW|||T\n"
               "*|\x82T\x90.ARC|-1|18991231|F\n"
               " ||0|20050102|F\n"
               "*||||?\n");

    // The two blank names come first in their earlier order, and the name starting with byte 0x82
    // sorts after the ASCII names.
    db_.sortBy("DOSNAME");
    expectRead(" ||0|20050102|F\n"
               "*||||?\n"
               " |B.ZIP|12|19950321|T\n"
               " |NEW|||T\n"
               "*|\x82T\x90.ARC|-1|18991231|F\n");

    // Pack drops both deleted records and keeps the sorted order.
    db_.pack();
    expectRead(" ||0|20050102|F\n"
               " |B.ZIP|12|19950321|T\n"
               " |NEW|||T\n");

    db_.empty();
    expectRead("");
}

TEST_F(Listing, ALongSortedAndPackedTableIsReadBackByBothReaders) {
    std::mt19937 random(3);
    // The fixed seed makes the names repeatable, though they can repeat. Every fifth record (i % 5
    // == 0) is deleted, so 1000 of the 5000 go on pack.
    for (int i = 0; i < 5000; ++i) {
        std::string name = "F" + std::to_string(random() % 100000) + ".ZIP";
        append(name, i % 1000, "0" + std::to_string(1 + i % 9) + "/15/" + std::to_string(10 + i % 90), i % 2 ? "Y" : "N",
               i % 5 == 0);
    }
    // The negated memcmp sorts on the raw YYYYMMDD bytes from latest date to earliest.
    db_.sortBy("DATE", [](const std::uint8_t* a, const std::uint8_t* b, std::size_t n) { return -std::memcmp(a, b, n); });
    db_.pack();
    std::string expected;
    // The expected text comes from the table itself, so this checks that both readers agree with
    // the library on a long table, not the sort order.
    for (db_.goTop(); !db_.eof(); db_.skip()) {
        expected += std::string(db_.isDeleted() ? "*" : " ") + "|" + db_.field("DOSNAME").getText(3) + "|" +
                    std::to_string(db_.field("SIZE").getInteger()) + "|" +
                    std::string(reinterpret_cast<const char*>(db_.field("DATE").raw()), 8) + "|" +
                    (db_.field("OK").getInteger() ? "T" : "F") + "\n";
    }
    EXPECT_EQ(db_.recCount(), 4000);
    expectRead(expected);
}

}  // namespace
