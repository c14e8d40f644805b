#include <gtest/gtest.h>

#include "wnbio/memoryconsole.h"

namespace {

TEST(Screen, WriteContinuesOnNextRowButCursorStaysOnItsRow) {
    MemoryConsole console;
    theScreen->setCursor(75, 3);
    theScreen->write("ABCDEFGHIJ");
    EXPECT_EQ(console.screen.rowText(3).substr(75), "ABCDE");
    EXPECT_EQ(console.screen.rowText(4).substr(0, 5), "FGHIJ");
    EXPECT_EQ(theScreen->cursorX(), 5);
    EXPECT_EQ(theScreen->cursorY(), 3);
}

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

TEST(Screen, InvalidRectanglesDoNothing) {
    MemoryConsole console;
    std::uint8_t buffer[200] = {};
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
    theScreen->drawDesktop();
    EXPECT_EQ(console.screen.rowText(24), bottom);
}

}  // namespace

#include "wnbio/keybar.h"

namespace {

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
