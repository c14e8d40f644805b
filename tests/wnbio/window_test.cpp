/*
 * Tests for framed windows, text output windows, message boxes, the error box, hot-letter
 * questions, log files and line mode. Each test sets up a console with an in-memory screen and
 * keyboard, draws or writes through the window classes, then compares character pictures, colour
 * maps, cursor state or captured output. `MemoryConsole` drives full-screen drawing and
 * `CapturingConsole` keeps a copy of the screen at each key read. `LineModeConsole` collects plain
 * output lines and answers questions without waiting. The helpers below build the expected rows so
 * that box-drawing strings stay readable.
 */
#include "wnbio/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "support/tempdir.h"
#include "support/screentest.h"

namespace {

// Builds `n` copies of `piece` and returns an empty string when `n` is zero or less; `repeat("═",
// 3)` gives three box characters, which is nine bytes of UTF-8.
std::string repeat(std::string_view piece, int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += piece;
    return text;
}

// The characters of n cells from column x of row y, as UTF-8.
std::string cellText(const MemoryScreen& screen, int x, int y, int n) { return screen.render(x, y, x + n - 1, y).front(); }

// Ends every row with a newline, the shape that `picture` and `colourMap` return, so `lines({"ab",
// "cd"})` is "ab\ncd\n".
std::string lines(std::initializer_list<std::string> rows) {
    std::string text;
    for (const auto& row : rows) text += row + "\n";
    return text;
}

// For `colourMap`, attribute 0x1E is read as frame or text ('f') and 0x08 as shadow ('s'); in the
// expected maps, every other attribute appears as '.'.
const std::map<std::uint8_t, char> frameAndShadow = {{0x1E, 'f'}, {0x08, 's'}};

// ---- Window ----

TEST(Window, FrameWithTitleAndShadowOverTheDesktop) {
    MemoryConsole console;
    theScreen->drawDesktop("Test");
    Window window(10, 3, 25, 6);
    window.setTitle("Test");
    window.draw();
    // The `Window` region is the frame itself, so columns 10 to 25 make it 16 cells wide. The
    // picture adds one cell on every side plus the two shadow columns, 26 and 27, which gives 20
    // columns and 7 rows.
    EXPECT_EQ(console.screen.picture(9, 2, 28, 8),
              lines({repeat("░", 20),
                     "░╔═╡ Test ╞═════╗░░░",
                     "░║              ║░░░",
                     "░║              ║░░░",
                     "░╚══════════════╝░░░",
                     repeat("░", 20),
                     repeat("░", 20)}));
    // The shadow starts one row below the top and one column right of the
    // left edge; the cells under it keep their characters.
    EXPECT_EQ(colourMap(console.screen, 9, 2, 28, 8, frameAndShadow),
              lines({"....................",
                     ".ffffffffffffffff...",
                     ".ffffffffffffffffss.",
                     ".ffffffffffffffffss.",
                     ".ffffffffffffffffss.",
                     "..sssssssssssssssss.",
                     "...................."}));
}

// On a screen whose last column is 79, the shadow width is 79 - x2, capped at 2: x2 = 77 gives 2,
// 78 gives 1 and 79 gives 0. A frame ending on row 23 gets no shadow row, and row 24 stays
// untouched.
TEST(Window, ShadowNarrowsAtTheRightEdgeAndDropsAtTheBottomRows) {
    struct Case {
        int x2, y2;
        int shadowWidth, shadowHeight;
        std::string topRow, bottomRow, belowRow;   // colours of columns 70 to 79
    };
    // In each row, the bottom shadow starts at column 71, one right of the left edge, and always
    // reaches column 79. This holds because the shadow width shrinks exactly as x2 grows.
    const Case cases[] = {
        {77, 22, 2, 1, "ffffffff..", "ffffffffss", ".sssssssss"},
        {78, 22, 1, 1, "fffffffff.", "fffffffffs", ".sssssssss"},
        {79, 22, 0, 1, "ffffffffff", "ffffffffff", ".sssssssss"},
        {77, 23, 2, 0, "ffffffff..", "ffffffffss", ".........."},
        {79, 23, 0, 0, "ffffffffff", "ffffffffff", ".........."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("x2 " + std::to_string(c.x2) + ", y2 " + std::to_string(c.y2));
        MemoryConsole console;
        theScreen->drawDesktop("Shadow");
        Window window(70, 3, c.x2, c.y2);
        EXPECT_EQ(window.shadowWidth(), c.shadowWidth);
        EXPECT_EQ(window.shadowHeight(), c.shadowHeight);
        window.draw();
        EXPECT_EQ(colourMap(console.screen, 70, 3, 79, 3, frameAndShadow), c.topRow + "\n");
        EXPECT_EQ(colourMap(console.screen, 70, c.y2, 79, c.y2, frameAndShadow), c.bottomRow + "\n");
        EXPECT_EQ(colourMap(console.screen, 70, c.y2 + 1, 79, c.y2 + 1, frameAndShadow), c.belowRow + "\n");
    }
}

// A right edge of 80 or beyond is outside the screen. In that case `draw` and `spin` leave every
// cell as it was, and the shadow width reports 0.
TEST(Window, FramePastTheRightEdgeDrawsNothing) {
    MemoryConsole console;
    theScreen->drawDesktop("Edge");
    const std::string before = console.screen.picture();
    for (int x2 : {80, 85}) {
        SCOPED_TRACE("x2 " + std::to_string(x2));
        Window window(70, 5, x2, 10);
        window.setTitle("Wide");
        EXPECT_EQ(window.shadowWidth(), 0);
        window.draw();
        window.spin();
        EXPECT_EQ(console.screen.picture(), before);
    }
}

TEST(Window, SpinnerTurnsOnTheBlankAfterTheTitle) {
    MemoryConsole console;
    Window window(10, 3, 40, 8);
    window.setColors(white, blue);
    window.setTitle("Busy");
    window.draw();
    std::string phases;
    for (int i = 0; i < 8; ++i) {
        window.spin();
        phases += static_cast<char>(console.screen.charAt(18, 3));
    }
    EXPECT_EQ(phases, "|/-\\|/-\\");
    // The width 31 covers columns 10 to 40, the whole top edge, which shows that the spinner
    // changed only its own cell.
    EXPECT_EQ(cellText(console.screen, 10, 3, 31), "╔═╡ Busy\\╞" + repeat("═", 20) + "╗");
    EXPECT_EQ(console.screen.attrAt(18, 3), makeAttr(white, blue));
}

// With no title there is no blank for the spinner, so `spin` is a no-op.
TEST(Window, SpinWithoutTitleDrawsNothing) {
    MemoryConsole console;
    Window window(10, 3, 40, 8);
    window.draw();
    std::string before = console.screen.picture();
    window.spin();
    EXPECT_EQ(console.screen.picture(), before);
}

// ---- OutputWindow: wrapping, scrolling, text handling ----

MessageWindow& openDefault(MessageWindow& box) {
    // After opening and clearing, output starts at the top-left of the default box's 40-by-5 text
    // rectangle, which is column 20, row 7 on screen; the frame runs from (19,6) to (60,12).
    box.open();
    box.clear();
    return box;
}

// Wrapping is by characters. Forty-five characters fill row 7 and put five on row 8. Exactly forty
// leave the output position at column 0 of the next row already, and `column()`/`row()` count from
// the text rectangle.
TEST(OutputWindow, WrapsByCharactersAtTheRightEdge) {
    struct Case {
        std::string text;
        std::string firstRow, secondRow;
        int column, row;
    };
    const std::string forty = repeat("0123456789", 4);
    const Case cases[] = {
        {forty + "ABCDE", forty, "ABCDE" + repeat(" ", 35), 5, 1},
        {forty, forty, repeat(" ", 40), 0, 1},
        {"short", "short" + repeat(" ", 35), repeat(" ", 40), 5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        MemoryConsole console;
        MessageWindow box;
        openDefault(box).write(c.text);
        EXPECT_EQ(console.screen.picture(20, 7, 59, 8), lines({c.firstRow, c.secondRow}));
        EXPECT_EQ(box.column(), c.column);
        EXPECT_EQ(box.row(), c.row);
    }
}

// `clearLine` blanks the row of the output position and moves the column back to 0. That is why
// "new" lands at the start of row 8 and leaves column 3, while row 7 keeps "first".
TEST(OutputWindow, ClearLineBlanksOnlyTheRowOfTheOutputPosition) {
    MemoryConsole console;
    MessageWindow box;
    openDefault(box).write("first");
    box.newLine() << "second row";
    box.clearLine();
    box << "new";
    EXPECT_EQ(console.screen.picture(20, 7, 59, 8), lines({"first" + repeat(" ", 35), "new" + repeat(" ", 37)}));
    EXPECT_EQ(box.column(), 3);
    EXPECT_EQ(console.screen.attrAt(59, 8), makeAttr(yellow, blue)) << "blanked in the window's colours";
}

// Here x2 is left of x1, so the window has no columns. Text, tabs, numbers and new lines must all
// be dropped without touching the screen.
TEST(OutputWindow, WindowWithoutColumnsShowsNothing) {
    MemoryConsole console;
    const std::string before = console.screen.picture();
    OutputWindow window(10, 2, 9, 4);
    window << "text" << '\t' << 42;
    window.newLine() << "more";
    EXPECT_EQ(console.screen.picture(), before);
}

TEST(OutputWindow, NewLineOnTheLastRowScrollsOnlyTheTextRectangle) {
    MemoryConsole console;
    theScreen->drawDesktop("Scroll");
    MessageWindow box;
    openDefault(box);
    for (int i = 1; i <= 6; ++i) {
        if (i > 1) box.newLine();
        box << "line " << i;
    }
    auto row = [](const std::string& inside) { return "░░║" + inside + repeat(" ", 40 - static_cast<int>(inside.size())) + "║░░░"; };
    EXPECT_EQ(console.screen.picture(17, 5, 63, 13),
              lines({repeat("░", 47),
                     "░░╔" + repeat("═", 40) + "╗░░░",
                     row("line 2"), row("line 3"), row("line 4"), row("line 5"), row("line 6"),
                     "░░╚" + repeat("═", 40) + "╝░░░",
                     repeat("░", 47)}));
    EXPECT_EQ(colourMap(console.screen, 19, 6, 60, 12, frameAndShadow), repeat(repeat("f", 42) + "\n", 7));
}

// Tab stops fall every eight columns from the start of the row, even when the tab arrives in a
// later write. For example, "abc" then "\tX" puts X at column 8, and "ab\tc\td" puts c at 8 and d
// at 16. "\r\n" counts as one line break. Row 2, where "!" lands, is not compared.
TEST(OutputWindow, TabsCarriageReturnsAndLineFeeds) {
    struct Case {
        std::string name;
        std::function<void(OutputWindow&)> write;
        std::string firstRow, secondRow;
    };
    const Case cases[] = {
        {"tab in text", [](OutputWindow& w) { w << "a\tb"; }, "a       b", ""},
        {"two tabs reach stops", [](OutputWindow& w) { w << "ab\tc\td"; }, "ab      c       d", ""},
        {"tab after output", [](OutputWindow& w) { w << "abc" << "\tX"; }, "abc     X", ""},
        {"tab character", [](OutputWindow& w) { w << "abc" << '\t' << 'X'; }, "abc     X", ""},
        {"CR LF", [](OutputWindow& w) { w << "x\r\ny"; }, "x", "y"},
        {"LF at the end", [](OutputWindow& w) { w << "one\ntwo\n" << "!"; }, "one", "two"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryConsole console;
        OutputWindow window(0, 0, 79, 3);
        window.clear();
        c.write(window);
        // `rowText` returns all 80 cells of the screen row, so the expected text is padded with
        // blanks to 80.
        EXPECT_EQ(console.screen.rowText(0), c.firstRow + repeat(" ", 80 - static_cast<int>(c.firstRow.size())));
        EXPECT_EQ(console.screen.rowText(1), c.secondRow + repeat(" ", 80 - static_cast<int>(c.secondRow.size())));
    }
}

// `bool` values are written as Y or N. Reals are rounded to six decimals with trailing zeros
// dropped but the point kept, so 2.0000004 becomes "2.". `DateTime` is given as day, month, year
// and written month first. 1997 shows two year digits, while 1900 and 2003 show four.
TEST(OutputWindow, StreamWriters) {
    struct Case {
        std::string name;
        std::function<void(OutputWindow&)> write;
        std::string shown;
    };
    const Case cases[] = {
        {"flags", [](OutputWindow& w) { w << true << false; }, "YN"},
        {"integers", [](OutputWindow& w) { w << 42 << ' ' << -7L << ' ' << 0u; }, "42 -7 0"},
        {"real with decimals", [](OutputWindow& w) { w << 3.5; }, "3.5"},
        {"whole real keeps its point", [](OutputWindow& w) { w << 3.0; }, "3."},
        {"negative real", [](OutputWindow& w) { w << -0.125; }, "-0.125"},
        {"real rounded to six decimals", [](OutputWindow& w) { w << 2.0000004; }, "2."},
        {"time stamp in the 1900s", [](OutputWindow& w) { w << DateTime{{15, 3, 1997}, 14, 5, 9}; }, "03/15/97 14:05:09"},
        {"time stamp after 1999", [](OutputWindow& w) { w << DateTime{{1, 12, 2003}, 0, 0, 0}; }, "12/01/2003 00:00:00"},
        {"time stamp in 1900", [](OutputWindow& w) { w << DateTime{{2, 1, 1900}, 3, 4, 5}; }, "01/02/1900 03:04:05"},
        {"std::string", [](OutputWindow& w) { w << std::string("text"); }, "text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryConsole console;
        OutputWindow window(0, 0, 79, 0);
        c.write(window);
        // The blank after the expected text is also compared, which proves nothing more was
        // written behind it.
        EXPECT_EQ(console.screen.rowText(0).substr(0, c.shown.size() + 1), c.shown + " ");
    }
}

// ---- the ERROR box ----

TEST(ShowError, RedBoxWithMessageAndPressAnyKeyThenScreenComesBack) {
    // `CapturingConsole` keeps a copy of the screen at each key read, so `seen[0]` is the box as
    // it looked while waiting. The image saved beforehand lets the test check that the cells and
    // cursor come back afterwards.
    CapturingConsole console;
    theScreen->drawDesktop("Errors");
    theScreen->setCursor(5, 5);
    ScreenImage before;
    saveScreen(before);
    console.keyboard.push('x');
    showError("Unable to open C:\\FILES.DBF");

    ASSERT_EQ(console.keyboard.seen.size(), 1u);
    MemoryScreen& shown = console.keyboard.seen[0];
    auto row = [](const std::string& inside) { return "║" + inside + repeat(" ", 40 - static_cast<int>(inside.size())) + "║░░"; };
    // The ERROR box uses the default box region. Row 7 stays blank, the message starts on row 8
    // with a leading blank, and the prompt is on row 9; attribute 0x4F fills the frame and text,
    // with the shadow in 0x08.
    EXPECT_EQ(shown.picture(19, 6, 62, 13),
              lines({"╔═╡ ERROR ╞" + repeat("═", 30) + "╗░░",
                     row(""),
                     row(" Unable to open C:\\FILES.DBF"),
                     row(" Press any key..."),
                     row(""),
                     row(""),
                     "╚" + repeat("═", 40) + "╝░░",
                     repeat("░", 44)}));
    EXPECT_EQ(colourMap(shown, 19, 6, 62, 13, {{0x4F, 'e'}, {0x08, 's'}}),
              lines({repeat("e", 42) + "..",
                     repeat("e", 42) + "ss", repeat("e", 42) + "ss", repeat("e", 42) + "ss",
                     repeat("e", 42) + "ss", repeat("e", 42) + "ss", repeat("e", 42) + "ss",
                     "." + repeat("s", 43)}));
    // The key is read after "Press any key..." with the underline cursor.
    EXPECT_EQ(shown.cursorX(), 37);
    // Column 37 is 20 plus the 17 characters of " Press any key...".
    EXPECT_EQ(shown.cursorY(), 9);
    EXPECT_EQ(shown.cursorShape(), cursorUnderline);

    ScreenImage after;
    saveScreen(after);
    EXPECT_EQ(after.cells, before.cells);
    EXPECT_EQ(after.state.cursorColumn, 5);
    EXPECT_EQ(after.state.cursorRow, 5);
}

// The leading blank counts toward the 40 columns, so the text breaks after "head" and the
// continuation on row 9 has no blank of its own. This pushes the prompt down to row 10.
TEST(ShowError, LongMessageWrapsWithinTheBox) {
    CapturingConsole console;
    console.keyboard.push(Key::enter);
    showError("DIRFILES\\1\\FILES001.DBF: the table header is damaged");
    const MemoryScreen& shown = console.keyboard.seen.at(0);
    EXPECT_EQ(cellText(shown, 20, 8, 40), " DIRFILES\\1\\FILES001.DBF: the table head");
    EXPECT_EQ(cellText(shown, 20, 9, 40), "er is damaged" + repeat(" ", 27));
    EXPECT_EQ(cellText(shown, 20, 10, 40), " Press any key..." + repeat(" ", 23));
}

// ---- questions and answers ----

// Records each write with the foreground it was made in.
class RecordingBox : public MessageWindow {
public:
    // The base `write` is still called, so the screen shows the text as usual. Because
    // `writeChoices` and `writeHotLetters` are seen through this override, they must emit each
    // piece as a separate `write`.
    OutputWindow& write(std::string_view text) override {
        writes.emplace_back(std::string(text), foreground());
        return MessageWindow::write(text);
    }
    std::vector<std::pair<std::string, int>> writes;
};

// Each choice is written as "<", its first letter in yellow, then the rest and ">". The foreground
// goes back to the box's white after every letter.
TEST(Question, HotLettersAreSeparateYellowWritesAndTheAnswerIsEchoed) {
    MemoryConsole console;
    RecordingBox box;
    box.setColors(white, blue);
    openDefault(box).newLine();
    writeChoices(box, " Update Listing?  ", {"Yes", "No", "Always"});
    const std::vector<std::pair<std::string, int>> expected = {
        {" Update Listing?  <", white}, {"Y", yellow}, {">es <", white}, {"N", yellow},
        {">o <", white}, {"A", yellow}, {">lways ", white}};
    EXPECT_EQ(box.writes, expected);

    // Esc, Enter and Up are not among "YyNnAa", so they are skipped. 'n' is taken and returned,
    // and 'y' stays unread, which is the one pending key.
    console.keyboard.push({Key::esc, Key::enter, Key::up, 'n', 'y'});
    EXPECT_EQ(box.readKey(KeyInput("YyNnAa")), unsigned('n'));
    EXPECT_EQ(console.keyboard.pending(), 1u);
    // The choices end at column 37 (18 + "<" + Y + ">es <" + N + ">o <" + A + ">lways "), so the
    // echoed 'n' sits at column 38. The yellow cells are the letters at columns 19, 25 and 30.
    EXPECT_EQ(cellText(console.screen, 20, 8, 40), " Update Listing?  <Y>es <N>o <A>lways n ");
    EXPECT_EQ(colourMap(console.screen, 20, 8, 59, 8, {{0x1F, 'w'}, {0x1E, 'y'}}),
              repeat("w", 19) + "y" + repeat("w", 5) + "y" + repeat("w", 4) + "y" + repeat("w", 9) + "\n");
    // The echo is not output: the next write goes over it.
    EXPECT_EQ(box.column(), 38);
}

// Odd-numbered pieces are the hot letters. Even without `setColors`, the plain pieces go out in
// white and the foreground is left white afterwards.
TEST(Question, WriteHotLettersKeepsTheExactPieces) {
    MemoryConsole console;
    RecordingBox box;
    openDefault(box);
    writeHotLetters(box, {" <", "Y", ">es  <", "N", ">o: "});
    const std::vector<std::pair<std::string, int>> expected = {
        {" <", white}, {"Y", yellow}, {">es  <", white}, {"N", yellow}, {">o: ", white}};
    EXPECT_EQ(box.writes, expected);
    EXPECT_EQ(box.foreground(), white);
    EXPECT_EQ(cellText(console.screen, 20, 7, 15), " <Y>es  <N>o:  ");
}

// An input that shows its answer itself and leaves the cursor behind it.
class MovingInput : public InputObject {
public:
    // Writing "typed" through the screen moves the cursor, which lets the test see whether
    // `readKey` still echoes after the input has moved it.
    unsigned run(Keyboard& keyboard) override {
        lastKey = keyboard.readKey();
        theScreen->write("typed");
        return lastKey;
    }
};

// "Answer: " is eight characters, so the echo goes to column 28. Only a letter or a digit is
// echoed; an arrow, Esc or Enter leaves the five cells blank. When the input moved the cursor, its
// own "typed" stays instead of the echo.
TEST(Question, OnlyLettersAndDigitsAreEchoedAndOnlyWhereTheCursorStayed) {
    struct Case {
        std::string name;
        unsigned key;
        bool movingInput;
        std::string shown;   // the row from the answer's column on
    };
    const Case cases[] = {
        {"letter", 'q', false, "q    "},
        {"digit", '7', false, "7    "},
        {"arrow", Key::up, false, "     "},
        {"Esc", Key::esc, false, "     "},
        {"Enter", Key::enter, false, "     "},
        {"input moved the cursor", 'q', true, "typed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryConsole console;
        MessageWindow box;
        openDefault(box) << "Answer: ";
        console.keyboard.push(c.key);
        unsigned key = c.movingInput ? box.readKey(MovingInput()) : box.readKey(KeyInput());
        EXPECT_EQ(key, c.key);
        EXPECT_EQ(cellText(console.screen, 28, 7, 5), c.shown);
    }
}

// The screen attribute, cursor position and hidden cursor shape are set before the call, and all
// three must be as they were once `pressAnyKey` returns after an arrow.
TEST(Question, PressAnyKeyWithAnArrowEchoesNothingAndRestoresTheState) {
    MemoryConsole console;
    theScreen->attribute = 0x2A;
    theScreen->setCursor(3, 20);
    theScreen->setCursorShape(cursorHidden);
    MessageWindow box;
    openDefault(box).newLine() << " ";
    console.keyboard.push(Key::down);
    box.pressAnyKey();
    EXPECT_EQ(cellText(console.screen, 20, 8, 40), " Press any key..." + repeat(" ", 23));
    EXPECT_EQ(theScreen->attribute, 0x2A);
    EXPECT_EQ(theScreen->cursorX(), 3);
    EXPECT_EQ(theScreen->cursorY(), 20);
    EXPECT_EQ(theScreen->cursorShape(), cursorHidden);
}

// ---- MessageWindow open and close ----

TEST(MessageWindow, CloseBringsBackTheCellsUnderFrameAndShadow) {
    // A `MessageWindow` region is its text rectangle, and the frame is drawn one cell outside it.
    // Here the frame starts at (9,8), and the row of x's at row 13 lies under the box and its
    // shadow.
    MemoryConsole console;
    theScreen->drawDesktop("Below");
    theScreen->setCursor(0, 13);
    theScreen->write(repeat("x", 80));
    ScreenImage before;
    saveScreen(before);
    {
        MessageWindow box(10, 9, 69, 14);
        box.setColors(white, green);
        box.setTitle("Copying Files");
        box.open();
        box.clear();
        box << "Copying FILE.ZIP";
        EXPECT_EQ(cellText(console.screen, 9, 8, 25), "╔═╡ Copying Files ╞══════");
        EXPECT_EQ(cellText(console.screen, 10, 9, 16), "Copying FILE.ZIP");
        box.close();
    }
    ScreenImage after;
    saveScreen(after);
    EXPECT_EQ(after.cells, before.cells);
}

// Only `close` restores the screen. Letting the box go out of scope leaves the frame and title
// drawn.
TEST(MessageWindow, DestructorLeavesTheBoxOnTheScreen) {
    MemoryConsole console;
    {
        MessageWindow box;
        box.setTitle("Please Wait");
        box.open();
    }
    EXPECT_EQ(cellText(console.screen, 19, 6, 17), "╔═╡ Please Wait ╞");
}

// ---- log file ----

TEST(OutputWindowLog, EverythingWrittenReachesTheFileWithCrLfLineEnds) {
    // The log is appended to what the file already held. Each `newLine` adds CR LF, tabs are
    // expanded to spaces, and "\r\n" in the text becomes one CR LF. Nothing reaches the file until
    // the window goes, as long as the text stays under the flush threshold.
    TempDir dir(true);
    dir.writeFile("RUN.LOG", "earlier\r\n");
    MemoryConsole console;
    {
        MessageWindow box;
        openDefault(box);
        box.setLogFile("RUN.LOG");
        box.newLine() << "AUTO-CLEANING: " << DateTime{{15, 3, 1997}, 14, 5, 9};
        box.newLine() << "a\tb\r\nc";
        box.newLine() << 12;
        EXPECT_EQ(dir.readFile("RUN.LOG"), "earlier\r\n");   // below the threshold
    }
    EXPECT_EQ(dir.readFile("RUN.LOG"), "earlier\r\n\r\nAUTO-CLEANING: 03/15/97 14:05:09\r\na       b\r\nc\r\n12");
}

// A line that wraps in the box stays one line in the log.
TEST(OutputWindowLog, WrapsDoNotBreakLinesInTheFile) {
    // The first line has 41 characters and wraps onto row 2. The next `newLine` puts 45 x's on
    // rows 3 and 4, hence row 4, yet the file gets two lines.
    TempDir dir(true);
    MemoryConsole console;
    {
        MessageWindow box;
        openDefault(box);
        box.setLogFile("RUN.LOG");
        box.newLine() << "Directory: FILES - FILES001.$$$ - " << "Uploads";
        box.newLine() << std::string(45, 'x');
        EXPECT_EQ(box.row(), 4);
    }
    EXPECT_EQ(dir.readFile("RUN.LOG"), "\r\nDirectory: FILES - FILES001.$$$ - Uploads\r\n" + std::string(45, 'x'));
}

// Batch runs log in line mode, where a long text stays one line.
TEST(OutputWindowLog, TextIsWrittenOnceItGrowsPastTheThreshold) {
    // 1024 characters stay buffered with no file created, while 1025 are flushed at once and the
    // buffer is emptied. The threshold is therefore "more than 1024".
    struct Case {
        int length;
        bool written;
    };
    for (const auto& c : {Case{1024, false}, Case{1025, true}}) {
        SCOPED_TRACE(c.length);
        TempDir dir(true);
        LineModeConsole console;
        OutputWindow window(0, 0, 79, 24);
        window.setLogFile("BIG.LOG");
        window << std::string(static_cast<std::size_t>(c.length), 'x');
        EXPECT_EQ(std::filesystem::exists(dir / "BIG.LOG"), c.written);
        EXPECT_EQ(window.logText().empty(), c.written);
    }
}

// The log file is opened at the first flush and kept open: text written
// later reaches the same file, also after it was renamed, until the window
// gets another name or goes.
TEST(OutputWindowLog, TheFileStaysOpenUntilTheNameChanges) {
    // The 'a' text is flushed on the first write because it passes the threshold, and the 'b' text
    // follows the open file into OLD.LOG after the rename. "c" is still buffered when the name
    // changes and reaches NEW.LOG when the window goes.
    TempDir dir(true);
    LineModeConsole console;
    {
        OutputWindow window(0, 0, 79, 24);
        window.setLogFile("RUN.LOG");
        window << std::string(1030, 'a');
        std::filesystem::rename(dir / "RUN.LOG", dir / "OLD.LOG");
        window.newLine() << std::string(1030, 'b');
        window.setLogFile("NEW.LOG");
        window << "c";
    }
    EXPECT_EQ(dir.readFile("OLD.LOG"), std::string(1030, 'a') + "\r\n" + std::string(1030, 'b'));
    EXPECT_EQ(dir.readFile("NEW.LOG"), "c");
    EXPECT_FALSE(std::filesystem::exists(dir / "RUN.LOG"));
}

// A failed flush writes a message and the system's reason before the text, keeps the text for the
// next try, and makes an explicit `flushLog` throw `SystemError`. Once the directory exists, the
// next write flushes the kept text and the new "y" together.
TEST(OutputWindowLog, FailureIsShownAndTheTextKeptForTheNextAttempt) {
    TempDir dir(true);
    LineModeConsole console;
    OutputWindow window(0, 0, 79, 24);
    window.setLogFile("NODIR/A.LOG");
    const std::string text(1030, 'x');
    window << text;
    EXPECT_EQ(console.screen.output, "\nFailed to log output to: NODIR/A.LOG\nNo such file or directory" + text);
    EXPECT_EQ(window.logText(), text);
    EXPECT_THROW(window.flushLog(), SystemError);

    std::filesystem::create_directory(dir / "NODIR");
    window << "y";
    EXPECT_EQ(dir.readFile("NODIR/A.LOG"), text + "y");
    EXPECT_TRUE(window.logText().empty());
}

// The failure message is longer than 40 columns and wraps in the box. The log buffer still holds
// only the 1030 x's, with no 'F' from the message.
TEST(OutputWindowLog, FailureLineThatWrapsDoesNotFeedTheLog) {
    TempDir dir(true);
    MemoryConsole console;
    MessageWindow box;
    openDefault(box);
    const std::string name = "NODIR/" + std::string(40, 'L') + ".LOG";
    box.setLogFile(name);
    box << std::string(1030, 'x');
    EXPECT_EQ(std::count(box.logText().begin(), box.logText().end(), 'x'), 1030);
    EXPECT_EQ(box.logText().find('F'), std::string::npos);
    box.setLogFile("");
}

// The destructor's flush fails, so the message and reason appear on rows 1 and 2 below "kept"
// rather than escaping as an exception.
TEST(OutputWindowLog, DestructorShowsAFailureInTheWindowInsteadOfThrowing) {
    TempDir dir(true);
    MemoryConsole console;
    {
        OutputWindow window(0, 0, 79, 24);
        window.clear();
        window.setLogFile("NODIR/A.LOG");
        window << "kept";
    }
    EXPECT_EQ(console.screen.rowText(1), "Failed to log output to: NODIR/A.LOG" + repeat(" ", 44));
    EXPECT_EQ(console.screen.rowText(2), "No such file or directory" + repeat(" ", 55));
}

// ---- line mode ----

TEST(LineMode, OutputWindowsWriteLinesAndDrawNothing) {
    // In line mode, the title, `spin` and `close` produce nothing, the screen picture stays blank,
    // and only the new lines and text go to the output. The log still receives the same lines with
    // CR LF.
    TempDir dir(true);
    LineModeConsole console;
    const std::string blankScreen = MemoryScreen().picture();
    {
        MessageWindow box;
        box.setTitle("Checking Files  ");
        box.open();
        box.clear();
        box.setLogFile("DIRCLEAN.LOG");
        box.newLine();
        box.newLine() << "Directory: FILES - FILES001 - Utilities for every system";
        box.spin();
        box.newLine() << "x\ty";
        box.close();
    }
    EXPECT_EQ(console.screen.output, "\n\nDirectory: FILES - FILES001 - Utilities for every system\nx       y");
    EXPECT_EQ(console.screen.picture(), blankScreen);
    EXPECT_EQ(dir.readFile("DIRCLEAN.LOG"), "\r\n\r\nDirectory: FILES - FILES001 - Utilities for every system\r\nx       y");
}

// `answer` is returned at once, and `asked` records the set of keys offered, or "<any>" when none
// was given. A letter or digit is written as it is, Esc as <ESC> and Enter as <CR>, while an arrow
// writes nothing.
TEST(LineMode, QuestionsAreAnsweredWithoutWaitingAndTheAnswerWritten) {
    struct Case {
        std::string name;
        unsigned answer;
        std::string keys;   // empty: any key
        std::string shown;
    };
    const Case cases[] = {
        {"letter", 'N', "YyNnAa", " Update Listing?  <Y>es <N>o <A>lways N"},
        {"digit", '2', "123", " Update Listing?  <Y>es <N>o <A>lways 2"},
        {"Esc", Key::esc, "", " Update Listing?  <Y>es <N>o <A>lways <ESC>"},
        {"Enter", Key::enter, "YyNn\r", " Update Listing?  <Y>es <N>o <A>lways <CR>"},
        {"arrow", Key::up, "", " Update Listing?  <Y>es <N>o <A>lways "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LineModeConsole console;
        console.keyboard.answer = c.answer;
        MessageWindow box;
        box.open();
        box.clear();
        writeChoices(box, " Update Listing?  ", {"Yes", "No", "Always"});
        unsigned key = c.keys.empty() ? box.readKey(KeyInput()) : box.readKey(KeyInput(c.keys));
        EXPECT_EQ(key, c.answer);
        EXPECT_EQ(console.screen.output, c.shown);
        EXPECT_EQ(console.keyboard.asked, std::vector<std::string>{c.keys.empty() ? "<any>" : c.keys});
    }
}

// In line mode, the error box reduces to a new line, the message, a new line and the prompt with
// the answer.
TEST(LineMode, ErrorBoxIsWrittenAsLines) {
    LineModeConsole console;
    console.keyboard.answer = Key::esc;
    showError("Table not found.");
    EXPECT_EQ(console.screen.output, "\n Table not found.\n Press any key...<ESC>");
}

}  // namespace

namespace {

// A title too long for its frame is cut to fit, whether it was set before
// the frame shrank or after: the box stays square, the title keeps its
// closing character and the spinner turns inside the frame.
TEST(WindowTitle, TitleTooLongForTheFrameIsCutWhicheverIsSetFirst) {
    // Columns 2 to 14 make a 13-cell top edge. "╔═╡ " and "╞╗" plus the spinner cell leave room
    // for six title letters, so "COLOURS" shows as "COLOUR". The result is the same whichever of
    // `setTitle` and `setRegion` comes first.
    for (bool titleFirst : {true, false}) {
        SCOPED_TRACE(titleFirst ? "title first" : "region first");
        MemoryConsole console;
        Window box;
        if (titleFirst) box.setTitle("COLOURS");
        box.setRegion(2, 1, 14, 4);
        if (!titleFirst) box.setTitle("COLOURS");
        box.draw();
        box.spin();
        EXPECT_EQ(console.screen.picture(0, 1, 16, 4),
                  "  ╔═╡ COLOUR|╞╗  \n"
                  "  ║           ║  \n"
                  "  ║           ║  \n"
                  "  ╚═══════════╝  \n");
    }
}

// Six columns cannot hold the title decoration, so the top edge is drawn plain. `spin` also leaves
// it unchanged, because there is no blank for the spinner.
TEST(WindowTitle, FrameTooNarrowForTheDecorationShowsNoTitle) {
    MemoryConsole console;
    Window box(2, 1, 7, 3);
    box.setTitle("COLOURS");
    box.draw();
    box.spin();
    EXPECT_EQ(console.screen.picture(2, 1, 7, 1), "╔════╗\n");
}

}  // namespace
