/*
 * Exercises the screen through a MemoryConsole made at the start of each test. Writes go through
 * theScreen, and the console's screen is read back cell by cell. The second namespace does the
 * same for drawing a KeyBar.
 */
#include <gtest/gtest.h>

#include "wnbio/memoryconsole.h"

namespace {

// Ten characters written from column 75 fill columns 75 to 79, and the rest go to row 4. The
// cursor ends at column 5 but stays on row 3.
TEST(Screen, WriteContinuesOnNextRowButCursorStaysOnItsRow) {
    MemoryConsole console;
    theScreen->setCursor(75, 3);
    theScreen->write("ABCDEFGHIJ");
    EXPECT_EQ(console.screen.rowText(3).substr(75), "ABCDE");
    EXPECT_EQ(console.screen.rowText(4).substr(0, 5), "FGHIJ");
    EXPECT_EQ(theScreen->cursorX(), 5);
    EXPECT_EQ(theScreen->cursorY(), 3);
}

// A line feed on row 24 moves every row up one, so bottom lands on row 23 and top leaves row 0,
// while the cursor stays at 7, 24.
TEST(Screen, LineFeedOnLastRowScrollsWholeScreen) {
    MemoryConsole console;
    theScreen->setCursor(0, 0);
    theScreen->write("top");
    theScreen->setCursor(7, 24);
    theScreen->write("bottom");
    theScreen->setCursor(7, 24);
    theScreen->lineFeed(1);
    EXPECT_EQ(theScreen->cursorY(), 24);
    EXPECT_EQ(theScreen->cursorX(), 7);
    EXPECT_EQ(console.screen.rowText(23).substr(7, 6), "bottom");
    EXPECT_EQ(console.screen.rowText(0).substr(0, 3), "   ");
}

// The whole screen scrolled more often than it has rows, then a window's
// rectangle scrolled: every row reads back in its place, and the window
// moves its own cells only.
TEST(Screen, RowsKeepTheirPlacesThroughManyScrolls) {
    MemoryConsole console;
    // Each line is 30 characters: its two-digit number, then 28 copies of one letter.
    auto line = [](int i) {
        return std::string(1, static_cast<char>('0' + i / 10)) + static_cast<char>('0' + i % 10) +
               std::string(28, static_cast<char>('A' + i % 26));
    };
    theScreen->setCursor(0, 24);
    for (int i = 0; i < 60; ++i) theScreen->writeTeletype(line(i) + "\r\n");
    for (int y = 0; y < 24; ++y) EXPECT_EQ(console.screen.rowText(y).substr(0, 30), line(36 + y)) << y;
    EXPECT_EQ(console.screen.rowText(24), std::string(80, ' '));

    // Scrolls columns 10 to 20 of rows 5 to 10 up by two. Rows 5 to 8 take what rows 7 to 10 held
    // there, rows 9 and 10 go blank, and the columns on either side keep their text.
    theScreen->scrollUp(10, 5, 20, 10, 2, 0x07);
    for (int y = 5; y <= 10; ++y) {
        const std::string row = console.screen.rowText(y);
        EXPECT_EQ(row.substr(0, 10), line(36 + y).substr(0, 10)) << y;
        EXPECT_EQ(row.substr(10, 11), y <= 8 ? line(38 + y).substr(10, 11) : std::string(11, ' ')) << y;
        EXPECT_EQ(row.substr(21, 9), line(36 + y).substr(21, 9)) << y;
    }
    std::uint8_t cells[80 * 25 * 2];
    ASSERT_TRUE(theScreen->readCells(0, 0, 79, 24, cells));
    // The cells are two bytes each, row by row with the character first, so column 1 of row y is
    // at (y * 80 + 1) * 2.
    for (int y = 0; y < 25; ++y) EXPECT_EQ(cells[(y * 80 + 1) * 2], console.screen.charAt(1, y)) << y;
}

TEST(Screen, InvalidRectanglesDoNothing) {
    MemoryConsole console;
    std::uint8_t buffer[200] = {};
    // Right before left and a right edge of column 80 are refused. A ten-cell copy to column 71
    // would end past column 79; to column 70 it ends on 79 and succeeds.
    EXPECT_FALSE(theScreen->clear(10, 5, 9, 5));
    EXPECT_FALSE(theScreen->readCells(0, 0, 80, 0, buffer));
    EXPECT_FALSE(theScreen->copyRegion(0, 0, 9, 0, 71, 0));
    EXPECT_TRUE(theScreen->copyRegion(0, 0, 9, 0, 70, 0));
}

TEST(Screen, WriteColoredKeepsBackgroundAndRestoresAttribute) {
    MemoryConsole console;
    theScreen->attribute = makeAttr(white, blue);
    theScreen->setCursor(0, 0);
    theScreen->writeColored("Y", yellow, -1);
    EXPECT_EQ(console.screen.attrAt(0, 0), makeAttr(yellow, blue));
    EXPECT_EQ(theScreen->attribute, makeAttr(white, blue));
}

TEST(Screen, DesktopCutsLongTitleAndKeepsItForLaterCalls) {
    MemoryConsole console;
    std::string title(40, 'T');
    theScreen->drawDesktop(title);
    std::string bottom = console.screen.rowText(24);
    EXPECT_EQ(bottom.substr(0, 28), " " + std::string(27, 'T'));
    EXPECT_EQ(console.screen.attrAt(0, 24), 0x74);
    EXPECT_EQ(console.screen.charAt(0, 0), 0xB0);
    EXPECT_EQ(console.screen.attrAt(79, 23), 0x79);
    theScreen->clear(0, 24, 79, 24);
    // With no title given, the desktop redraws the cut title it kept.
    theScreen->drawDesktop();
    EXPECT_EQ(console.screen.rowText(24), bottom);
}

}  // namespace

#include "wnbio/keybar.h"

namespace {

// removeItem drops F2, so only two items are drawn. Only the key names are yellow, and the
// brackets stay white; drawing puts back the cursor and the attribute.
TEST(KeyBar, DrawsItemsWithHotKeyNamesAndKeepsScreenState) {
    MemoryConsole console;
    KeyBar bar(white, blue, yellow);
    bar.addItem("CR", " Insert");
    bar.addItem("ESC", " Abort");
    bar.addItem("F2", " Gone");
    bar.removeItem("F2");
    theScreen->attribute = 0x0F;
    theScreen->setCursor(3, 1);
    bar.draw();
    EXPECT_EQ(console.screen.rowText(1).substr(3, 24), "<CR> Insert <ESC> Abort ");
    EXPECT_EQ(console.screen.attrAt(4, 1), makeAttr(yellow, blue));
    EXPECT_EQ(console.screen.attrAt(3, 1), makeAttr(white, blue));
    EXPECT_EQ(theScreen->cursorX(), 3);
    EXPECT_EQ(theScreen->attribute, 0x0F);
}

}  // namespace
