// The table inspector run as the operator runs it: CSV checked against an
// independent reader, the header report of odd tables, and the one-line
// failures of damaged ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/oracle.h"
#include "support/program.h"
#include "support/tempdir.h"
#include "wnbbase/database.h"
#include "support/rawtable.h"

namespace {

// Path of the inspector under test, made by joining the VRK_BUILD_DIR string literal with
// "/vrkdbf", so that macro has to be defined as a string literal at compile time.
const std::string kVrkdbf = VRK_BUILD_DIR "/vrkdbf";

// Passes the arguments to runProgram. Each test then reads exitCode, output and errors from the
// returned ProgramRun.
ProgramRun vrkdbf(const std::vector<std::string>& args) { return runProgram(kVrkdbf, args); }

// RFC 4180 records: fields split at commas, quoted fields with doubled
// quotes, records ended by CRLF (a bare LF would be a fault here).
std::vector<std::vector<std::string>> parseCsv(const std::string& text) {
    // A record is collected in row, and the field being read is collected in field. A field is
    // pushed only when a comma or a CRLF ends it, so anything still held when the loop stops
    // belongs to a record that was never ended.
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '"') {
            // Inside quotes every character joins the field, commas and CRLF included. A doubled
            // quote adds one quote and skips the second, so "say ""hi""" reads as say "hi". The
            // first lone quote ends the section.
            for (++i; i < text.size(); ++i) {
                if (text[i] != '"') field += text[i];
                else if (i + 1 < text.size() && text[i + 1] == '"') field += text[++i];
                else break;
            }
            // Steps over the closing quote. If the text ended inside the quotes, i passes the end
            // and the check below stops the loop.
            ++i;
        }
        // Stopping here leaves the unfinished field and row in place, so the check after the loop
        // reports the missing CRLF.
        if (i >= text.size()) break;
        // A comma ends a field only outside quotes. Commas inside quotes were already taken into
        // the field by the loop above.
        if (text[i] == ',') {
            row.push_back(std::move(field));
            field.clear();
            ++i;
        } else if (text.compare(i, 2, "\r\n") == 0) {
            // Only the CR LF pair ends a record. A lone CR or LF falls to the else branch and
            // becomes part of the field, which is why a bare LF line end shows up as a fault.
            row.push_back(std::move(field));
            field.clear();
            rows.push_back(std::move(row));
            row.clear();
            i += 2;
        } else {
            // Characters outside quotes join the field unchanged, leading blanks included.
            field += text[i++];
        }
    }
    // Empty text yields no rows and passes this check. Any leftover field or row means the last
    // record had no CRLF after it.
    EXPECT_TRUE(row.empty() && field.empty()) << "the last record has no CRLF";
    return rows;
}

// The CSV in the oracle's dump form: "fields A B ...", then the deletion
// flag and the values of each record after '|'.
std::vector<std::string> asDump(const std::vector<std::vector<std::string>>& rows) {
    // Turns parsed CSV rows into the line form that dbf_dump.py prints, so the two readers can be
    // compared line for line.
    std::vector<std::string> lines;
    std::string names = "fields";
    // Row 0 is the CSV header; its first column, the deletion flag, is skipped. rows.at(0) throws
    // std::out_of_range when the CSV produced no rows, and gtest reports that as a failure.
    for (std::size_t i = 1; i < rows.at(0).size(); ++i) names += " " + rows[0][i];
    lines.push_back(names);
    for (std::size_t r = 1; r < rows.size(); ++r) {
        // A "*" in the first column becomes "*". Any other value, the empty one included, becomes
        // a blank, the form the dump uses for records that are not deleted.
        std::string line = rows[r][0] == "*" ? "*" : " ";
        // Each value is written with a leading '|', so a record reads like " |ARCHIE.ZIP|12|...".
        for (std::size_t i = 1; i < rows[r].size(); ++i) line += "|" + rows[r][i];
        lines.push_back(line);
    }
    return lines;
}

// Splits at LF and drops it; a CR before the LF stays in the line. A final line without LF is
// still kept, and a trailing LF adds no empty line.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The field list of a dump line reduced to the names.
std::string namesOnly(const std::string& fieldsLine) {
    // Each word is cut at its first colon, so "NAME:C:12:0 SIZE:N:6:0" becomes "NAME SIZE". A word
    // without a colon stays whole, because find returns npos and substr then runs to the end.
    std::string names;
    std::istringstream in(fieldsLine);
    for (std::string word; in >> word;) names += (names.empty() ? "" : " ") + word.substr(0, word.find(':'));
    return names;
}

TEST(VrkdbfCsv, MatchesWhatAnIndependentReaderReads) {
    TempDir dir;
    const std::string table = (dir / "other.dbf").string();
    // Written by python3-dbf: every type the listings use, deleted records,
    // code page letters and box characters, blank values, commas and quotes.
    oracleOutput("dbf_write.py", {table, "NAME C(12); SIZE N(6,0); DATE D; FLAG L; NOTE C(40)"},
                 R"([" ", "ARCHIE.ZIP", 12, "19960315", true, "Caf\u00e9 \u00abdeluxe\u00bb"])" "\n"
                 R"(["*", "OLD.ZIP", 0, "19940909", false, "a, b and \"c\""])" "\n"
                 R"([" ", "", null, null, null, "\u2554\u2550\u2557 Gr\u00fcn \u00b0 \u00f1"])" "\n"
                 R"(["*", "NEG.TXT", -42, "20030214", true, ""])" "\n"
                 R"([" ", "LAST.TXT", 99999, "19991231", false, "  leading blanks stay"])" "\n");

    // The table is written by python3-dbf and read back by the inspector. Both sides are compared
    // against a third reader, dbfread, so no part of this test depends on the project's own table
    // layer.
    ProgramRun run = vrkdbf({"csv", table});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    // dbfread's dump of the same file is the expected value. Its first line carries the types and
    // widths that the CSV header lacks.
    std::vector<std::string> expected = linesOf(oracleOutput("dbf_dump.py", {"dbfread", table}));
    ASSERT_FALSE(expected.empty());
    // substr(7) drops the seven characters "fields " before the field list is cut down to its
    // names.
    expected[0] = "fields " + namesOnly(expected[0].substr(7));
    // Parsing the CSV also checks its quoting and CRLF record ends. The comparison then covers
    // deletion flags, the conversion of code page letters, blank values and kept leading blanks.
    EXPECT_EQ(asDump(parseCsv(run.output)), expected);
}

TEST(VrkdbfCsv, QuotesAsRfc4180AndKeepsValuesAsStored) {
    TempDir dir(true);
    DataBase db("Q.DBF");
    db.addField("TEXT", 'C', 12);
    db.addField("NUM", 'N', 5);
    db.addField("DAY", 'D', 8);
    db.addField("OK", 'L', 1);
    db.create();
    // The texts cover the cases that need quotes (a comma, a quote, an embedded CRLF), blanks on
    // both sides, and the single byte 0x82. The expected output shows that byte converted to é.
    const std::vector<std::string> texts = {"plain", "a,b", "say \"hi\"", "two\r\nlines", "  inner  ", "Caf\x82"};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // Each record starts blank. DAY and OK are set only on record 1 and NUM is i*10, so the
        // other records show empty date and logical fields and NUM values 0 to 50.
        db.appendBlank();
        db.field("TEXT").setText(texts[i]);
        db.field("NUM").setInteger(static_cast<long>(i) * 10);
        // The date is set as "12/31/99" and is expected in the CSV as 19991231, so dates come out
        // as stored, year first.
        if (i == 1) db.field("DAY").setText("12/31/99");
        if (i == 1) db.field("OK").setText("t");
        // Record 2 is deleted after its values are set, so its CSV row starts with "*".
        if (i == 2) db.deleteRecord();
    }
    db.close();

    ProgramRun run = vrkdbf({"csv", "Q.DBF"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // Only fields with a comma, quote or CRLF are quoted, and inner quotes are doubled. The
    // trailing blanks of "  inner  " are gone while its leading blanks stay.
    EXPECT_EQ(run.output,
              "_deleted,TEXT,NUM,DAY,OK\r\n"
              ",plain,0,,\r\n"
              ",\"a,b\",10,19991231,t\r\n"
              "*,\"say \"\"hi\"\"\",20,,\r\n"
              ",\"two\r\nlines\",30,,\r\n"
              ",  inner,40,,\r\n"
              ",Caf\u00e9,50,,\r\n");
}

TEST(VrkdbfPaths, DosStylePathsFindTheTableInAnyLetterCase) {
    TempDir dir(true);
    RawTable raw;
    raw.fields = {{"NAME", 'C', 4}};
    // The first byte of a raw record is the deletion flag, here a blank, followed by the 4-byte
    // NAME value.
    raw.records = {" ABCD"};
    dir.writeFile("dirfiles/1/files001.dbf", raw.bytes());

    // The file is written in lower case under forward slashes, but it is named here with
    // backslashes and capitals. It is found only if the lookup ignores letter case.
    ProgramRun run = vrkdbf({"csv", "DIRFILES\\1\\FILES001.DBF"});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.output, "_deleted,NAME\r\n,ABCD\r\n");
}

// A listing-like table of three records, changed per case.
RawTable smallTable() {
    // Builds one 17-byte record: the flag, the name padded with blanks to 12, and the size
    // right-aligned in 4. For example, "12" becomes "  12".
    auto record = [](char flag, std::string name, std::string size) {
        name.resize(12, ' ');
        return flag + name + std::string(4 - size.size(), ' ') + size;
    };
    RawTable raw;
    raw.fields = {{"NAME", 'C', 12}, {"SIZE", 'N', 4}};
    // The middle record is deleted, so every table built from this one holds one deleted record
    // among three.
    raw.records = {record(' ', "ARCHIE.ZIP", "12"), record('*', "GONE.ZIP", "3"), record(' ', "README.", "1")};
    return raw;
}

// Each call starts from a fresh copy of the small table, so the change made for one case never
// carries into another.
RawTable changed(std::function<void(RawTable&)> change) {
    RawTable raw = smallTable();
    change(raw);
    return raw;
}

TEST(VrkdbfInfo, ShowsTheHeaderAndTheFields) {
    TempDir dir(true);
    dir.writeFile("T.DBF", smallTable().bytes());
    ProgramRun run = vrkdbf({"info", "T.DBF"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // Header length 97 is 32 bytes of header plus 32 for each of the two field descriptors plus 1
    // terminator byte. Offsets start at 1 after the deletion flag, so SIZE starts at 1 + 12 = 13.
    EXPECT_EQ(run.output,
              "Table:          T.DBF\n"
              "Version:        0x03  dBASE III without memo (or dBASE IV, FoxPro, Clipper without memo)\n"
              "Last update:    1995-03-21\n"
              "Records:        3 by the header, 3 by the file size\n"
              "Header length:  97 bytes\n"
              "Record length:  17 bytes (deletion flag and fields)\n"
              "Code page mark: 0x00  none\n"
              "Fields:         2\n"
              "    #  Name        Type  Width  Dec  Offset\n"
              "    1  NAME        C        12    0       1\n"
              "    2  SIZE        N         4    0      13\n"
              "Problems:       none\n");
}

TEST(VrkdbfInfo, ListsWhatIsOddAboutATable) {
    struct Case {
        const char* what;
        RawTable table;
        std::vector<std::string> expected;   // lines that must appear
    };
    // In the count-below case, the byte after the one counted record is the second record's '*'
    // (0x2A). That is why the end-of-file marker is reported as wrong there.
    const std::vector<Case> cases = {
        {"count above the records", changed([](RawTable& t) { t.count = 5; }),
         {"Records:        5 by the header, 3 by the file size",
          "  - the header counts 5 records, the file size gives 3 (the file is cut short)"}},
        {"count below the records", changed([](RawTable& t) { t.count = 1; }),
         {"Records:        1 by the header, 3 by the file size",
          "  - the header counts 1 records, the file size gives 3 (the records after the counted ones are not read)",
          "  - after the last record stands 0x2A instead of the end-of-file marker (0x1A)"}},
        {"no end marker", changed([](RawTable& t) { t.endMarker = false; }),
         {"  - the end-of-file marker (0x1A) after the last record is missing"}},
        {"bytes after the marker", changed([](RawTable& t) { t.trailer = "xyz"; }),
         {"  - the file ends with 4 bytes that make no whole record"}},
        {"header padding", changed([](RawTable& t) { t.padding = 5; }),
         {"  - the header holds 5 bytes after the terminator of the field descriptors"}},
        {"garbage after a name's NUL", changed([](RawTable& t) { t.fields[1].nameTail = "JUNK"; }),
         {"  - field SIZE: bytes other than NUL follow the NUL that ends its name"}},
        {"odd deletion flag", changed([](RawTable& t) { t.records[2][0] = 'X'; }),
         {"  - records with a deletion flag other than ' ' and '*': 1 (the first: record 3, 0x58)"}},
        {"records longer than the fields", changed([](RawTable& t) {
             // The record length grows by one and every record gets one more blank, so the file
             // size still matches. Only the 1-byte gap between the field widths (17) and the
             // record length (18) is left to report.
             t.recordLength = 18;
             for (std::string& r : t.records) r += ' ';
         }),
         {"  - the records are 1 bytes longer than their fields"}},
        {"control bytes in a name", changed([](RawTable& t) { t.fields[1].name = "\x1B[2J\x0E"; }),
         {"    2  \u2190[2J\u266B       N         4    0      13",
          "  - field \u2190[2J\u266B: its name holds characters other than capitals, digits and _"}},
        {"two fields of one name", changed([](RawTable& t) { t.fields[1].name = "name"; }),
         {"  - field name has the name of an earlier field: only the first is found by name",
          "  - field name: its name holds characters other than capitals, digits and _"}},
        {"dBASE III with memo", changed([](RawTable& t) { t.version = 0x83; }),
         {"Version:        0x83  dBASE III with memo (.DBT)", "Problems:       none"}},
        {"Visual FoxPro backlink", changed([](RawTable& t) {
             // With version 0x30, 263 bytes after the descriptor terminator give "Problems: none",
             // while 5 such bytes under version 0x03 are reported.
             t.version = 0x30;
             t.padding = 263;
         }),
         {"Version:        0x30  Visual FoxPro", "Problems:       none"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir(true);
        dir.writeFile("T.DBF", c.table.bytes());
        ProgramRun run = vrkdbf({"info", "T.DBF"});
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        std::vector<std::string> lines = linesOf(run.output);
        // Each expected line must appear somewhere in the report. Their order and the other lines
        // of the report are not checked.
        for (const std::string& line : c.expected)
            EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\nin:\n" << run.output;
        // The table's bytes are compared with the image written, so info must leave the file
        // exactly as it was.
        EXPECT_EQ(dir.readFile("T.DBF"), c.table.bytes()) << "the inspector must not write";
    }
}

TEST(VrkdbfFailures, DamagedOrMissingTablesGiveOneLineAndStatus1) {
    struct Case {
        const char* what;
        std::optional<std::string> image;   // none: no such file
        std::string message;
    };
    // Every case below runs under both info and csv. Each must fail with exit status 1, nothing on
    // standard output, and exactly one line on standard error.
    const std::string table = smallTable().bytes();
    const std::vector<Case> cases = {
        {"missing", std::nullopt, "vrkdbf: T.DBF cannot be opened: No such file or directory.\n"},
        {"empty file", "", "vrkdbf: T.DBF is damaged: the file is shorter than a table header.\n"},
        {"31 bytes", table.substr(0, 31), "vrkdbf: T.DBF is damaged: the file is shorter than a table header.\n"},
        {"header cut off", table.substr(0, 60), "vrkdbf: T.DBF is damaged: the header is longer than the file.\n"},
        {"record length 0", changed([](RawTable& t) { t.recordLength = 0; }).bytes(),
         "vrkdbf: T.DBF is damaged: the record length is 0.\n"},
        {"widths overrun the record", changed([](RawTable& t) { t.recordLength = 10; }).bytes(),
         "vrkdbf: T.DBF is damaged: the field widths (16) overrun the record length (10).\n"},
        {"no valid type", changed([](RawTable& t) { t.fields[0].type = '\x02'; }).bytes(),
         "vrkdbf: T.DBF is damaged: field NAME has no valid type.\n"},
        {"no valid type, control bytes in the name", changed([](RawTable& t) {
             // Control bytes in a field name appear in the error message as printable symbols,
             // just as they do in the info field listing.
             t.fields[0].name = "N\x1B]0;X\x07";
             t.fields[0].type = '\x02';
         }).bytes(),
         "vrkdbf: T.DBF is damaged: field N\u2190]0;X\u2022 has no valid type.\n"},
    };
    for (const Case& c : cases) {
        for (const char* command : {"info", "csv"}) {
            SCOPED_TRACE(std::string(c.what) + ", " + command);
            TempDir dir(true);
            // With no image, no file is written, so the open itself fails.
            if (c.image) dir.writeFile("T.DBF", *c.image);
            ProgramRun run = vrkdbf({command, "T.DBF"});
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.output, "");
            EXPECT_EQ(run.errors, c.message);
        }
    }

    TempDir dir(true);
    // A folder named like a table reaches the open error path rather than a damage message.
    std::filesystem::create_directory(dir / "FOLDER.DBF");
    ProgramRun run = vrkdbf({"info", "FOLDER.DBF"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors, "vrkdbf: FOLDER.DBF cannot be opened: Is a directory.\n");
}

// A header that counts fewer records than the file holds: repair asks, and
// only a yes (or --yes, for scripts) sets the count from the whole records.
TEST(VrkdbfRepair, SetsTheCountFromTheWholeRecordsAfterAsking) {
    TempDir dir(true);
    // The header counts 1 of the 3 records the file holds.
    const std::string miscounted = changed([](RawTable& t) { t.count = 1; }).bytes();
    const std::string whole = smallTable().bytes();
    // The two images must differ, or the check of repaired against unrepaired bytes below would
    // prove nothing.
    ASSERT_NE(miscounted, whole);
    struct Case {
        std::vector<std::string> args;
        std::string input;
        int exitCode;
        std::string output;
        bool repaired;
    };
    // A "n" answer and empty input (end of file) both decline with status 1. Only "y" or --yes
    // changes the file, and --yes prints no question.
    const std::vector<Case> cases = {
        {{"repair", "T.DBF"}, "n\n", 1, "Set the record count of T.DBF from 1 to 3 (y/N)? Nothing was changed.\n", false},
        {{"repair", "T.DBF"}, "", 1, "Set the record count of T.DBF from 1 to 3 (y/N)? Nothing was changed.\n", false},
        {{"repair", "T.DBF"}, "y\n", 0,
         "Set the record count of T.DBF from 1 to 3 (y/N)? T.DBF: the header now counts 3 records.\n", true},
        {{"repair", "T.DBF", "--yes"}, "", 0, "T.DBF: the header now counts 3 records.\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.size() == 3 ? "--yes" : "answer " + c.input);
        // Each case starts again from the miscounted image, since an earlier case may already have
        // repaired the file.
        dir.writeFile("T.DBF", miscounted);
        ProgramRun run = runProgram(kVrkdbf, c.args, c.input);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.errors;
        EXPECT_EQ(run.output, c.output);
        const std::string after = dir.readFile("T.DBF");
        // Only the count (and the date of the last update beside it) changes.
        EXPECT_EQ(after.substr(dbf::header.recordCount.at), (c.repaired ? whole : miscounted).substr(dbf::header.recordCount.at));
    }
    // The last case repaired the file, so a plain repair now finds the count right and exits 0
    // without asking.
    ProgramRun run = vrkdbf({"repair", "T.DBF"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "T.DBF: the header counts 3 records, as many as the file holds; nothing to repair.\n");
}

TEST(VrkdbfUsage, WrongArgumentsPrintTheUsageAndGive2) {
    // The argument lists are: none, a command without a file, an unknown command, two files, and
    // an unknown option. Each must give status 2, the usage on standard error, and nothing on
    // standard output.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{}, {"info"}, {"dump", "T.DBF"}, {"csv", "A.DBF", "B.DBF"}, {"repair", "T.DBF", "--no"}}) {
        ProgramRun run = vrkdbf(args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.errors.find("usage: vrkdbf info FILE"), std::string::npos);
        EXPECT_EQ(run.output, "");
    }
}

}  // namespace
