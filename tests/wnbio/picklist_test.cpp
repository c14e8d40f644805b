/*
 * Tests a boxed, scrolling pick list driven by scripted keys, and a table-backed source for its
 * entries. ListSource serves fixed texts by 1-based number, and makeList places every list in the
 * same frame. Each key read leaves a screen snapshot, from which highlightOf and topEntry recover
 * the highlighted entry and the top visible entry. The tests check the opening position, movement
 * and scrolling, first-letter search, screen restoration after Esc or Enter, the empty list and
 * out-of-range selections. The last two tests check that FieldPickListSource strips field texts,
 * reads each once and passes table errors on.
 */
#include "wnbio/picklist.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "support/tempdir.h"
#include "wnbbase/database.h"
#include "support/screentest.h"

namespace {

// Serves texts by 1-based entry number. at() throws for a number outside the list.
class ListSource : public PickListSource {
public:
    explicit ListSource(std::vector<std::string> texts) : texts_(std::move(texts)) {}
    std::string_view entryText(long n) override { return texts_.at(static_cast<std::size_t>(n - 1)); }

private:
    std::vector<std::string> texts_;
};

// Builds prefix01, prefix02 and so on with two-digit numbers, so numbered("Entry ", 40) gives
// Entry 01 to Entry 40.
std::vector<std::string> numbered(std::string_view prefix, int count) {
    std::vector<std::string> texts;
    for (int i = 1; i <= count; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "%02d", i);
        texts.push_back(std::string(prefix) + number);
    }
    return texts;
}

// The areas list's geometry: frame 15, 4 to 27, 20; entries on rows 5 to 19.
PickList makeList(std::vector<std::string> texts) {
    // With this frame the entries fill columns 16 to 26 of rows 5 to 19, the area that highlightOf
    // and topEntry read.
    PickList list(15, 4, 11, 15, std::make_unique<ListSource>(std::move(texts)));
    list.setTitle("AREAS");
    return list;
}

constexpr std::uint8_t highlightAttribute = 0x7E;   // yellow on light grey

struct Highlight {
    // -1 means no highlighted cell was found.
    int row = -1;
    std::string text;
    bool operator==(const Highlight&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Highlight& h) { return out << "row " << h.row << " \"" << h.text << "\""; }

// The highlighted cells inside the box; more than one row is reported as row -2.
Highlight highlightOf(const MemoryScreen& screen) {
    // Only cells in the highlight attribute are collected, so text holds just the highlighted
    // characters. The highlight of FILES covers five cells, not the whole row.
    Highlight found;
    for (int y = 5; y <= 19; ++y)
        for (int x = 16; x <= 26; ++x)
            if (screen.attrAt(x, y) == highlightAttribute) {
                if (found.row != -1 && found.row != y) return {-2, ""};
                found.row = y;
                found.text += static_cast<char>(screen.charAt(x, y));
            }
    return found;
}

std::string topEntry(const MemoryScreen& screen) {
    // Row 5 holds the top entry, and trailing blanks are cut. An all-blank row gives an empty
    // string, because npos plus one wraps to 0.
    std::string text = screen.render(16, 5, 26, 5).front();
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST(PickList, ThreeEntriesInFifteenRows) {
    CapturingConsole console;
    PickList list = makeList({"FILES", "UPLOADS", "CDROM"});
    // Down, Down reach CDROM, and a third Down holds there. PgUp goes to FILES, PgDn back to
    // CDROM, and Enter chooses it.
    console.keyboard.push({Key::down, Key::down, Key::down, Key::pgUp, Key::pgDn, Key::enter});
    // run returns the number of the entry chosen with Enter, here 3.
    EXPECT_EQ(list.run(1, 3, 1), 3);

    auto& seen = console.keyboard.seen;
    ASSERT_EQ(seen.size(), 6u);
    // seen[0] is the screen as the first key is read. It holds the title in the top border, three
    // entries, twelve blank rows and the bottom border, plus two columns right of the frame and
    // one row below it.
    std::string expected = "╔═╡ AREAS ╞═╗  \n"
                           "║FILES      ║  \n"
                           "║UPLOADS    ║  \n"
                           "║CDROM      ║  \n";
    for (int i = 0; i < 12; ++i) expected += "║           ║  \n";
    expected += "╚═══════════╝  \n";
    expected += "               \n";
    EXPECT_EQ(seen[0].picture(15, 4, 29, 21), expected);
    // l marks the list colour 0x4F, h the highlight and s 0x08, a two-column band that starts one
    // row below the frame's top. A dot is any other attribute.
    EXPECT_EQ(colourMap(seen[0], 15, 4, 29, 6, {{0x4F, 'l'}, {highlightAttribute, 'h'}, {0x08, 's'}}),
              "lllllllllllll..\n"
              "lhhhhhlllllllss\n"
              "lllllllllllllss\n");
    EXPECT_EQ(seen[0].cursorShape(), cursorHidden);

    // Element i is the highlight as key i is read, that is, after all keys before it.
    const Highlight expectedAfter[] = {{5, "FILES"}, {6, "UPLOADS"}, {7, "CDROM"}, {7, "CDROM"}, {5, "FILES"}, {7, "CDROM"}};
    for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(highlightOf(seen[i]), expectedAfter[i]) << "after key " << i;
    EXPECT_EQ(seen[3].picture(), seen[2].picture());   // Down on the last entry does nothing
}

TEST(PickList, OpeningRowFillsTheBoxWherePossible) {
    struct Case {
        long selection;
        std::string top;
        Highlight highlight;
    };
    // With 40 entries in fifteen rows, a selection within the first fifteen keeps entry 1 on top.
    // A later one is put on the top row, but never so far that rows below entry 40 stay empty. So
    // 30 and 40 both give top 26, with 30 on row 5 + 4 = 9.
    const Case cases[] = {
        {40, "Entry 26", {19, "Entry 40"}},
        {20, "Entry 20", {5, "Entry 20"}},
        {10, "Entry 01", {14, "Entry 10"}},
        {15, "Entry 01", {19, "Entry 15"}},
        {30, "Entry 26", {9, "Entry 30"}},
        {0, "Entry 01", {5, "Entry 01"}},   // keeps the entry chosen last: 1 at first
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selection);
        CapturingConsole console;
        PickList list = makeList(numbered("Entry ", 40));
        console.keyboard.push(Key::esc);
        // Esc returns 0 whatever the selection.
        EXPECT_EQ(list.run(1, 40, c.selection), 0);
        EXPECT_EQ(topEntry(console.keyboard.seen[0]), c.top);
        EXPECT_EQ(highlightOf(console.keyboard.seen[0]), c.highlight);
    }
}

TEST(PickList, MovesAndScrolls) {
    struct Step {
        std::string name;
        std::vector<unsigned> keys;
        std::string top;
        Highlight highlight;
    };
    const std::vector<unsigned> fourteenDowns(14, Key::down);
    const Step steps[] = {
        {"Down within the rows", fourteenDowns, "Entry 01", {19, "Entry 15"}},
        {"Down on the last row scrolls", {Key::down}, "Entry 02", {19, "Entry 16"}},
        {"Up within the rows", {Key::up}, "Entry 02", {18, "Entry 15"}},
        {"Home", {Key::home}, "Entry 01", {5, "Entry 01"}},
        {"Up on the first entry", {Key::up}, "Entry 01", {5, "Entry 01"}},
        {"End", {Key::end}, "Entry 26", {19, "Entry 40"}},
        {"PgUp moves to the top row, then scrolls", {Key::pgUp}, "Entry 25", {5, "Entry 25"}},
        {"Up on the top row scrolls", {Key::up}, "Entry 24", {5, "Entry 24"}},
        {"PgDn", {Key::pgDn}, "Entry 25", {19, "Entry 39"}},
        {"PgDn stops at the last entry", {Key::pgDn}, "Entry 26", {19, "Entry 40"}},
        {"other keys are ignored", {Key::f2, Key::del, '!'}, "Entry 26", {19, "Entry 40"}},
    };
    CapturingConsole console;
    PickList list = makeList(numbered("Entry ", 40));
    // Nothing is read until run, so pending() after each step counts every key through that step.
    // The snapshot at that index is the screen as the next step's first key, or the final Enter,
    // is read, which is the state after the step.
    std::vector<std::size_t> checkpoints;
    for (const auto& step : steps) {
        for (unsigned key : step.keys) console.keyboard.push(key);
        checkpoints.push_back(console.keyboard.pending());
    }
    console.keyboard.push(Key::enter);
    // The last step leaves entry 40 highlighted, and Enter returns it.
    EXPECT_EQ(list.run(1, 40, 1), 40);
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(steps[i].name);
        const MemoryScreen& shown = console.keyboard.seen.at(checkpoints[i]);
        EXPECT_EQ(topEntry(shown), steps[i].top);
        EXPECT_EQ(highlightOf(shown), steps[i].highlight);
    }
}

TEST(PickList, FirstLetterSearch) {
    struct Case {
        long start;
        unsigned key;
        long found;
    };
    // The search starts at the current entry, ignores case and wraps past the last entry. Without
    // a match the selection stays.
    const Case cases[] = {
        {1, 'b', 2},   // Alpha: the next entry with b, either case
        {2, 'B', 2},   // the current entry matches: nothing moves
        {3, 'b', 3},
        {1, 'x', 1},   // a full circle back to the start
        {2, 'x', 2},
        {3, 'c', 4},
        {4, 'a', 1},   // wraps after the last entry
        {4, 'b', 2},
        {1, '7', 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " " + static_cast<char>(c.key));
        CapturingConsole console;
        PickList list = makeList({"Alpha", "beta", "Bravo", "Charlie"});
        console.keyboard.push({c.key, Key::enter});
        EXPECT_EQ(list.run(1, 4, c.start), c.found);
    }
}

TEST(PickList, SearchKeepsTheHighlightOnTheFirstMatch) {
    CapturingConsole console;
    PickList list = makeList({"Alpha", "beta", "Bravo", "Charlie"});
    // seen[1] follows x, which matches nothing; seen[2] follows b; seen[3] follows B, which beta
    // itself matches.
    console.keyboard.push({'x', 'b', 'B', Key::enter});
    EXPECT_EQ(list.run(1, 4, 1), 2);
    const auto& seen = console.keyboard.seen;
    EXPECT_EQ(highlightOf(seen[1]), (Highlight{5, "Alpha"}));
    EXPECT_EQ(highlightOf(seen[2]), (Highlight{6, "beta"}));
    EXPECT_EQ(highlightOf(seen[3]), (Highlight{6, "beta"}));
}

TEST(PickList, SearchWrapsToTheFirstPage) {
    // Twenty entries: A01 to A19, then B20.
    std::vector<std::string> texts = numbered("A", 19);
    texts.push_back("B20");
    CapturingConsole console;
    PickList list = makeList(texts);
    console.keyboard.push({'a', 'b', Key::enter});
    // Selection 20 opens with A06 on top (20 - 14). 'a' wraps to A01 and scrolls back to the first
    // page. 'b' then reaches B20 on the bottom row, with A06 on top again.
    EXPECT_EQ(list.run(1, 20, 20), 20);
    const auto& seen = console.keyboard.seen;
    EXPECT_EQ(topEntry(seen[0]), "A06");
    EXPECT_EQ(topEntry(seen[1]), "A01");
    EXPECT_EQ(highlightOf(seen[1]), (Highlight{5, "A01"}));
    EXPECT_EQ(topEntry(seen[2]), "A06");
    EXPECT_EQ(highlightOf(seen[2]), (Highlight{19, "B20"}));
}

// Cursor, colours, shape and every cell are as before the list opened.
void expectScreenAsBefore(const ScreenImage& before) {
    ScreenImage after;
    saveScreen(after);
    EXPECT_EQ(after.cells, before.cells);
    EXPECT_EQ(after.state.attribute, before.state.attribute);
    EXPECT_EQ(after.state.cursorShape, before.state.cursorShape);
    EXPECT_EQ(after.state.cursorColumn, before.state.cursorColumn);
    EXPECT_EQ(after.state.cursorRow, before.state.cursorRow);
}

// Sets the state the list must restore: desktop, text under the box, attribute 0x2A, cursor at 7,
// 22 and a block cursor.
ScreenImage busyScreen() {
    theScreen->drawDesktop("Pick");
    theScreen->setCursor(10, 10);
    theScreen->write("text under the list");
    theScreen->attribute = 0x2A;
    theScreen->setCursor(7, 22);
    theScreen->setCursorShape(cursorBlock);
    ScreenImage image;
    saveScreen(image);
    return image;
}

TEST(PickList, EscAndEnterPutTheScreenBack) {
    CapturingConsole console;
    const ScreenImage before = busyScreen();
    PickList list = makeList(numbered("Entry ", 40));

    console.keyboard.push({Key::down, Key::down, Key::esc});
    // Both ways of leaving must restore the screen. Esc returns 0 even after moving.
    EXPECT_EQ(list.run(1, 40, 1), 0);
    expectScreenAsBefore(before);

    console.keyboard.push({Key::down, Key::down, Key::down, Key::down, Key::down, Key::down, Key::enter});
    // Six Downs from entry 1 reach entry 7, which Enter returns.
    EXPECT_EQ(list.run(1, 40, 1), 7);
    expectScreenAsBefore(before);

    // Selection 0 starts on the entry chosen last.
    console.keyboard.push(Key::enter);
    EXPECT_EQ(list.run(1, 40, 0), 7);
}

TEST(PickList, EmptyListShowsAnEmptyBoxAndReturnsZero) {
    for (unsigned leave : {Key::enter, Key::esc}) {
        CapturingConsole console;
        const ScreenImage before = busyScreen();
        PickList list = makeList({});
        // None of these keys can change anything, so the screen as the leave key is read, seen[5],
        // equals the first one.
        console.keyboard.push({Key::down, 'a', Key::home, Key::end, Key::pgDn, leave});
        // With no entries, run returns 0 for Enter as for Esc.
        EXPECT_EQ(list.run(1, 0, 0), 0);
        std::string expected = "╔═╡ AREAS ╞═╗\n";
        for (int i = 0; i < 15; ++i) expected += "║           ║\n";
        expected += "╚═══════════╝\n";
        EXPECT_EQ(console.keyboard.seen[0].picture(15, 4, 27, 20), expected);
        EXPECT_EQ(console.keyboard.seen[5].picture(), console.keyboard.seen[0].picture());
        expectScreenAsBefore(before);
    }
}

TEST(PickList, SelectionOutsideTheRangeIsTakenAsTheNearestEntry) {
    struct Case {
        long selection;
        long chosen;
    };
    // 9, past the last of three entries, becomes 3, and -2 becomes 1.
    for (const auto& c : {Case{9, 3}, Case{-2, 1}}) {
        SCOPED_TRACE(c.selection);
        CapturingConsole console;
        PickList list = makeList({"FILES", "UPLOADS", "CDROM"});
        console.keyboard.push(Key::enter);
        EXPECT_EQ(list.run(1, 3, c.selection), c.chosen);
    }
}

TEST(FieldPickListSource, EntriesAreTheFieldsRecordsStrippedAndReadOnce) {
    TempDir folder(true);
    DataBase areas("ANAMES.DBF");
    areas.addField("FILEAREA", 'C', 11);
    areas.create();
    // Names with leading or trailing blanks, which the source strips.
    for (const char* name : {"  FILES", "UPLOADS ", "CDROM"}) {
        areas.appendBlank();
        areas.field("FILEAREA").setText(name);
    }
    FieldPickListSource source(areas, "FILEAREA");
    EXPECT_EQ(source.count(), 3);
    EXPECT_EQ(source.entryText(1), "FILES");
    EXPECT_EQ(source.entryText(3), "CDROM");

    // A text once read is not read again.
    areas.go(1);
    // Record 1 changes after being read, yet its cached text is returned. Entry 2 is read only
    // now, with the table on record 1, and still comes out right.
    areas.field("FILEAREA").setText("CHANGED");
    EXPECT_EQ(source.entryText(1), "FILES");
    EXPECT_EQ(source.entryText(2), "UPLOADS");
    // A number past the last record throws MessageError.
    EXPECT_THROW(source.entryText(4), MessageError);
    areas.close();
}

TEST(FieldPickListSource, TableErrorsReachTheCaller) {
    TempDir folder(true);
    DataBase areas("ANAMES.DBF");
    areas.addField("FILEAREA", 'C', 11);
    areas.create();
    areas.appendBlank();
    // An unknown field name is accepted here. The error comes at the first entryText, as a
    // TableError naming the field.
    FieldPickListSource source(areas, "AREANAME");
    try {
        source.entryText(1);
        FAIL() << "no error";
    } catch (const TableError& error) {
        EXPECT_STREQ(error.what(), "AREANAME: Invalid Field.");
    }
    areas.close();
}

}  // namespace
