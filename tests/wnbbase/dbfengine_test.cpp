// The table engine: tables as other writers leave them, damaged tables, and
// the file image of what the engine writes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>

#include "support/immutablefile.h"
#include "support/rawtable.h"
#include "support/tempdir.h"
#include "wnbbase/database.h"
#include "wnbbase/dbfengine.h"

namespace {

// The name a DataBase is given, with backslashes; the damage and odd-table tests expect their
// error texts to begin with exactly this form. kListingFile below is the same path with slashes,
// the form the test folder writes to.
const char* const kListing = "DIRFILES\\1\\FILES001.DBF";
const char* const kListingFile = "DIRFILES/1/FILES001.DBF";

// Each field as name, type, width and decimals joined by colons, for example "SIZE:N:4:0", so that
// a whole layout compares as one list against kFields.
std::vector<std::string> fieldList(DataBase& db) {
    std::vector<std::string> out;
    for (int i = 0; i < db.fieldCount(); ++i) {
        FieldDefinition f = db.fieldDefinition(i);
        out.push_back(f.name + ":" + f.type + ":" + std::to_string(f.width) + ":" + std::to_string(f.decimals));
    }
    return out;
}

// Every record as its buffer: the flag byte and the fields' bytes.
std::vector<std::string> records(DataBase& db) {
    // Walks from goTop with skip() until eof, so the table is left at end-of-table, not where it
    // was.
    std::vector<std::string> out;
    for (db.goTop(); !db.eof(); db.skip())
        out.emplace_back(reinterpret_cast<const char*>(db.recordBuffer()), db.recordWidth());
    return out;
}

RawTable listingOf(std::uint8_t version = 0x03) {
    RawTable t;
    t.version = version;
    t.fields = {{"NAME", 'C', 8}, {"SIZE", 'N', 4}};
    t.records = {" A.ZIP     12", "*B.TXT    345", " C.ARC      7"};
    return t;
}

// Adds a 10-byte memo field and gives every record nine blanks and a 1 in it, so that records grow
// to 23 bytes.
RawTable withMemo(std::uint8_t version) {
    RawTable t = listingOf(version);
    t.fields.push_back({"NOTES", 'M', 10});
    for (std::string& r : t.records) r += "         1";
    return t;
}

// The table is taken by value, so each case changes its own copy and listingOf() is never altered.
RawTable with(RawTable t, void (*change)(RawTable&)) {
    change(t);
    return t;
}

// A raw image and the fields and records the engine must read from it.
struct OddCase {
    const char* what;
    RawTable table;
    std::vector<std::string> fields;
    std::vector<std::string> records;
};

const std::vector<std::string> kFields{"NAME:C:8:0", "SIZE:N:4:0"};
const std::vector<std::string> kMemoFields{"NAME:C:8:0", "SIZE:N:4:0", "NOTES:M:10:0"};
const std::vector<std::string> kRecords{" A.ZIP     12", "*B.TXT    345", " C.ARC      7"};
const std::vector<std::string> kMemoRecords{" A.ZIP     12         1", "*B.TXT    345         1",
                                            " C.ARC      7         1"};

std::vector<OddCase> oddCases() {
    // The expected record of the Clipper case: a blank flag byte and 300 bytes of 'w'.
    std::string wide(301, 'w');
    wide[0] = ' ';
    return {
        {"dBASE III", listingOf(0x03), kFields, kRecords},
        {"dBASE III with memo", withMemo(0x83), kMemoFields, kMemoRecords},
        {"dBASE IV with memo", withMemo(0x8B), kMemoFields, kMemoRecords},
        {"FoxPro 2 with memo", withMemo(0xF5), kMemoFields, kMemoRecords},
        {"Visual FoxPro", with(listingOf(0x30), [](RawTable& t) { t.padding = 263; }), kFields, kRecords},
        {"Visual FoxPro autoincrement", with(listingOf(0x31), [](RawTable& t) { t.padding = 263; }), kFields,
         kRecords},
        {"dBASE 7", with(listingOf(0x04), [](RawTable& t) { t.level7Layout = true; }), kFields, kRecords},
        {"level 4 with classic descriptors", listingOf(0x04), kFields, kRecords},
        {"count larger than the file", with(listingOf(), [](RawTable& t) { t.count = 10; }), kFields, kRecords},
        {"count smaller than the file", with(listingOf(), [](RawTable& t) { t.count = 2; }), kFields,
         {kRecords[0], kRecords[1]}},
        {"partial last record", with(listingOf(), [](RawTable& t) {
             // The header counts four records, but the file holds three whole ones and four bytes
             // of a fourth. Only the three whole ones are expected, as with a count of 10, so the
             // table reads the smaller of the header count and the whole records present.
             t.count = 4;
             t.endMarker = false;
             t.trailer = " D.Z";
         }),
         kFields, kRecords},
        {"no end-of-file marker", with(listingOf(), [](RawTable& t) { t.endMarker = false; }), kFields, kRecords},
        {"padding after the header", with(listingOf(), [](RawTable& t) { t.padding = 5; }), kFields, kRecords},
        {"garbage after the NUL of names", with(listingOf(), [](RawTable& t) {
             // The names end at their first NUL: the bytes after it must not reach the names,
             // which are still expected as NAME and SIZE.
             t.fields[0].nameTail = "\x7F\xFFxy";
             t.fields[1].nameTail = "JUNK";
         }),
         kFields, kRecords},
        {"descriptors ended by NULs", with(listingOf(), [](RawTable& t) {
             t.fields.push_back({"", '\0', 0});   // an all-NUL descriptor, then the terminator
             // 32 for the header, three 32-byte descriptors and the terminator, 129 in all. The
             // header claims room for a third descriptor, which is all NUL and must not appear as
             // a field.
             t.headerLength = 32 + 3 * 32 + 1;
         }),
         kFields, kRecords},
        {"Clipper wide character field", with(RawTable{}, [](RawTable& t) {
             // 300 does not fit the width byte: 44 goes there and 1 goes into the decimals byte.
             // The field is expected as TEXT:C:300:0, so for a character field the decimals byte
             // is read as the high byte of the width.
             t.fields = {{"TEXT", 'C', 300 & 0xFF, 300 / 256}};
             std::string r(301, 'w');
             r[0] = ' ';
             t.records = {r};
         }),
         {"TEXT:C:300:0"}, {wide}},
    };
}

// Each image is written, opened through DataBase and compared by layout, count and records. After
// close, the file must still hold the same bytes.
TEST(OddTables, AreReadAsTheirWritersMeantThem) {
    for (const OddCase& c : oddCases()) {
        SCOPED_TRACE(c.what);
        TempDir dir(true);
        const std::string image = c.table.bytes();
        dir.writeFile(kListingFile, image);
        DataBase db(kListing);
        db.open();
        EXPECT_EQ(fieldList(db), c.fields);
        EXPECT_EQ(db.recCount(), static_cast<long>(c.records.size()));
        EXPECT_EQ(records(db), c.records);
        db.close();
        EXPECT_EQ(dir.readFile(kListingFile), image) << "reading must not write";
    }
}

TEST(OddTables, AppendGoesAfterTheLastCountedRecord) {
    // Three endings where the header and the file disagree: no end marker, a count smaller than
    // the records present, and a partial fourth record.
    for (auto change : {+[](RawTable& t) { t.endMarker = false; }, +[](RawTable& t) { t.count = 2; },
                        +[](RawTable& t) {
                            t.count = 4;
                            t.endMarker = false;
                            t.trailer = " D.Z";
                        }}) {
        TempDir dir(true);
        RawTable raw = with(listingOf(), change);
        dir.writeFile(kListingFile, raw.bytes());
        std::vector<std::string> expected;
        {
            DataBase db(kListing);
            db.open();
            // What the table shows before the append. The new record must follow these, whatever
            // else lies behind them in the file.
            expected = records(db);
            db.appendBlank();
            db.field("NAME").setText("NEW.ZIP");
            db.close();
        }
        // A blank flag byte, "NEW.ZIP" padded to 8 bytes and a blank SIZE: 13 bytes once the one
        // extra blank is cut.
        expected.push_back(" NEW.ZIP      ");
        expected.back().resize(13);
        DataBase db(kListing);
        db.open();
        EXPECT_EQ(records(db), expected);
        db.close();
        const std::string image = dir.readFile(kListingFile);
        // 32 header bytes, two descriptors and a terminator (97), the records at 13 bytes each,
        // and the end marker. With the count at 2, the third record in the file is written over,
        // giving 97 + 3·13 + 1 = 137. With the partial record, the four bytes " D.Z" are written
        // over by the fourth record.
        EXPECT_EQ(image.size(), 32 + 2 * 32 + 1 + expected.size() * 13 + 1);
        EXPECT_EQ(image.back(), '\x1A');
    }
}

TEST(OddTables, FieldNamesIgnoreCaseAndTrailingBlanks) {
    TempDir dir(true);
    RawTable raw = listingOf();
    // A lower-case name with trailing blanks in the file. Lookups by "NAME", "Name " and "size"
    // must all find their fields.
    raw.fields[0].name = "name  ";
    dir.writeFile("T.DBF", raw.bytes());
    DataBase db("T");
    db.open();
    EXPECT_EQ(db.field("NAME").getText(3), "A.ZIP");
    EXPECT_EQ(db.field("Name ").getText(3), "A.ZIP");
    EXPECT_EQ(db.field("size").getInteger(), 12);
}

// A damaged image and the reason the error text must give for it.
struct DamageCase {
    const char* what;
    std::string image;
    const char* why;
};

std::vector<DamageCase> damageCases() {
    // The listing with one change, as file bytes.
    auto image = [](void (*change)(RawTable&)) { return with(listingOf(), change).bytes(); };
    // For scale: "31 bytes" is one short of the 32-byte header; "header cut off" ends at 60,
    // inside the 97-byte header (32 + 2·32 + 1); the overrun case has widths 8 + 4 = 12 against a
    // record length of 10.
    return {
        {"empty file", "", "the file is shorter than a table header"},
        {"31 bytes", listingOf().bytes().substr(0, 31), "the file is shorter than a table header"},
        {"header length 0", image([](RawTable& t) { t.headerLength = 0; }), "there are no field descriptors"},
        {"record length 0", image([](RawTable& t) { t.recordLength = 0; }), "the record length is 0"},
        {"no field descriptors", image([](RawTable& t) { t.fields.clear(); }), "there are no field descriptors"},
        {"header cut off", listingOf().bytes().substr(0, 60), "the header is longer than the file"},
        {"widths overrun the record", image([](RawTable& t) { t.recordLength = 10; }),
         "the field widths (12) overrun the record length (10)"},
        {"field of width 0", image([](RawTable& t) { t.fields.insert(t.fields.begin() + 1, {"EMPTY", 'C', 0}); }),
         "field EMPTY has width 0"},
        {"type that is no letter", image([](RawTable& t) { t.fields[1].type = '\x01'; }),
         "field SIZE has no valid type"},
    };
}

// open() must throw a TableError of the form "<name as given> is damaged: <why>.", leave the table
// closed and leave the file's bytes as they were.
TEST(DamagedTables, RaiseTableErrorNamingTheFileAndStayUntouched) {
    for (const DamageCase& c : damageCases()) {
        SCOPED_TRACE(c.what);
        TempDir dir(true);
        dir.writeFile(kListingFile, c.image);
        DataBase db(kListing);
        try {
            db.open();
            ADD_FAILURE() << "opened";
        } catch (const TableError& e) {
            EXPECT_EQ(e.text(), std::string(kListing) + " is damaged: " + c.why + ".");
        }
        EXPECT_FALSE(db.isOpen());
        EXPECT_EQ(dir.readFile(kListingFile), c.image);
    }
}

TEST(DamagedTables, ATableTruncatedWhileOpenIsReportedNotRead) {
    TempDir dir(true);
    DataBase db("T");
    db.addField("NAME", 'C', 100);
    db.create();
    for (int i = 0; i < 5000; ++i) db.appendBlank();
    db.close();
    db.open();
    // 65 header bytes plus 100 records of 101 bytes: the file now holds exactly 100 records while
    // its header still counts 5000. Record 4000 lies beyond the end, and the error names the file
    // with its extension.
    std::filesystem::resize_file("T.DBF", 32 + 32 + 1 + 100 * 101);
    try {
        db.go(4000);
        ADD_FAILURE() << "read past the end";
    } catch (const TableError& e) {
        EXPECT_EQ(e.text(), "T.DBF is damaged: the file ends inside its records.");
    }
}

// The inspector reads the header again; one rewritten in place since the
// open (here: another version byte and a broken descriptor) is reported
// with the fields as opened, never read beyond its end.
TEST(DamagedTables, AHeaderRewrittenWhileOpenIsInspectedWithinIt) {
    TempDir dir(true);
    DataBase db("T");
    db.addField("NAME", 'C', 8);
    db.create();
    db.close();
    db.open();
    {
        std::fstream file("T.DBF", std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(0);
        file.put('\x04');   // dBASE 7, whose descriptors lie elsewhere
        // Offset 43 is the type byte of the first descriptor, which starts at 32 and holds an
        // 11-byte name before the type.
        file.seekp(32 + 11);
        file.put('\x01');   // and a type that no layout accepts
    }
    const DbfHeaderReport report = db.handle().inspect();
    // The version comes from the file as it is now, while the single field is the one known since
    // the open.
    EXPECT_EQ(report.version, 4);
    ASSERT_EQ(report.fields.size(), 1u);
    EXPECT_EQ(report.fields[0].name, "NAME");
    db.close();
}

// The report is of the file: a record appended but not yet written is no
// record of it, and no reason to call the file cut short.
TEST(WrittenTables, InspectionLooksAtTheFileNotAtPendingRecords) {
    TempDir dir(true);
    dir.writeFile("T.DBF", listingOf().bytes());
    DataBase db("T");
    db.open();
    db.appendBlank();
    const DbfHeaderReport report = db.handle().inspect();
    // The header and the file still hold three records; the blank one appended is pending and must
    // not show up as a count or as a problem.
    EXPECT_EQ(report.recordsInFile, 3u);
    EXPECT_EQ(report.problems, std::vector<std::string>{});
    db.close();
}

// The three date bytes of a header: years since 1900, month 1 to 12 and day, from local time.
// These bytes wrap as char, which the tests compare them as.
std::string today() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {static_cast<char>(local.tm_year), static_cast<char>(local.tm_mon + 1), static_cast<char>(local.tm_mday)};
}

TEST(CreatedTables, HaveTheDbaseIIIImage) {
    TempDir dir(true);
    DataBase db("NEW");
    db.addField("name", 'C', 12);
    db.addField("SIZE", 'N', 4);
    db.addField("DATE", 'D', 0);
    db.addField("OK", 'L', 0);
    db.create();
    db.close();
    const std::string image = dir.readFile("NEW.DBF");
    // Header, four descriptors, terminator and end marker, with no records: 32 + 128 + 1 + 1 = 162
    // bytes. The record length is 1 + 12 + 4 + 8 + 1 = 26.
    ASSERT_EQ(image.size(), 32u + 4 * 32 + 1 + 1);
    EXPECT_EQ(image[0], '\x03');
    EXPECT_EQ(image.substr(1, 3), today());
    EXPECT_EQ(image.substr(4, 4), std::string(4, '\0'));
    EXPECT_EQ(image.substr(8, 4), std::string("\xA1\x00\x1A\x00", 4));   // header 161, record 26
    EXPECT_EQ(image[29], '\x01') << "code page 437 mark";
    // The lower-case name is stored in upper case, padded with NULs to 11 bytes, and followed by
    // the type letter.
    EXPECT_EQ(image.substr(32, 12), std::string("NAME\0\0\0\0\0\0\0C", 12));
    // Byte 16 of each descriptor holds its width. The descriptors start at 32, 64, 96 and 128, so
    // DATE is the third and OK the fourth.
    EXPECT_EQ(image[32 + 16], '\x0C');
    EXPECT_EQ(image[96 + 16], '\x08');   // D given width 0 gets 8
    EXPECT_EQ(image[128 + 16], '\x01');  // L gets 1
    // The header ends with the 0x0D terminator at its length, 161, and the file ends with the 0x1A
    // end marker right after, since there are no records.
    EXPECT_EQ(image[160], '\x0D');
    EXPECT_EQ(image[161], '\x1A');
}

TEST(CreatedTables, RefuseBadDefinitionsAndKeepTheOldFile) {
    TempDir dir(true);
    dir.writeFile("OLD.DBF", listingOf().bytes());
    // A fresh DataBase for each definition, so that only one bad field is ever added. Each refusal
    // must name the file and its reason and leave OLD.DBF byte for byte as it was.
    for (auto [name, type, width, why] :
         {std::tuple{"NAMETOOLONG", 'C', 5, "the field name \"NAMETOOLONG\" is not 1 to 10 characters"},
          std::tuple{"NAME", 'C', 0, "field NAME: width must be 1 to 254"},
          std::tuple{"NOTES", 'M', 10, "field NOTES: memo fields are not supported"},
          std::tuple{"COUNT", 'I', 4, "field COUNT: type I is not a dBASE III type"}}) {
        DataBase db("OLD");
        db.addField(name, type, width);
        try {
            db.create();
            ADD_FAILURE() << name;
        } catch (const TableError& e) {
            EXPECT_EQ(e.text(), std::string("OLD.DBF cannot be created: ") + why + ".");
        }
        EXPECT_EQ(dir.readFile("OLD.DBF"), listingOf().bytes());
    }
}

TEST(WrittenTables, AppendedRecordsUpdateCountDateAndEndMarker) {
    TempDir dir(true);
    dir.writeFile("T.DBF", listingOf().bytes());
    DataBase db("T");
    db.open();
    for (int i = 0; i < 30000; ++i) {
        db.appendBlank();
        db.field("SIZE").setInteger(i % 10000);
    }
    db.close();
    const std::string image = dir.readFile("T.DBF");
    // 3 + 30000 = 30003 records of 13 bytes between the 97-byte header and the end marker.
    ASSERT_EQ(image.size(), 32u + 2 * 32 + 1 + 30003 * 13 + 1);
    EXPECT_EQ(image.substr(1, 3), today());
    // The count is stored little-endian: 30003 is 0x7533.
    EXPECT_EQ(image.substr(4, 4), std::string("\x33\x75\x00\x00", 4));   // 30003
    EXPECT_EQ(image.back(), '\x1A');
    db.open();
    db.go(30003);
    // Record 30003 is the append with i = 29999, and 29999 % 10000 = 9999.
    EXPECT_EQ(db.field("SIZE").getInteger(), 9999);
    db.go(10004);
    // Record 10004 is the append with i = 10000, whose SIZE is 0: a blank flag, a blank NAME and "
    // 0".
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(db.recordBuffer()), 13), "            0");
}

// A shared table (the download log) is changed in place by one process while
// another appends to it: the changes must not cut the appended records off.
TEST(WrittenTables, ChangesInPlaceKeepRecordsAppendedMeanwhile) {
    TempDir dir(true);
    RawTable raw = listingOf();
    dir.writeFile("T.DBF", raw.bytes());
    DataBase changing("T"), appending("T");
    changing.open();
    appending.open();
    appending.appendBlank();
    appending.field("NAME").setText("D.ZIP");
    appending.close();

    // The changing handle was opened before the append. Its writes to records 1 and 2, its flush
    // and its close must keep the appending handle's record 4 and the count of 4.
    changing.deleteRecord();
    changing.flushToDisk();
    changing.go(2);
    changing.recall();
    changing.close();

    changing.open();
    EXPECT_EQ(changing.recCount(), 4);
    changing.go(4);
    EXPECT_EQ(changing.field("NAME").getText(3), "D.ZIP");
    EXPECT_FALSE(changing.isDeleted());
    changing.goTop();
    EXPECT_TRUE(changing.isDeleted());
    changing.close();
    EXPECT_EQ(dir.readFile("T.DBF").substr(1, 3), today());
}

TEST(WrittenTables, PackRemovesDeletedRecordsAndTruncates) {
    TempDir dir(true);
    RawTable raw = listingOf();
    raw.records = {" A         1", "*B         2", " C         3", "*D         4", " E         5"};
    // A blank at offset 9 widens each 12-byte record to 13, so that SIZE is 4 bytes, as the
    // descriptors say.
    for (std::string& r : raw.records) r.insert(9, " ");
    dir.writeFile("T.DBF", raw.bytes());
    DataBase db("T");
    db.open();
    db.go(5);
    db.pack();
    // pack() puts the table at record 1 even though it was on record 5. Records 1, 3 and 5 remain,
    // and the count byte at offset 4 becomes 3.
    EXPECT_EQ(db.recNo(), 1);
    EXPECT_EQ(db.recCount(), 3);
    EXPECT_EQ(records(db), (std::vector<std::string>{raw.records[0], raw.records[2], raw.records[4]}));
    db.close();
    const std::string image = dir.readFile("T.DBF");
    EXPECT_EQ(image.size(), 32u + 2 * 32 + 1 + 3 * 13 + 1);
    EXPECT_EQ(image.back(), '\x1A');
    EXPECT_EQ(image[4], 3);
}

TEST(WrittenTables, PackWithNothingDeletedAndSortInOrderLeaveTheFileAlone) {
    TempDir dir(true);
    RawTable raw = listingOf();
    // With no deleted record and the names A, B and C already in order, neither call may write.
    // Even the date bytes must stay, since the image is compared in full.
    raw.records[1][0] = ' ';
    dir.writeFile("T.DBF", raw.bytes());
    DataBase db("T");
    db.open();
    db.pack();
    db.sortBy("NAME");
    db.close();
    EXPECT_EQ(dir.readFile("T.DBF"), raw.bytes());
}

TEST(WrittenTables, EmptyLeavesHeaderAndEndMarker) {
    TempDir dir(true);
    dir.writeFile("T.DBF", listingOf().bytes());
    DataBase db("T");
    db.open();
    // empty() leaves the table at end-of-table with a count of 0. The one record appended after it
    // must follow the header directly.
    db.empty();
    EXPECT_TRUE(db.eof());
    EXPECT_EQ(db.recCount(), 0);
    db.appendBlank();
    db.field("NAME").setText("ONLY");
    db.close();
    const std::string image = dir.readFile("T.DBF");
    EXPECT_EQ(image.size(), 32u + 2 * 32 + 1 + 13 + 1);
    // The last 14 bytes: a blank flag, "ONLY" padded to 8 bytes, a blank SIZE and the end marker.
    EXPECT_EQ(image.substr(image.size() - 14), " ONLY        \x1A");
}

// Random navigation and edits over a table several read-ahead blocks long,
// checked against a plain model, also after the table is read back afresh.
TEST(WrittenTables, RandomEditsStayCoherentWithTheModel) {
    TempDir dir(true);
    DataBase db("T");
    db.addField("KEY", 'N', 10);
    db.create();
    std::vector<std::string> model;
    for (int i = 0; i < 60000; ++i) {
        db.appendBlank();
        db.field("KEY").setInteger(i);
        // A blank flag and the number right-aligned in 10 bytes: 42 becomes a blank, eight blanks
        // and "42".
        model.push_back(" " + std::string(10 - std::to_string(i).size(), ' ') + std::to_string(i));
    }
    std::mt19937 random(7);
    auto current = [&] { return std::string(reinterpret_cast<const char*>(db.recordBuffer()), db.recordWidth()); };
    db.goTop();
    for (int step = 0; step < 20000; ++step) {
        const long n = static_cast<long>(model.size());
        // Cases 6 and 7 fall to the default, so a forward step of one is the most common move.
        switch (random() % 8) {
        case 0: db.go(1 + static_cast<long>(random() % static_cast<unsigned long>(n))); break;
        case 1: db.skip(-1); break;
        case 2: db.skip(2); break;
        case 3:
            if (!db.eof()) {
                const long value = static_cast<long>(random() % 1000000);
                db.field("KEY").setInteger(value);
                // The model takes the buffer as the engine formatted it, so only the agreement
                // between the buffer and later reads is checked, not the formatting.
                model[static_cast<std::size_t>(db.recNo() - 1)] = current();
            }
            break;
        case 4:
            if (!db.eof()) {
                db.deleteRecord();
                model[static_cast<std::size_t>(db.recNo() - 1)][0] = '*';
            }
            break;
        case 5:
            if (random() % 50 == 0) {
                db.appendBlank();
                // The appended record becomes current, so the buffer holds the new blank record.
                model.push_back(current());
            }
            break;
        default: db.skip(1); break;
        }
        // After every step the count must agree, and, off end-of-table, so must the current
        // record. At end-of-table there is no record to compare.
        ASSERT_EQ(db.recCount(), static_cast<long>(model.size()));
        if (!db.eof()) {
            ASSERT_EQ(current(), model[static_cast<std::size_t>(db.recNo() - 1)]) << "step " << step;
        }
    }
    EXPECT_EQ(records(db), model);
    db.close();
    // Reading back after close and open checks that every change reached the file, not just the
    // engine's buffers.
    db.open();
    EXPECT_EQ(records(db), model);
}

// Long walks forward and backward after jumps, changing records on the
// way: the read-ahead window grows and starts small again, and every read
// must see every change.
TEST(WrittenTables, WalksAfterJumpsSeeEveryChange) {
    TempDir dir(true);
    DataBase db("T");
    db.addField("KEY", 'N', 10);
    db.create();
    std::vector<std::string> model;
    for (int i = 0; i < 60000; ++i) {
        db.appendBlank();
        db.field("KEY").setInteger(i);
        model.emplace_back(reinterpret_cast<const char*>(db.recordBuffer()), db.recordWidth());
    }
    auto current = [&] { return std::string(reinterpret_cast<const char*>(db.recordBuffer()), db.recordWidth()); };
    std::mt19937 random(5);
    for (int jump = 0; jump < 40; ++jump) {
        db.go(1 + static_cast<long>(random() % model.size()));
        // Even jumps walk forward, odd ones backward, each for up to 3000 records, changing every
        // third record on the way.
        const long step = jump % 2 == 0 ? 1 : -1;
        for (int i = 0; i < 3000 && !db.eof(); ++i) {
            const auto at = static_cast<std::size_t>(db.recNo() - 1);
            ASSERT_EQ(current(), model[at]) << "record " << db.recNo();
            if (i % 3 == 0) {
                db.field("KEY").setInteger(1000000 + jump);
                model[at] = current();
            }
            // A step back from record 1 stays on record 1, as the navigation test shows, so the
            // backward walk ends there rather than rereading it.
            if (step < 0 && db.recNo() == 1) break;
            db.skip(step);
        }
    }
    EXPECT_EQ(records(db), model);
    db.close();
    db.open();
    EXPECT_EQ(records(db), model);
}

// A search forward from a jump stops at the first record from the current
// one on that passes the test, through blocks small enough to be crossed
// many times, sees the marks not yet written (in the block, and on the
// current record itself), and ends at end-of-table when no record passes.
TEST(WrittenTables, SearchesForwardSeeEveryChange) {
    TempDir dir(true);
    TableEngine engine;
    // Blocks of 64 records of 11 bytes: a flag and a 10-byte KEY.
    engine.setBlockBytes(64 * 11);
    DataBase db("T", engine);
    db.addField("KEY", 'N', 10);
    db.create();
    const long count = 5000;
    for (long i = 0; i < count; ++i) {
        db.appendBlank();
        db.field("KEY").setInteger(i);
    }
    // Indexed by record number, 1 to count; slot 0 is unused.
    std::vector<bool> deleted(static_cast<std::size_t>(count) + 1);
    auto firstDeletedFrom = [&](long from) {
        while (from <= count && !deleted[static_cast<std::size_t>(from)]) ++from;
        return from;
    };
    const RecordTest isDeleted = [](const std::uint8_t* record) { return isDeletedRecord(record); };
    std::mt19937 random(3);
    for (int round = 0; round < 60; ++round) {
        const long from = 1 + static_cast<long>(random() % count);
        // Up to 700 records past the start, more than ten blocks, and capped at the last record.
        // Marks of earlier rounds stay, so a nearer one may be found first.
        const long marked = std::min(count, from + static_cast<long>(random() % 700));
        db.go(marked);
        db.deleteRecord();
        deleted[static_cast<std::size_t>(marked)] = true;
        // A record at the start is marked and left current now and then.
        db.go(from);
        if (round % 5 == 0) {
            db.deleteRecord();
            deleted[static_cast<std::size_t>(from)] = true;
        }
        db.skipTo(isDeleted);
        ASSERT_EQ(db.recNo(), firstDeletedFrom(from)) << "round " << round << " from " << from;
        ASSERT_TRUE(db.isDeleted());
        // A search from a record that passes stays on it.
        db.skipTo(isDeleted);
        ASSERT_EQ(db.recNo(), firstDeletedFrom(from)) << "the current record passes";
        // Stepping one past the found record, the next search must reach the next marked record,
        // or end-of-table.
        db.skip(1);
        db.skipTo(isDeleted);
        EXPECT_EQ(db.recNo(), firstDeletedFrom(firstDeletedFrom(from) + 1));
    }
    db.goTop();
    // A test that no record passes ends the search at end-of-table.
    db.skipTo([](const std::uint8_t*) { return false; });
    EXPECT_TRUE(db.eof());
    db.skipTo(isDeleted);
    EXPECT_TRUE(db.eof()) << "at end-of-table it stays there";
}

// A sort that moves more than one block of records needs a temporary file;
// when none can be made the table stays as it was. A shorter one is sorted
// in memory.
TEST(WrittenTables, SortWithoutATemporaryFolderChangesNothing) {
    TempDir dir(true);
    const char* previous = std::getenv("TMPDIR");
    // The value is copied before setenv, which may change the storage that getenv's pointer refers
    // to.
    const std::string kept = previous ? previous : "";
    // A folder that does not exist, so no temporary file can be made there.
    setenv("TMPDIR", (dir.path() / "missing").c_str(), 1);
    auto makeTable = [](const char* name, int count) {
        DataBase db(name);
        db.addField("KEY", 'N', 10);
        db.create();
        for (int i = 0; i < count; ++i) {
            db.appendBlank();
            // Keys run from count down to 1, so the sort has to reverse the table.
            db.field("KEY").setInteger(count - i);
        }
        std::vector<std::string> rows = records(db);
        db.close();
        return rows;
    };
    DataBase big("BIG");
    const std::vector<std::string> unsorted = makeTable("BIG", 30000);
    big.open();
    EXPECT_THROW(big.sortBy("KEY"), TableError);
    EXPECT_EQ(records(big), unsorted);
    big.close();

    DataBase small("SMALL");
    std::vector<std::string> sorted = makeTable("SMALL", 1000);
    // Right-aligned numbers of equal width sort in byte order as in numeric order, so the sorted
    // table is the reversed one.
    std::reverse(sorted.begin(), sorted.end());
    small.open();
    small.sortBy("KEY");
    EXPECT_EQ(records(small), sorted);
    small.close();

    if (previous) setenv("TMPDIR", kept.c_str(), 1);
    else unsetenv("TMPDIR");
}

TEST(WrittenTables, SortOfALongTableMatchesAStableSort) {
    TempDir dir(true);
    DataBase db("T");
    db.addField("KEY", 'C', 3);
    db.addField("SEQ", 'N', 6);
    db.create();
    std::mt19937 random(11);
    std::vector<std::string> model;
    for (int i = 0; i < 60000; ++i) {
        db.appendBlank();
        // A letter and one of the bytes 0x80 to 0x82, so that keys tie often and the high bytes
        // test unsigned order. The third key byte is left blank.
        db.field("KEY").setText(std::string(1, static_cast<char>('A' + random() % 26)) +
                                std::string(1, static_cast<char>(0x80 + random() % 3)));
        db.field("SEQ").setInteger(i);
        if (i % 7 == 0) db.deleteRecord();
        model.emplace_back(reinterpret_cast<const char*>(db.recordBuffer()), db.recordWidth());
    }
    // Offsets 1 and 2 are the first two KEY bytes, after the flag. Both are compared as unsigned
    // and descending, to match the negated memcmp given to sortBy. Deleted records stay in the
    // sort.
    std::stable_sort(model.begin(), model.end(), [](const std::string& a, const std::string& b) {
        return static_cast<unsigned char>(a[1]) > static_cast<unsigned char>(b[1]) ||
               (a[1] == b[1] && static_cast<unsigned char>(a[2]) > static_cast<unsigned char>(b[2]));
    });
    db.sortBy("KEY", [](const std::uint8_t* a, const std::uint8_t* b, std::size_t n) { return -std::memcmp(a, b, n); });
    EXPECT_EQ(db.recNo(), 1);
    EXPECT_EQ(records(db), model);
    db.close();
    db.open();
    EXPECT_EQ(records(db), model);
}

// Groups (a head 'H' and the records after it) sorted from one table into
// another against a model: records before the first head first, deleted
// records left out, groups in the order of their keys with ties in table
// order. Keys longer than eight bytes: half of them share their first
// eight bytes, with many ties, the others differ in any of their bytes; a
// sort memory that holds everything, and one of a few dozen records, so
// that there are many runs, groups carried from one run to the next and
// groups longer than the memory, which the merge must keep together.
TEST(WrittenTables, SortedGroupsMatchAStableSortOfTheGroups) {
    TempDir dir(true);
    TableEngine engine;
    DataBase source("SOURCE", engine);
    source.addField("KIND", 'C', 1);
    source.addField("KEY", 'C', 10);
    source.addField("SEQ", 'N', 6);
    source.create();
    std::mt19937 random(5);
    using Group = std::vector<std::string>;
    std::vector<std::string> leading;
    std::vector<std::pair<std::string, Group>> groups;   // key, records
    auto append = [&](char kind, const std::string& key, bool deleted) {
        source.appendBlank();
        source.field("KIND").setText(std::string(1, kind));
        source.field("KEY").setText(key);
        // SEQ holds the record number in the source, which shows in the records whether ties kept
        // their order.
        source.field("SEQ").setInteger(source.recNo());
        if (deleted) source.deleteRecord();
        return std::string(reinterpret_cast<const char*>(source.recordBuffer()), source.recordWidth());
    };
    // Three records before the first head, one of them of kind 'c'. They must come first in every
    // result.
    for (int i = 0; i < 3; ++i) leading.push_back(append(i == 1 ? 'c' : '-', "top", false));
    // Deleted and before any head: it must not appear in any result.
    append('-', "deleted", true);
    for (int g = 0; g < 700; ++g) {
        // Even groups share the first nine bytes, "SAME.PREF", and differ only in a last letter
        // from A to D. Odd groups get ten letters from A to C, so they differ anywhere.
        std::string key = "SAME.PREF" + std::string(1, static_cast<char>('A' + random() % 4));
        if (g % 2 == 1)
            for (char& c : key) c = static_cast<char>('A' + random() % 3);
        const bool deletedHead = random() % 25 == 0;
        const std::string head = append('H', key, deletedHead);
        Group records{head};
        // Every 97th group has 150 records, longer than the 40-record sort memory. The others have
        // 0 to 3.
        const int more = g % 97 == 0 ? 150 : static_cast<int>(random() % 4);
        for (int r = 0; r < more; ++r) {
            const bool deleted = random() % 10 == 0;
            // Every fifth line is of kind '-'. It still belongs to its group, since only a head of
            // kind 'H' starts a new one.
            const std::string line = append(r % 5 == 4 ? '-' : 'c', "line", deleted);
            if (!deleted) records.push_back(line);
        }
        // A deleted head is left out alone: its records join the group before.
        if (deletedHead && !groups.empty()) {
            groups.back().second.insert(groups.back().second.end(), records.begin() + 1, records.end());
        } else if (deletedHead) {
            leading.insert(leading.end(), records.begin() + 1, records.end());
        } else {
            groups.emplace_back(key, records);
        }
    }
    source.flushToDisk();
    // The offset of KIND in a record, which marks heads.
    const std::size_t keyAt = source.field("KIND").recordOffset();
    const GroupHead isHead = [keyAt](const std::uint8_t* record) { return record[keyAt] == 'H'; };

    for (const bool descending : {false, true}) {
        std::vector<std::pair<std::string, Group>> sorted = groups;
        // Groups ordered by their keys with ties in table order. Deleted lines were never added to
        // the model.
        std::stable_sort(sorted.begin(), sorted.end(), [&](const auto& a, const auto& b) {
            return descending ? a.first > b.first : a.first < b.first;
        });
        std::vector<std::string> expected = leading;
        for (const auto& group : sorted) expected.insert(expected.end(), group.second.begin(), group.second.end());
        // A memory that holds the whole source, and one of 40 records, which forces many runs and
        // groups that span runs or exceed the memory.
        for (const std::size_t memory : {std::size_t{1} << 20, 40 * source.recordWidth()}) {
            SCOPED_TRACE(std::string(descending ? "descending" : "ascending") + ", memory " + std::to_string(memory));
            engine.setSortBytes(memory);
            DataBase target("TARGET", engine);
            target.copyStructure(source);
            target.create();
            source.appendSortedGroups(target, source.keyAssignedFrom("KEY", 'C', 10, descending), isHead);
            EXPECT_EQ(target.recNo(), 1);
            EXPECT_EQ(records(target), expected);
            target.close();
            target.open();
            EXPECT_EQ(records(target), expected) << "as the file holds it";
            // The target must pass the engine's own checks as read back from the file, not just
            // show the right records.
            EXPECT_EQ(target.handle().brokenInvariant(), std::nullopt);
            target.close();
        }
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 2) << "no spill file is left";
}

// Root may write anything; an immutable file is one that even root opens
// for reading only.
class ReadOnlyFile {
public:
    // Root writes even to a file without write permission, so for root the file is made immutable
    // instead of chmodded.
    explicit ReadOnlyFile(const std::string& path) {
        if (geteuid() == 0)
            immutable_.emplace(path);
        else
            chmodded_ = chmod(path.c_str(), 0444) == 0;
    }
    // True only when one of the two ways took hold; otherwise the test is skipped.
    bool made() const { return chmodded_ || (immutable_ && immutable_->made()); }

private:
    std::optional<ImmutableFile> immutable_;
    bool chmodded_ = false;
};

TEST(ReadOnlyTables, AreReadAndRefuseEveryChange) {
    TempDir dir(true);
    dir.writeFile("T.DBF", listingOf().bytes());
    ReadOnlyFile readOnly((dir / "T.DBF").string());
    if (!readOnly.made()) GTEST_SKIP() << "cannot make a read-only file here";
    DataBase db("T");
    db.open();
    EXPECT_TRUE(db.isReadOnly());
    EXPECT_EQ(records(db), kRecords);
    // records() left the table at end-of-table; goTop puts it on a record, so that each change
    // below has a record to act on.
    db.goTop();
    const std::string refused = "T.DBF is read-only: it cannot be changed.";
    // Each change must throw a TableError with exactly the read-only text. The record and the file
    // must stay as they were.
    auto expectRefused = [&](auto change) {
        try {
            change();
            ADD_FAILURE() << "changed";
        } catch (const TableError& e) {
            EXPECT_EQ(e.text(), refused);
        }
    };
    expectRefused([&] { db.field("NAME").setText("X"); });
    expectRefused([&] { db.appendBlank(); });
    expectRefused([&] { db.deleteRecord(); });
    expectRefused([&] { db.pack(); });
    expectRefused([&] { db.empty(); });
    expectRefused([&] { db.sortBy("NAME"); });
    EXPECT_EQ(db.field("NAME").getText(3), "A.ZIP");
    db.close();
    EXPECT_EQ(dir.readFile("T.DBF"), listingOf().bytes());
}

TEST(Navigation, EndOfTableAndRecordRange) {
    TempDir dir(true);
    dir.writeFile("T.DBF", listingOf().bytes());
    DataBase db("T");
    db.open();
    db.go(3);
    // Past the last record: the record number is the count plus one, and the buffer is all blanks
    // and not deleted.
    db.skip(1);
    EXPECT_TRUE(db.eof());
    EXPECT_EQ(db.recNo(), 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(db.recordBuffer()), db.recordWidth()), std::string(13, ' '));
    EXPECT_FALSE(db.isDeleted());
    db.skip(-1);
    EXPECT_EQ(db.recNo(), 3);
    // Skips beyond the first record stop at record 1. A go() outside 1 to the count throws
    // instead.
    db.skip(-5);
    EXPECT_EQ(db.recNo(), 1);
    db.skip(2);
    EXPECT_EQ(db.recNo(), 3);
    EXPECT_THROW(db.go(0), TableError);
    EXPECT_THROW(db.go(4), TableError);
    db.skip(1);
    // At end-of-table a field cannot be set. The blank buffer there holds no record of the file.
    try {
        db.field("NAME").setText("LOST");
        ADD_FAILURE() << "changed the end-of-table buffer";
    } catch (const TableError& e) {
        EXPECT_EQ(e.text(), "T.DBF: there is no record to change at the end of the table.");
    }
}

}  // namespace
