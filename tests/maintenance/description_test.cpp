/*
 * Tests reflowDescription, which reads description text from a stream and breaks it into listing
 * lines of at most 45 characters, and DescriptionImporter, which writes those lines into the
 * selected entry's description and continuation records in the working copy. Reflow cases pair an
 * input text with the lines expected. Merge cases write a listing, import at one record, then read
 * back the working copy after flushToDisk. Each merge case discards its working copy so that the
 * next case starts from its own listing.
 */
#include "maintenance/description.h"

#include <gtest/gtest.h>

#include <sstream>

#include "catalog/listing.h"
#include "listingfixture.h"

namespace {

std::string repeated(char c, std::size_t n) { return std::string(n, c); }

// 100 characters whose only blanks stand at positions 40 and 80.
std::string twoBlanks() {
    std::string line;
    // Letters a to z repeated, so the only blanks are the two set next.
    for (std::size_t i = 0; i < 100; ++i) line += static_cast<char>('a' + i % 26);
    line[40] = line[80] = ' ';
    return line;
}

std::vector<std::string> reflow(const std::string& text) {
    std::istringstream in(text);
    return reflowDescription(in);
}

struct ReflowCase {
    const char* what;
    std::string text;
    std::vector<std::string> lines;
};

TEST(ReflowDescription, CutsCarriesAndDropsAsDescriptionLinesNeed) {
    const std::string hundred = twoBlanks();
    const std::string forty = repeated('A', 40);
    // Example for the third case: 20 y, a blank at position 20, then 29 y make 50 characters; the
    // blank lies before 35, so the cut is hard at 45, giving 20 y, the blank and 24 y, then 5 y.
    const ReflowCase cases[] = {
        {"cut at the last blank from position 35 on, the carry joins the next line",
         hundred + "\r\nnext\r\n",
         {hundred.substr(0, 40), hundred.substr(41, 39), hundred.substr(81) + " next"}},
        {"no blank: cut hard at 45", repeated('x', 60) + "\r\ntail\r\n", {repeated('x', 45), repeated('x', 15) + " tail"}},
        {"a blank before position 35 does not count",
         repeated('y', 20) + " " + repeated('y', 29) + "\r\n",
         {repeated('y', 20) + " " + repeated('y', 24), repeated('y', 5)}},
        {"a carry of 44 is a line of its own", forty + " " + repeated('B', 44) + "\r\nnext\r\n",
         {forty, repeated('B', 44), "next"}},
        {"a carry of 45 is a line of its own", forty + " " + repeated('B', 45) + "\r\nnext\r\n",
         {forty, repeated('B', 45), "next"}},
        {"a carry of 43 joins the next line", forty + " " + repeated('B', 43) + "\r\nx\r\n",
         {forty, repeated('B', 43) + " x"}},
        {"a longer carry is cut again before anything more is read",
         forty + " " + repeated('B', 60) + "\r\nnext\r\n",
         {forty, repeated('B', 45), repeated('B', 15) + " next"}},
        {"blanks around the carry go", forty + "     tail   \r\n", {forty + "    ", "tail"}},
        {"empty and blank-only lines make no line", "one\r\n\r\n     \r\ntwo\r\n\r\n", {"one", "two"}},
        {"a carry waiting before an empty line is a line of its own",
         forty + " carried\r\n\r\nafter\r\n",
         {forty, "carried ", "after"}},
        {"leading blanks stay", "   indented\r\n", {"   indented"}},
        {"a cut at the last blank can leave only blanks before it", repeated(' ', 52) + "'\r\n",
         {repeated(' ', 44), "'"}},
        {"a last line without a line end, and LF alone", "one\ntwo", {"one", "two"}},
        {"a carry left at the end of the text", repeated('z', 50), {repeated('z', 45), repeated('z', 5)}},
        {"Ctrl+Z ends the text", "one\r\ntwo\x1A\r\ngarbage\r\n", {"one", "two"}},
        {"code page characters pass as they are", "Gr\x81n \xAE" "deluxe\xAF \xC9\xCD\xBB\r\n",
         {"Gr\x81n \xAE" "deluxe\xAF \xC9\xCD\xBB"}},
        {"blank lines only", "\r\n   \r\n\r\n", {}},
        {"nothing at all", "", {}},
    };
    // The case's description names the failing case in the output.
    for (const ReflowCase& c : cases) EXPECT_EQ(reflow(c.text), c.lines) << c.what;
}

// DESCRIPTIO of an entry: the line in characters 1-45, the owner from 47.
std::string entryText(const std::string& line, const std::string& owner) {
    // Pads the line with blanks to width plus one, so the owner starts at character 47; the line
    // must be no longer than the width.
    return line + std::string(Listing::descriptionLineWidth + 1 - line.size(), ' ') + owner;
}

class DescriptionImporterTest : public ListingFixture {
protected:
    // Imports the text into directory 1's entry at the record and returns
    // the working copy.
    Lines importInto(long record, const std::string& text) {
        catalog.selectDirectory("FILES", 1);
        catalog.go(record);
        // "WORK\\" is where the importer puts its temporary table, as
        // TheLinesStandInTheTemporaryTable reads it back.
        DescriptionImporter importer(catalog, "WORK\\");
        std::istringstream in(text);
        importer.importDescription(in);
        EXPECT_EQ(catalog.recNo(), record) << "the working copy stands on the entry again";
        // Flushed so that the table read from disk shows the import.
        catalog.flushToDisk();
        return readTable(catalog.fileName());
    }
    void SetUp() override {
        ListingFixture::SetUp();
        // The import's temporary table is written into WORK, so the folder must exist before any
        // import.
        std::filesystem::create_directory("WORK");
    }
};

struct MergeCase {
    const char* what;
    Rows listing;
    long record;
    std::string text;
    Lines expected;
};

TEST_F(DescriptionImporterTest, MergesLinesIntoTheEntryAndItsContinuationLines) {
    const std::string owner = "Mary Jones";
    // The owner padded after the first 45 characters survives each import; only the line part of
    // the entry's description changes.
    const MergeCase cases[] = {
        {"three lines for an entry without continuation lines: two inserted below it, later records move down",
         {{"0", "", "", "", "Header"},
          {"1", "A.ZIP", "2", "19950321", entryText("Old", owner), "3"},
          {"1", "B.ZIP", "1", "19960101", "Bee", "0"},
          {"2", "", "", "", "bee's line"}},
         2,
         "First\r\nSecond\r\nThird\r\n",
         {" |0||||Header|",
          " |1|A.ZIP|2|19950321|" + entryText("First", owner) + "|3",
          " |2||||Second|",
          " |2||||Third|",
          " |1|B.ZIP|1|19960101|Bee|0",
          " |2||||bee's line|"}},
        {"fewer lines than continuation lines: the rest keep their text, nothing moves",
         {{"1", "A.ZIP", "2", "19950321", entryText("Old", owner), "3"},
          {"2", "", "", "", "old two"},
          {"2", "", "", "", "old three"},
          {"2", "", "", "", "old four"},
          {"0", "", "", "", "Comment"}},
         1,
         "New one\r\nNew two\r\n",
         {" |1|A.ZIP|2|19950321|" + entryText("New one", owner) + "|3",
          " |2||||New two|",
          " |2||||old three|",
          " |2||||old four|",
          " |0||||Comment|"}},
        {"only blank lines: the first line is cleared, the owner and the rest stay",
         {{"1", "A.ZIP", "2", "19950321", entryText("Old", owner), "3"}, {"2", "", "", "", "old two"}},
         1,
         "\r\n   \r\n",
         {" |1|A.ZIP|2|19950321|" + entryText("", owner) + "|3", " |2||||old two|"}},
        {"a new-file entry at the end becomes a file entry; its lines are appended",
         {{"0", "", "", "", "Header"}, {"4", "NEW.ZIP", "1", "20030214", "", "0"}},
         2,
         "New\r\nupload\r\n",
         {" |0||||Header|", " |1|NEW.ZIP|1|20030214|New|0", " |2||||upload|"}},
        {"deletion marks move with their records; the inserted lines are not deleted",
         {{"1", "A.ZIP", "2", "19950321", "Old", "3"},
          {"*", "1", "GONE.ZIP", "1", "19950321", "Gone", "0"},
          {"*", "2", "", "", "", "gone's line"}},
         1,
         "One\r\nTwo\r\nThree\r\n",
         {" |1|A.ZIP|2|19950321|One|3",
          " |2||||Two|",
          " |2||||Three|",
          "*|1|GONE.ZIP|1|19950321|Gone|0",
          "*|2||||gone's line|"}},
    };
    for (const MergeCase& c : cases) {
        writeListing(1, c.listing);
        EXPECT_EQ(importInto(c.record, c.text), c.expected) << c.what;
        // Discarding the working copy frees the directory, so the next case's writeListing and
        // selection start afresh.
        catalog.discardWorkingCopy();
    }
}

TEST_F(DescriptionImporterTest, TheLinesStandInTheTemporaryTable) {
    writeListing(1, {{"1", "A.ZIP", "2", "19950321", "Old", "3"}});
    importInto(1, "One\r\n" + repeated('x', 50) + "\r\n");
    // One record per reflowed line: the 50 x are cut into 45 and 5.
    EXPECT_EQ(readTable("WORK\\import00.$$$"), (Lines{" |One", " |" + repeated('x', 45), " |xxxxx"}));
    EXPECT_EQ(oracleTable("dbfread", (home / "WORK/import00.$$$").string()).size(), 3u);
}

TEST_F(DescriptionImporterTest, AStreamThatCannotBeReadIsRefused) {
    writeListing(1, {{"1", "A.ZIP", "2", "19950321", "Old", "3"}});
    catalog.selectDirectory("FILES", 1);
    DescriptionImporter importer(catalog, "WORK\\");
    std::istringstream failed("text");
    // The stream is failed before the import starts; the import must throw rather than read
    // nothing and clear the entry.
    failed.setstate(std::ios::failbit);
    try {
        importer.importDescription(failed);
        FAIL() << "a failed stream was imported";
    } catch (const MessageError& failure) {
        EXPECT_EQ(failure.text(), "Import Failed: invalid stream.");
    }
    catalog.flushToDisk();
    // The refused import left the entry as it was.
    EXPECT_EQ(readTable(catalog.fileName()), (Lines{" |1|A.ZIP|2|19950321|Old|3"}));
}

}  // namespace
