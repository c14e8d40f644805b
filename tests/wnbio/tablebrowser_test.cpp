/*
 * Tests TableBrowser through NumberBrowser, which draws each record as "Record n", logs the keys
 * passed to it and counts page draws. Each test builds a NumberTable and a CapturingConsole, whose
 * keyboard keeps a copy of the screen at every key read, then runs the browser until Esc. pageOf
 * reduces such a copy to a Page, and checkMoves compares one copy per key. The layout tested puts
 * the frame's top on the browser's row, the key bar below it, then a separator, then the list
 * rows.
 */
#include "wnbio/tablebrowser.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "support/tempdir.h"
#include "wnbbase/database.h"
#include "support/screentest.h"

namespace {

// A table of count blank records in a fresh folder; left open.
class NumberTable {
public:
    // folder_ is declared first, so it exists before table_ is created and outlives it. The
    // destructor closes the table while both are still alive.
    explicit NumberTable(long count) : folder_(true), table_("NUMBERS.DBF") {
        table_.addField("NAME", 'C', 10);
        table_.create();
        for (long i = 0; i < count; ++i) table_.appendBlank();
    }
    ~NumberTable() {
        if (table_.isOpen()) table_.close();
    }
    DataBase& table() { return table_; }

private:
    TempDir folder_;
    DataBase table_;
};

// Shows each record as "Record n", from column x + 3 (x + 2 is the pointer's).
class NumberBrowser : public TableBrowser {
public:
    using TableBrowser::TableBrowser;

    // Receives only the keys the browser does not use itself: in the tests Down never arrives
    // here, while x and Esc do. Run ends after Esc.
    bool handleKey(unsigned key) override {
        handled.push_back(key);
        if (key == Key::f2) {
            currentKeyBar = &otherBar;
            drawKeyBar();
        }
        return key == Key::esc;
    }
    // Two leading blanks put Record one column right of the pointer. The text is padded to the
    // browser's width.
    void drawRow() override {
        std::string text = "  Record " + std::to_string(table->recNo());
        text.resize(static_cast<std::size_t>(width), ' ');
        theScreen->write(text);
    }
    // The counter lets checkMoves tell a move that redrew the page from one that only moved the
    // pointer.
    void drawPage() override {
        ++pagesDrawn;
        TableBrowser::drawPage();
    }

    void setKeyBar(KeyBar* bar) { currentKeyBar = bar; }
    long record() const { return cursorRecord; }
    int row() const { return cursorRow; }

    std::vector<unsigned> handled;
    int pagesDrawn = 0;
    KeyBar otherBar{white, blue, yellow};
};

// What one screen shows of a full-screen browser at 0, 0 with 78 columns and
// 20 rows: the record on each list row (0 for a blank row), the pointer's
// row and the position indicator.
struct Page {
    int firstRecord = 0;
    int lastRecord = 0;
    // -1 when no row shows the pointer, -2 when more than one does.
    int pointerRow = -1;
    std::string indicator;
    bool operator==(const Page&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Page& p) {
    return out << "records " << p.firstRecord << " to " << p.lastRecord << ", pointer on row " << p.pointerRow << ", "
               << p.indicator;
}

// List rows are screen rows 3 to 22, and a row without "Record " counts as record 0. The indicator
// is read from columns 72 to 77 of the frame's top row.
Page pageOf(const MemoryScreen& screen) {
    Page page;
    for (int row = 0; row < 20; ++row) {
        const std::string text = screen.rowText(3 + row);
        int record = 0;
        std::size_t at = text.find("Record ");
        if (at != std::string::npos) record = std::stoi(text.substr(at + 7));
        if (record != 0 && page.firstRecord == 0) page.firstRecord = record;
        if (record != 0) page.lastRecord = record;
        if (screen.charAt(2, 3 + row) == 0xAF) page.pointerRow = page.pointerRow == -1 ? row : -2;
    }
    page.indicator = screen.render(72, 0, 77, 0).front();
    return page;
}

std::string repeat(std::string_view piece, int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += piece;
    return text;
}

TEST(TableBrowser, LayoutOfFrameKeyBarSeparatorRowsAndPointer) {
    NumberTable numbers(5);
    CapturingConsole console;
    theScreen->drawDesktop("Browse");
    NumberBrowser browser(&numbers.table(), 2, 1, 20, 6);
    KeyBar bar(white, blue, yellow);
    bar.addItem("ESC", " Quit");
    browser.setKeyBar(&bar);
    browser.setTitle("Test");
    browser.otherBar.addItem("CR", " Go");
    console.keyboard.push({Key::f2, Key::esc});
    browser.run();

    // Pads the text to the 20 columns between the frame's sides, with the frame and the shade
    // around it.
    auto inside = [](const std::string& text) { return "░░║" + text + repeat(" ", 20 - static_cast<int>(text.size())) + "║░░░░"; };
    // seen[0] is the screen at the first key read, before F2 is handled. With six list rows on
    // rows 4 to 9, the frame spans rows 1 to 10.
    EXPECT_EQ(console.keyboard.seen[0].picture(0, 0, 27, 12),
              repeat("░", 28) + "\n" +
              "░░╔═╡ Test ╞════[%100]═╗░░░░\n" +
              inside("  <ESC> Quit") + "\n" +
              "░░╟" + repeat("─", 20) + "╢░░░░\n" +
              "░░║ »Record 1          ║░░░░\n" +
              inside("  Record 2") + "\n" +
              inside("  Record 3") + "\n" +
              inside("  Record 4") + "\n" +
              inside("  Record 5") + "\n" +
              inside("") + "\n" +
              "░░╚" + repeat("═", 20) + "╝░░░░\n" +
              repeat("░", 28) + "\n" +
              repeat("░", 28) + "\n");
    const MemoryScreen& shown = console.keyboard.seen[0];
    EXPECT_EQ(shown.attrAt(4, 4), makeAttr(yellow, blue));    // the pointer
    EXPECT_EQ(shown.attrAt(6, 2), makeAttr(yellow, blue));    // a key name
    EXPECT_EQ(shown.attrAt(10, 3), makeAttr(white, blue));    // the separator
    // The shadow changes the attribute of the cells right of the frame but keeps their shade
    // characters.
    EXPECT_EQ(shown.attrAt(24, 5), 0x08);                     // the shadow
    // Another key bar replaces the whole row.
    EXPECT_EQ(console.keyboard.seen[1].render(2, 2, 23, 2).front(), "║  <CR> Go           ║");
    EXPECT_EQ(browser.handled, (std::vector<unsigned>{Key::f2, Key::esc}));
}

struct Move {
    std::string name;
    unsigned key;
    Page page;
    bool redrawn;
};

// Runs the keys of the moves on a 78 by 20 browser over count records and
// compares what each move shows and whether it redrew the page.
void checkMoves(long count, const std::vector<Move>& moves) {
    NumberTable numbers(count);
    CapturingConsole console;
    NumberBrowser browser(&numbers.table(), 0, 0, 78, 20);
    // seen[0] shows the start, and seen[i + 1] shows the screen when the key after move i is read.
    // pagesDrawn is sampled at each read, so a move redrew when the count grew between its read
    // and the next one.
    std::vector<int> pagesDrawn;
    console.keyboard.beforeEachKey = [&] { pagesDrawn.push_back(browser.pagesDrawn); };
    for (const auto& move : moves) console.keyboard.push(move.key);
    console.keyboard.push(Key::esc);
    browser.run();
    for (std::size_t i = 0; i < moves.size(); ++i) {
        SCOPED_TRACE(moves[i].name);
        EXPECT_EQ(pageOf(console.keyboard.seen[i + 1]), moves[i].page);
        EXPECT_EQ(pagesDrawn[i + 1] > pagesDrawn[i], moves[i].redrawn);
    }
}

TEST(TableBrowser, FiveRecordsInTwentyRows) {
    NumberTable numbers(5);
    CapturingConsole console;
    NumberBrowser browser(&numbers.table(), 0, 0, 78, 20);
    console.keyboard.push(Key::esc);
    browser.run();
    EXPECT_EQ(pageOf(console.keyboard.seen[0]), (Page{1, 5, 0, "[%100]"}));
    // Rows below the fifth record stay blank across all 78 list columns.
    for (int row = 5; row < 20; ++row)
        EXPECT_EQ(console.keyboard.seen[0].render(1, 3 + row, 78, 3 + row).front(), repeat(" ", 78));

    const Page top{1, 5, 0, "[%100]"};
    const Page bottom{1, 5, 4, "[%100]"};
    // With every record on one page, no move redraws, and PgDn and End only put the pointer on row
    // 4.
    checkMoves(5, {
                      {"PgDn", Key::pgDn, bottom, false},
                      {"PgUp", Key::pgUp, top, false},
                      {"End", Key::end, bottom, false},
                      {"Home", Key::home, top, false},
                      {"Up on record 1", Key::up, top, false},
                      {"Down", Key::down, {1, 5, 1, "[%100]"}, false},
                  });
}

TEST(TableBrowser, FiftyRecordsByPages) {
    // The indicator is the last record shown as a share of 50, so records 21 to 40 give 80. A
    // second PgDn would show 41 to 60, so the page stops at 31 to 50 and record 41 lands on row
    // 10. PgUp from record 30 would start at -9, so it shows 1 to 20 with record 10 on row 9.
    checkMoves(50, {
                       {"PgDn", Key::pgDn, {21, 40, 0, "[% 80]"}, true},
                       {"PgDn again stops with the last record on the bottom row", Key::pgDn, {31, 50, 10, "[%100]"}, true},
                       {"PgDn to the last record", Key::pgDn, {31, 50, 19, "[%100]"}, false},
                       {"PgDn on the last record", Key::pgDn, {31, 50, 19, "[%100]"}, false},
                       {"PgUp keeps the pointer's row", Key::pgUp, {11, 30, 19, "[% 60]"}, true},
                       {"PgUp stops at the top of the table", Key::pgUp, {1, 20, 9, "[% 40]"}, true},
                       {"PgUp with record 1 on the top row", Key::pgUp, {1, 20, 0, "[% 40]"}, false},
                   });
}

TEST(TableBrowser, LineMovesScrollAtTheEdges) {
    std::vector<Move> moves;
    // Down moves the pointer down the rows without redrawing until row 19. The next Down scrolls
    // by one record, and 21 of 50 gives 42.
    for (int i = 1; i <= 19; ++i) moves.push_back({"Down " + std::to_string(i), Key::down, {1, 20, i, "[% 40]"}, false});
    moves.push_back({"Down on the bottom row", Key::down, {2, 21, 19, "[% 42]"}, true});
    for (int i = 1; i <= 19; ++i) moves.push_back({"Up " + std::to_string(i), Key::up, {2, 21, 19 - i, "[% 42]"}, false});
    moves.push_back({"Up on the top row", Key::up, {1, 20, 0, "[% 40]"}, true});
    moves.push_back({"End", Key::end, {31, 50, 19, "[%100]"}, true});
    moves.push_back({"Down on the last record", Key::down, {31, 50, 19, "[%100]"}, false});
    moves.push_back({"Home", Key::home, {1, 20, 0, "[% 40]"}, true});
    checkMoves(50, moves);
}

TEST(TableBrowser, PositionIndicatorOnTheFirstPage) {
    struct Case {
        long records;
        std::string indicator;   // with the frame cell after it
    };
    // 20 of 200 records gives 10 and 20 of 1000 gives 2. The single digit leaves the sixth cell to
    // the frame.
    const Case cases[] = {{200, "[% 10]"}, {40, "[% 50]"}, {15, "[%100]"}, {1000, "[% 2]═"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.records);
        NumberTable numbers(c.records);
        CapturingConsole console;
        NumberBrowser browser(&numbers.table(), 0, 0, 78, 20);
        console.keyboard.push(Key::esc);
        browser.run();
        EXPECT_EQ(console.keyboard.seen[0].render(72, 0, 77, 0).front(), c.indicator);
    }
}

// With zero records, run throws TableError before drawing anything, so the screen stays as it was.
TEST(TableBrowser, EmptyTableIsRefusedBeforeAnythingIsDrawn) {
    NumberTable numbers(0);
    numbers.table().close();
    CapturingConsole console;
    const std::string before = console.screen.picture();
    NumberBrowser browser(&numbers.table(), 0, 0, 78, 20);
    try {
        browser.run();
        FAIL() << "no error";
    } catch (const TableError& error) {
        EXPECT_STREQ(error.what(), "No records in database.");
    }
    EXPECT_EQ(console.screen.picture(), before);
}

TEST(TableBrowser, RunOpensAClosedTableAndRestoresTheScreenState) {
    // Run leaves the table open or closed as it found it and hides the cursor while browsing. It
    // puts back the attribute, cursor position and shape. Down moves to record 2 without reaching
    // handleKey.
    for (bool openBefore : {false, true}) {
        SCOPED_TRACE(openBefore);
        NumberTable numbers(3);
        if (!openBefore) numbers.table().close();
        CapturingConsole console;
        theScreen->attribute = 0x2A;
        theScreen->setCursor(7, 22);
        theScreen->setCursorShape(cursorBlock);
        NumberBrowser browser(&numbers.table(), 0, 0, 78, 20);
        console.keyboard.push({Key::down, 'x', Key::esc});
        browser.run();
        EXPECT_EQ(numbers.table().isOpen(), openBefore);
        EXPECT_EQ(browser.handled, (std::vector<unsigned>{'x', Key::esc}));
        EXPECT_EQ(browser.record(), 2);
        EXPECT_EQ(console.keyboard.seen[0].cursorShape(), cursorHidden);
        EXPECT_EQ(theScreen->attribute, 0x2A);
        EXPECT_EQ(theScreen->cursorX(), 7);
        EXPECT_EQ(theScreen->cursorY(), 22);
        EXPECT_EQ(theScreen->cursorShape(), cursorBlock);

        // A second run starts again at record 1.
        console.keyboard.push(Key::esc);
        browser.run();
        EXPECT_EQ(browser.record(), 1);
        EXPECT_EQ(browser.row(), 0);
    }
}

}  // namespace
