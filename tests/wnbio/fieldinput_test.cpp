/*
 * Drives the text, integer, logical and real field inputs with scripted keys on a
 * CapturingConsole, running each input with the cursor at a fixed field position. Keyboard flags
 * set before a run (clear on first key, insert mode, upper case and auto exit) choose how typing
 * behaves. After each run the test checks the stored target, the field's screen columns, the
 * cursor position and shape, and the key that ended the run. keyboard.seen holds one screen
 * snapshot per key read, taken before that key acts, so its entries show the state step by step.
 * Table-driven cases run as parameterised tests named from their descriptions.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "support/screentest.h"
#include "wnbio/fieldinput.h"

namespace {

constexpr int fieldX = 10;
constexpr int fieldY = 5;

class FieldInputTest : public ::testing::Test {
protected:
    // Runs the input at the field position with the keys; returns the last key.
    unsigned runWith(InputObject& input, const std::vector<unsigned>& keys) {
        for (unsigned key : keys) console.keyboard.push(key);
        theScreen->setCursor(fieldX, fieldY);
        unsigned last = input.run(console.keyboard);
        // Every run must use all its keys, so a case that ends early with keys left over fails
        // here.
        EXPECT_EQ(console.keyboard.pending(), 0u) << "keys left after the input ended";
        return last;
    }
    std::string shown(int width) const { return console.screen.rowText(fieldY).substr(fieldX, width); }
    // Typed characters become their own key codes, and Enter ends the input unless other closing
    // keys are given.
    std::vector<unsigned> keys(std::string_view typed, std::vector<unsigned> after = {Key::enter}) {
        std::vector<unsigned> all(typed.begin(), typed.end());
        all.insert(all.end(), after.begin(), after.end());
        return all;
    }

    CapturingConsole console;
};

struct TextCase {
    const char* name;
    std::string start;
    std::vector<unsigned> keys;
    bool clearOnFirstKey;
    bool insertMode;
    bool upperCase;
    bool autoExit;
    std::string target;       // after the run
    std::string screen;       // the 8 columns of the field
    unsigned lastKey;
    int position;             // the cursor position after the run
};

const unsigned E = Key::enter;

// A gtest name from a case description: its letters and digits.
std::string caseName(const char* description) {
    std::string name;
    for (const char* p = description; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    return name;
}

// Worked through for width 8: in a full field, End lands on column 7. X then Y both overwrite that
// column, while an inserted character pushes the last one out. Cursor keys never trigger
// clear-on-first-key, only a typed character does.
const TextCase textCases[] = {
    {"first key replaces the text", "ABC", {'x', E}, true, false, false, false, "x", "x       ", E, 1},
    {"first key overwrites without clearing", "ABC", {'x', E}, false, false, false, false, "xBC", "xBC     ", E, 1},
    {"first key inserts without clearing", "ABC", {'x', E}, false, true, false, false, "xABC", "xABC    ", E, 1},
    {"cursor keys do not clear", "ABC", {Key::right, 'x', E}, true, false, false, false, "AxC", "AxC     ", E, 2},
    {"last column is overwritten and the cursor stays", "ABCDEFGH", {Key::end, 'X', 'Y', E}, false, false, false,
     false, "ABCDEFGY", "ABCDEFGY", E, 7},
    {"insert into a full field drops its last character", "ABCDEFGH", {'x', E}, false, true, false, false,
     "xABCDEFG", "xABCDEFG", E, 1},
    {"backspace at the start does nothing", "ABC", {Key::backspace, E}, false, false, false, false, "ABC", "ABC     ", E,
     0},
    {"backspace removes the character before the cursor", "ABC", {Key::right, Key::right, Key::backspace, E}, false,
     false, false, false, "AC", "AC      ", E, 1},
    {"del removes the character at the cursor", "ABC", {Key::del, E}, false, false, false, false, "BC", "BC      ", E, 0},
    {"ctrl+y empties the field", "ABC", {Key::right, Key::ctrlY, E}, false, false, false, false, "", "        ", E, 0},
    {"home returns to the start", "ABC", {Key::right, Key::right, Key::home, 'z', E}, false, false, false, false, "zBC",
     "zBC     ", E, 1},
    {"right stops in the last column", "ABCDEFGH", {Key::end, Key::right, Key::right, 'q', E}, false, false, false,
     false, "ABCDEFGq", "ABCDEFGq", E, 7},
    {"upper case turns letters", "", {'a', 'b', '1', 'c', E}, true, false, true, false, "AB1C", "AB1C    ", E, 4},
    {"esc ends the input with the text kept", "ABC", {'x', Key::esc}, false, false, false, false, "xBC", "xBC     ",
     Key::esc, 1},
    {"up is not an exit key outside a form", "ABC", {Key::up, 'x', E}, false, false, false, false, "xBC", "xBC     ", E,
     1},
    {"auto exit: right in the last column ends", "ABCDEFGH", {Key::end, Key::right}, false, false, false, true,
     "ABCDEFGH", "ABCDEFGH", Key::right, 7},
    {"auto exit: a letter in the last column is stored and ends", "ABCDEFGH", {Key::end, 'z'}, false, false, false,
     true, "ABCDEFGz", "ABCDEFGz", 'z', 7},
    {"auto exit: left in the first column ends", "ABC", {Key::left}, false, false, false, true, "ABC", "ABC     ",
     Key::left, 0},
    {"auto exit: right inside the field only moves", "ABC", {Key::right, 'x', E}, false, false, false, true, "AxC",
     "AxC     ", E, 2},
    {"without auto exit left in the first column stays", "ABC", {Key::left, 'q', E}, false, false, false, false, "qBC",
     "qBC     ", E, 1},
};

class TextInputCases : public FieldInputTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextInputCases, EditsAsTheKeysSay) {
    const TextCase& c = GetParam();
    console.keyboard.clearOnFirstKey = c.clearOnFirstKey;
    console.keyboard.insertMode = c.insertMode;
    console.keyboard.upperCase = c.upperCase;
    console.keyboard.autoExit = c.autoExit;
    std::string target = c.start;
    TextInput input(target, 8);
    EXPECT_EQ(runWith(input, c.keys), c.lastKey);
    EXPECT_EQ(target, c.target);
    EXPECT_EQ(shown(8), c.screen);
    EXPECT_EQ(input.position, c.position);
    // The cursor's screen column is the field start plus the input's position.
    EXPECT_EQ(theScreen->cursorX(), fieldX + c.position);
    // The cursor is hidden once the input has ended.
    EXPECT_EQ(theScreen->cursorShape(), cursorHidden);
}

INSTANTIATE_TEST_SUITE_P(Field, TextInputCases, ::testing::ValuesIn(textCases),
                         [](const auto& info) { return caseName(info.param.name); });

TEST_F(FieldInputTest, EndWalksWordByWordToTheLastColumn) {
    // Clearing is switched off so that End moves the cursor instead of being checked against a
    // cleared field.
    console.keyboard.clearOnFirstKey = 0;
    std::string target = "ONE TWO";
    TextInput input(target, 10);
    runWith(input, {Key::end, Key::end, Key::end, Key::end, E});
    std::vector<int> columns;
    for (auto& m : console.keyboard.seen) columns.push_back(m.cursorX() - fieldX);
    // The snapshots are taken before each key. In "ONE TWO", End goes to column 3 at the end of
    // ONE, then 7 at the end of TWO, then 9 as the last of 10 columns, and stays at 9.
    EXPECT_EQ(columns, (std::vector<int>{0, 3, 7, 9, 9}));
}

TEST_F(FieldInputTest, CursorShapeFollowsInsertMode) {
    std::string target = "ABC";
    TextInput input(target, 8);
    runWith(input, {Key::ins, Key::ins, E});
    auto& m = console.keyboard.seen;
    ASSERT_EQ(m.size(), 3u);
    // Underline marks overwrite and block marks insert. Two presses of Ins bring insert mode back
    // to off.
    EXPECT_EQ(m[0].cursorShape(), cursorUnderline);
    EXPECT_EQ(m[1].cursorShape(), cursorBlock);
    EXPECT_EQ(m[2].cursorShape(), cursorUnderline);
    EXPECT_EQ(console.keyboard.insertMode, 0);
}

TEST_F(FieldInputTest, FirstKeyClearsTheWholeOldText) {
    // A field without a width blanks as much as it showed.
    std::string target = "ABCDEF";
    // With width 0, clearing blanks the six characters the field showed, so seven columns read as
    // x and six blanks.
    TextInput input(target, 0);
    runWith(input, keys("x"));
    EXPECT_EQ(target, "x");
    EXPECT_EQ(shown(7), "x      ");
}

TEST_F(FieldInputTest, PositionCarriesOverToTheNextRun) {
    console.keyboard.clearOnFirstKey = 0;
    std::string target = "ABCDEFGH";
    TextInput input(target, 8);
    runWith(input, {Key::right, Key::right, E});
    runWith(input, keys("x"));
    // The second run starts at column 2 where the first one left off, and x overwrites C there.
    EXPECT_EQ(target, "ABxDEFGH");
}

struct IntegerCase {
    const char* name;
    std::int32_t start;
    std::vector<unsigned> keys;
    std::int32_t target;
    std::string screen;
};

// Width 5. In the first case, the minus is the first typed key and clears 7. Ctrl+Y leaves
// nothing, which is stored as 0. A letter is ignored and so does not clear. Typing 1 to 7 fills
// 1234, puts 5 in the last column, then 6 and 7 overwrite it.
const IntegerCase integerCases[] = {
    {"letters are ignored and minus only counts first", 7, {'-', '1', 'a', '-', '2', E}, -12, "-12  "},
    {"an empty field stores zero", 55, {Key::ctrlY, E}, 0, "     "},
    {"a letter does not clear the field", 5, {'x', E}, 5, "5    "},
    {"digits append at the end", 5, {Key::end, '3', E}, 53, "53   "},
    {"typing past the width overwrites the last column", 0, {'1', '2', '3', '4', '5', '6', '7', E}, 12347, "12347"},
};

class IntegerInputCases : public FieldInputTest, public ::testing::WithParamInterface<IntegerCase> {};

TEST_P(IntegerInputCases, ReadsAWholeNumber) {
    const IntegerCase& c = GetParam();
    std::int32_t target = c.start;
    IntegerInput input(target, 5);
    runWith(input, c.keys);
    EXPECT_EQ(target, c.target);
    EXPECT_EQ(shown(5), c.screen);
}

INSTANTIATE_TEST_SUITE_P(Field, IntegerInputCases, ::testing::ValuesIn(integerCases),
                         [](const auto& info) { return caseName(info.param.name); });

TEST_F(FieldInputTest, LogicalInputShowsAndStoresYesOrNo) {
    bool flag = false;
    LogicalInput input(flag);
    runWith(input, {'q', 'y', E});
    auto& m = console.keyboard.seen;
    // The field shows N or Y in one column. q changes nothing, and a lower-case y is taken as yes.
    EXPECT_EQ(m[0].rowText(fieldY).substr(fieldX, 2), "N ");
    EXPECT_EQ(m[1].rowText(fieldY).substr(fieldX, 2), "N ") << "other letters are ignored";
    EXPECT_EQ(m[2].rowText(fieldY).substr(fieldX, 2), "Y ");
    // The cursor stays on the field's single column.
    EXPECT_EQ(m[2].cursorX(), fieldX);
    EXPECT_TRUE(flag);

    // Esc ends the run but the N typed before it is still stored.
    runWith(input, {'N', Key::esc});
    EXPECT_EQ(shown(1), "N");
    EXPECT_FALSE(flag);
}

TEST_F(FieldInputTest, RealInputWithDecimalsTypesBeforeAndAfterThePoint) {
    double value = 3.5;
    RealInput input(value, 7, 2);
    // load() formats the value with the field's two decimals.
    input.load();
    EXPECT_EQ(input.text, "3.50");
    runWith(input, keys("12.5"));
    EXPECT_DOUBLE_EQ(value, 12.5);
    // Width 7 with two decimals shows 12.5 as 12.50, and the eighth column stays blank.
    EXPECT_EQ(shown(8), "12.50   ");
}

TEST_F(FieldInputTest, RealInputKeepsItsDecimalsOnBackspace) {
    console.keyboard.clearOnFirstKey = 0;
    double value = 1.25;
    RealInput input(value, 6, 2);
    // Backspace in the decimals pulls a zero in at the end, over the point it
    // only moves; then the whole part is typed anew.
    runWith(input, {Key::end, Key::backspace, Key::backspace, Key::backspace, Key::backspace, '7', E});
    EXPECT_DOUBLE_EQ(value, 7.0);
    EXPECT_EQ(shown(6), "7.00  ");
}

TEST_F(FieldInputTest, RealInputWithoutDecimalsShowsWhatItNeeds) {
    // With no fixed decimals, a real shows only the digits it needs and keeps the point on a whole
    // number. With two decimals, -0.125 shows as -0.12.
    EXPECT_EQ(formatReal(3.5, 0), "3.5");
    EXPECT_EQ(formatReal(3.0, 0), "3.");
    EXPECT_EQ(formatReal(-0.125, 2), "-0.12");
    double value = 0;
    RealInput input(value, 8);
    // A field without fixed decimals stores what was typed exactly and shows it unpadded on the
    // right.
    runWith(input, keys("-2.75"));
    EXPECT_DOUBLE_EQ(value, -2.75);
    EXPECT_EQ(shown(8), "-2.75   ");
}

}  // namespace
