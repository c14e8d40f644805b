/*
 * Tests TextViewer paging a help file of numbered lines. The fixture draws a desktop, sets a
 * colour, cursor position and shape, and saves the screen. Each test writes a file into the
 * temporary folder, pushes keys and views it, and TearDown checks that the screen and its state
 * came back. A page shows 23 rows of text with a key bar on the row after the last one. The first
 * page gets the short bar, and the last page's bar starts with END:.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/screentest.h"
#include "support/tempdir.h"
#include "wnbbase/errors.h"
#include "wnbio/textviewer.h"

namespace {

const std::string firstBar = "<CR>continue <Q>uit";
const std::string laterBar = "<CR>continue <T>op <P>ageUp <Q>uit";
// The name uses backslashes while the file is written at HELP/VRK.HLP, and the viewer reads it
// under this name.
const std::string helpFile = "HELP\\VRK.HLP";

// "Line 1" to "Line n", each ended by the given line break.
std::string numberedLines(int n, const std::string& lineBreak = "\n") {
    std::string text;
    for (int i = 1; i <= n; ++i) text += "Line " + std::to_string(i) + lineBreak;
    return text;
}

// A whole screen as the memory screen pictures it: the rows given, blanks
// after them.
std::string screenOf(const std::vector<std::string>& rows) {
    // Builds the form MemoryScreen::picture gives: all screenRows rows, each padded to
    // screenColumns and ended by a newline.
    std::string picture;
    for (int y = 0; y < screenRows; ++y) {
        std::string row = y < static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(y)] : "";
        row.resize(screenColumns, ' ');
        picture += row + '\n';
    }
    return picture;
}

// Lines first to last of numberedLines, then the bar row.
std::string pageOf(int first, int last, const std::string& barRow) {
    // The bar follows the last line, so pageOf(47, 50, ...) puts it on row 4.
    std::vector<std::string> rows;
    for (int i = first; i <= last; ++i) rows.push_back("Line " + std::to_string(i));
    rows.push_back(barRow);
    return screenOf(rows);
}

class TextViewerTest : public ::testing::Test {
protected:
    // Setting values other than the defaults means a viewer that merely reset the screen would
    // fail the restoration checks.
    TextViewerTest() {
        theScreen->drawDesktop("Viewer test");
        theScreen->attribute = makeAttr(yellow, blue);
        theScreen->setCursor(5, 7);
        theScreen->setCursorShape(cursorBlock);
        saveScreen(before_);
    }

    // Views the file with the keys; every way out must leave the screen as
    // it was.
    void view(const std::vector<unsigned>& keys, const std::string& name = helpFile) {
        for (unsigned key : keys) console.keyboard.push(key);
        viewer.view(name);
        // A key left over means the viewer ended before reading it.
        EXPECT_EQ(console.keyboard.pending(), 0u) << "keys left after the viewer ended";
    }
    void expectScreenAsBefore() const {
        ScreenImage after;
        saveScreen(after);
        EXPECT_TRUE(after.cells == before_.cells) << console.screen.picture();
        EXPECT_EQ(after.state.attribute, before_.state.attribute);
        EXPECT_EQ(after.state.cursorShape, before_.state.cursorShape);
        EXPECT_EQ(after.state.cursorColumn, before_.state.cursorColumn);
        EXPECT_EQ(after.state.cursorRow, before_.state.cursorRow);
    }
    const std::vector<MemoryScreen>& moments() const { return console.keyboard.seen; }
    void TearDown() override { expectScreenAsBefore(); }

    TempDir dir{true};
    CapturingConsole console;
    TextViewer viewer;

private:
    ScreenImage before_;
};

TEST_F(TextViewerTest, EmptyFileShowsEndAndTheShortBar) {
    dir.writeFile("HELP/VRK.HLP", "");
    // An empty file gives a single page, already the last, and one key read. The whole screen is
    // white on black, with only the key letters in yellow.
    view({Key::enter});
    ASSERT_EQ(moments().size(), 1u);
    const MemoryScreen& m = moments()[0];
    EXPECT_EQ(m.picture(), screenOf({"END: " + firstBar}));
    EXPECT_EQ(m.attrAt(0, 0), makeAttr(white, black));
    EXPECT_EQ(m.attrAt(5, 0), makeAttr(white, black)) << "<";
    EXPECT_EQ(m.attrAt(6, 0), makeAttr(yellow, black)) << "C of CR";
    EXPECT_EQ(m.attrAt(8, 0), makeAttr(white, black)) << ">";
    EXPECT_EQ(m.attrAt(79, 24), makeAttr(white, black));
}

TEST_F(TextViewerTest, PageOfExactlyTwentyThreeLinesEndsOnTheNextPage) {
    dir.writeFile("HELP/VRK.HLP", numberedLines(23, "\r\n"));
    // 23 lines fill the first page exactly, so Enter shows a page holding only the END bar.
    // Lower-case p pages back to the first page.
    view({Key::enter, 'p', 'q'});
    ASSERT_EQ(moments().size(), 3u);
    EXPECT_EQ(moments()[0].picture(), pageOf(1, 23, firstBar));
    EXPECT_EQ(moments()[1].picture(), screenOf({"END: " + laterBar}));
    EXPECT_EQ(moments()[2].picture(), moments()[0].picture());
}

TEST_F(TextViewerTest, FiftyLinesPageForwardBackAndToTheTop) {
    dir.writeFile("HELP/VRK.HLP", numberedLines(50));
    // Moment i is the screen when key i is read. Home returns from the last page to the first,
    // Down pages forward, and T goes to the top.
    view({Key::enter, Key::enter, Key::home, Key::pgDn, Key::pgDn, Key::pgUp, Key::down, Key::down, 'T', Key::up,
          Key::pgUp, 'P', Key::esc});
    const std::string page0 = pageOf(1, 23, firstBar);
    const std::string page1 = pageOf(24, 46, laterBar);
    const std::string page2 = pageOf(47, 50, "END: " + laterBar);
    std::vector<std::string> seen;
    for (const auto& m : moments()) seen.push_back(m.picture());
    // Down at the end and every way back from the first page are ignored.
    EXPECT_EQ(seen, (std::vector<std::string>{page0, page1, page2, page0, page1, page2, page1, page2, page2, page0,
                                              page0, page0, page0}));
}

TEST_F(TextViewerTest, EnterOnTheLastPageLeaves) {
    dir.writeFile("HELP/VRK.HLP", numberedLines(30));
    view({Key::pgDn, Key::enter});
    EXPECT_EQ(moments().back().picture(), pageOf(24, 30, "END: " + laterBar));
}

TEST_F(TextViewerTest, LongLineTakesTwoRowsAndThePageEndsALineEarlier) {
    std::string longLine(80, 'a');
    longLine += std::string(20, 'b');
    dir.writeFile("HELP/VRK.HLP", longLine + "\n" + numberedLines(30).substr(std::string("Line 1\n").size()));
    view({Key::enter, Key::esc});
    std::vector<std::string> rows{std::string(80, 'a'), std::string(20, 'b')};
    for (int i = 2; i <= 22; ++i) rows.push_back("Line " + std::to_string(i));
    rows.push_back(firstBar);
    EXPECT_EQ(moments()[0].picture(), screenOf(rows));
    EXPECT_EQ(moments()[1].picture(), pageOf(23, 30, "END: " + laterBar));
}

TEST_F(TextViewerTest, LinesAreShownUnchanged) {
    // Leading blanks, an empty line and a last line without a break all keep their rows. The byte
    // above 127 shows as the screen's own glyph for it.
    dir.writeFile("HELP/VRK.HLP", std::string("  indented \xB0 shade\n\nlast line without break"));
    view({Key::esc});
    const MemoryScreen& m = moments()[0];
    EXPECT_EQ(m.rowText(0), "  indented \u2591 shade" + std::string(62, ' '));
    EXPECT_EQ(m.rowText(1), std::string(80, ' '));
    EXPECT_EQ(m.rowText(2).substr(0, 24), "last line without break ");
    EXPECT_EQ(m.rowText(3).substr(0, 5 + firstBar.size() + 1), "END: " + firstBar + " ");
}

TEST_F(TextViewerTest, LongFilePagesToTheEndAndBackToTheStart) {
    constexpr int pages = 250;
    // 250 pages less five lines gives 5745 lines, with 18 on the last page. 249 PgDn, 249 PgUp and
    // Esc make 499 key reads: moment k shows page k going forward, and moment 498 - k shows it on
    // the way back.
    constexpr int lines = pages * 23 - 5;
    dir.writeFile("HELP/VRK.HLP", numberedLines(lines));
    std::vector<unsigned> keys(pages - 1, Key::pgDn);
    keys.insert(keys.end(), pages - 1, Key::pgUp);
    keys.push_back(Key::esc);
    view(keys);
    ASSERT_EQ(moments().size(), 2u * pages - 1);
    for (int k = 0; k < pages; ++k) {
        std::string top = "Line " + std::to_string(23 * k + 1);
        EXPECT_EQ(moments()[static_cast<std::size_t>(k)].rowText(0).substr(0, top.size() + 1), top + " ") << "page " << k;
        EXPECT_EQ(moments()[static_cast<std::size_t>(2 * (pages - 1) - k)].rowText(0).substr(0, top.size() + 1), top + " ")
            << "page " << k << " on the way back";
    }
    EXPECT_EQ(moments()[pages - 1].picture(), pageOf(23 * (pages - 1) + 1, lines, "END: " + laterBar));
    EXPECT_EQ(moments().back().picture(), pageOf(1, 23, firstBar));
}

TEST_F(TextViewerTest, FileThatCannotBeReadRaisesItsName) {
    dir.writeFile("HELP/OTHER.HLP", "x\n");
    // A missing file and a folder name both raise MessageError with the name as given, before any
    // key is read, and leave the screen as it was.
    for (std::string name : {"HELP\\NONE.HLP", "HELP"}) {
        try {
            view({}, name);
            ADD_FAILURE() << name << " was shown";
        } catch (const MessageError& e) {
            EXPECT_EQ(e.text(), "Cannot read:\n " + name);
        }
        expectScreenAsBefore();
    }
}

TEST_F(TextViewerTest, ErrorWhileViewingRestoresTheScreen) {
    dir.writeFile("HELP/VRK.HLP", numberedLines(50));
    console.keyboard.push(Key::pgDn);
    // The single PgDn uses up the key script while viewing. TearDown then checks that the screen
    // was restored despite the exception.
    EXPECT_THROW(viewer.view(helpFile), KeyScriptExhausted);
}

TEST_F(TextViewerTest, EachViewStartsOnTheFirstPage) {
    dir.writeFile("HELP/VRK.HLP", numberedLines(50));
    dir.writeFile("HELP/SHORT.HLP", "only\n");
    view({Key::pgDn, Key::esc});
    view({Key::esc}, "HELP\\SHORT.HLP");
    view({Key::esc});
    // Moments 0 and 1 belong to the first view, so moment 2 is the short file and moment 3 shows
    // the first file back on its first page.
    EXPECT_EQ(moments()[2].picture(), screenOf({"only", "END: " + firstBar}));
    EXPECT_EQ(moments()[3].picture(), pageOf(1, 23, firstBar));
}

}  // namespace
