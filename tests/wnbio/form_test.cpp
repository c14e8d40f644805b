/*
 * Tests a form of labelled input items that is drawn and edited from scripted keys. The fixture
 * adds three items bound to member variables. Its run helper queues every key, runs the form and
 * checks that no key is left over. rowsEdited maps the screen snapshot taken at each key read to a
 * cursor row, which shows which item was reading. The tests cover drawing colours, moving with
 * Enter, Up, Down, PgUp and PgDn, wrap-around, the start item, Esc, exit keys after a run or an
 * exception, a validator, and where the cursor starts in each field.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/screentest.h"
#include "wnbio/fieldinput.h"
#include "wnbio/form.h"

namespace {

// Name at row 2, Count at row 3, Flag at row 4, all labels at column 1.
class ThreeItemForm : public ::testing::Test {
protected:
    // addItem returns a reference to the stored item, and its address is kept so tests can pass an
    // item to run or reach its input and field column.
    ThreeItemForm() {
        name = &form.addItem(std::make_unique<TextInput>(nameValue, 6), "Name", 1, 2);
        count = &form.addItem(std::make_unique<IntegerInput>(countValue, 4), "Count", 1, 3);
        flag = &form.addItem(std::make_unique<LogicalInput>(flagValue), "Flag", 1, 4);
    }

    // The whole script is queued before the form starts. Keys left unread fail the test, because
    // they mean the form ended sooner than the script expects.
    unsigned run(const std::vector<unsigned>& keys, const FormItem* start = nullptr) {
        for (unsigned key : keys) console.keyboard.push(key);
        unsigned last = form.run(start);
        EXPECT_EQ(console.keyboard.pending(), 0u) << "keys left after the form ended";
        return last;
    }
    // The rows of the items edited, one per key read.
    std::vector<int> rowsEdited() {
        // The keyboard keeps one screen snapshot per key read. Each item sits on its own row, so
        // the cursor row in each snapshot names the item that read the key.
        std::vector<int> rows;
        for (auto& m : console.keyboard.seen) rows.push_back(m.cursorY());
        return rows;
    }

    // Declared first, so it is built before and destroyed after the form and the bound values.
    CapturingConsole console;
    // The form writes edited values back into these members, which is what the tests check.
    std::string nameValue = "ANN";
    std::int32_t countValue = 5;
    bool flagValue = false;
    Form form;
    FormItem* name;
    FormItem* count;
    FormItem* flag;
};

TEST_F(ThreeItemForm, DrawsLabelsAndFieldsInTheFormColours) {
    theScreen->attribute = makeAttr(white, blue);
    form.drawItems();
    // Each row is a space, the label from column 1, one space, then the field padded to its width.
    // Name's six cells run from column 6 to 11.
    EXPECT_EQ(console.screen.rowText(2).substr(0, 13), " Name ANN    ");
    EXPECT_EQ(console.screen.rowText(3).substr(0, 13), " Count 5     ");
    EXPECT_EQ(console.screen.rowText(4).substr(0, 13), " Flag N      ");
    EXPECT_EQ(console.screen.attrAt(1, 2), makeAttr(white, blue)) << "the label keeps the screen colours";
    for (int x = 6; x < 12; ++x) EXPECT_EQ(console.screen.attrAt(x, 2), makeAttr(red, lightGrey));
    // Column 12 lies past the field, so the form does not draw it and it keeps what the screen
    // had.
    EXPECT_EQ(console.screen.attrAt(12, 2), 0x07);
    // Drawing leaves the screen's attribute as it was set.
    EXPECT_EQ(theScreen->attribute, makeAttr(white, blue));
}

TEST_F(ThreeItemForm, EnterMovesOnAndEndsOnTheLastItem) {
    // B, O, B replace the shown ANN. Enter on the last item ends the form instead of moving on,
    // and run returns that key.
    EXPECT_EQ(run({'B', 'O', 'B', Key::enter, '4', '2', Key::enter, 'y', Key::enter}), Key::enter);
    EXPECT_EQ(rowsEdited(), (std::vector<int>{2, 2, 2, 2, 3, 3, 3, 4, 4}));
    EXPECT_EQ(nameValue, "BOB");
    EXPECT_EQ(countValue, 42);
    EXPECT_TRUE(flagValue);
}

TEST_F(ThreeItemForm, UpAndDownWrapAround) {
    // Up on Name wraps to Flag, and Down on Flag wraps to Name. PgDn and PgUp then move one item,
    // like Down and Up, and Esc on Count ends the run.
    EXPECT_EQ(run({Key::up, Key::down, Key::down, Key::pgDn, Key::pgUp, Key::esc}), Key::esc);
    EXPECT_EQ(rowsEdited(), (std::vector<int>{2, 4, 2, 3, 4, 3}));
}

TEST_F(ThreeItemForm, StartsAtTheGivenItem) {
    // Only one key is read, on row 4, because Enter on the last item ends the form at once.
    EXPECT_EQ(run({Key::enter}, flag), Key::enter);
    EXPECT_EQ(rowsEdited(), (std::vector<int>{4}));
}

TEST_F(ThreeItemForm, EscEndsTheFormAndEarlierItemsKeepTheirValues) {
    // Down keeps the text typed in Name. Esc in Count then ends the run with Flag untouched.
    EXPECT_EQ(run({'Z', Key::down, '9', Key::esc}), Key::esc);
    EXPECT_EQ(nameValue, "Z");
    EXPECT_FALSE(flagValue);
}

TEST_F(ThreeItemForm, MovingKeysAreExitKeysOnlyWhileTheFormRuns) {
    // The moving keys must not be exit keys outside run: before it, after a normal end and after
    // run is left by an exception. Esc stays an exit key throughout.
    for (unsigned key : {Key::up, Key::down, Key::pgUp, Key::pgDn}) EXPECT_FALSE(theKeyboard->isExitKey(key));
    run({Key::enter, Key::enter, Key::enter});
    for (unsigned key : {Key::up, Key::down, Key::pgUp, Key::pgDn}) EXPECT_FALSE(theKeyboard->isExitKey(key));

    console.keyboard.push(Key::down);  // the script runs out in item 2
    EXPECT_THROW(form.run(), KeyScriptExhausted);
    for (unsigned key : {Key::up, Key::down, Key::pgUp, Key::pgDn}) EXPECT_FALSE(theKeyboard->isExitKey(key));
    EXPECT_TRUE(theKeyboard->isExitKey(Key::esc));
}

TEST_F(ThreeItemForm, RefusedValueKeepsTheUserInTheField) {
    // The validator tests the bound count for 0. After '0' is typed, Enter and Down both read
    // again on row 3. After '7', Up leaves for Name and the next Up wraps to Flag.
    count->input().validator = [this](InputObject&) { return countValue == 0; };
    run({Key::enter, '0', Key::enter, Key::down, '7', Key::up, Key::up, Key::esc});
    EXPECT_EQ(rowsEdited(), (std::vector<int>{2, 3, 3, 3, 3, 3, 2, 4}));
    EXPECT_EQ(countValue, 7);
}

TEST_F(ThreeItemForm, EnterStartsTheNextItemInItsFirstColumn) {
    console.keyboard.clearOnFirstKey = 0;
    // Snapshots: m[0] End and m[1] Enter on Name, m[2] End and m[3] Down on Count, m[4] Up on
    // Name, m[5] Esc on Count. So m[2] shows where Enter put the cursor, and m[5] shows where
    // Count resumed after its End.
    run({Key::end, Key::enter, Key::end, Key::down, Key::up, Key::esc});
    auto& m = console.keyboard.seen;
    EXPECT_EQ(m[2].cursorX(), count->fieldColumn()) << "Enter";
    EXPECT_EQ(m[5].cursorX(), count->fieldColumn() + 1) << "Down and Up: the item keeps its own position";
}

struct ColumnCase {
    // Copied into the form's keepColumn before any item is added.
    bool keepColumn;
    int column;  // in the second field after Down from column 5 of the first
};

class KeepColumn : public ::testing::TestWithParam<ColumnCase> {};

// HELLO is five long, so End leaves the cursor at column 5 of the first field. m[2] is read in the
// second field and m[3] in the empty, zero-width third. Each field begins at screen column 1,
// after the empty label and its space, hence the minus one.
TEST_P(KeepColumn, DecidesWhereTheNextItemStarts) {
    CapturingConsole console;
    std::string first = "HELLO";
    std::string second = "AB";
    std::string third = "";
    Form form;
    form.keepColumn = GetParam().keepColumn;
    form.addItem(std::make_unique<TextInput>(first, 8), "", 0, 0);
    form.addItem(std::make_unique<TextInput>(second, 8), "", 0, 1);
    form.addItem(std::make_unique<TextInput>(third, 0), "", 0, 2);
    console.keyboard.push({Key::end, Key::down, Key::down, Key::esc});
    form.run();
    auto& m = console.keyboard.seen;
    EXPECT_EQ(m[2].cursorX() - 1, GetParam().column);
    // A field without width and text is entered at its start.
    EXPECT_EQ(m[3].cursorX() - 1, 0);
}

// Without keepColumn the second field is entered at its start. With it the cursor stays at column
// 5, past AB but inside the eight-cell width.
INSTANTIATE_TEST_SUITE_P(Form, KeepColumn, ::testing::Values(ColumnCase{false, 0}, ColumnCase{true, 5}));

TEST(FormItem, NegativeForegroundKeepsTheScreenColours) {
    CapturingConsole console;
    std::string value = "AB";
    // A foreground of -1 makes the fields take the screen's own attribute, as the checks below
    // show.
    Form form(-1, 0);
    form.addItem(std::make_unique<TextInput>(value, 4), "X:", 0, 0);
    // The 20 bytes fill cells 0 to 9 of row 0 as character and attribute pairs, so each cell holds
    // '#' in both. Any cell the form does not draw keeps that pair.
    theScreen->writeCells(0, 0, 9, 0, std::vector<std::uint8_t>(20, '#').data());
    theScreen->attribute = makeAttr(yellow, blue);
    form.drawItems();
    // X: sits at columns 0 and 1, then a space, then AB padded to four cells from column 3 to 6.
    // Column 7 is untouched.
    EXPECT_EQ(console.screen.rowText(0).substr(0, 8), "X: AB  #");
    EXPECT_EQ(console.screen.attrAt(3, 0), makeAttr(yellow, blue));
    EXPECT_EQ(console.screen.attrAt(6, 0), makeAttr(yellow, blue));
    EXPECT_EQ(console.screen.attrAt(7, 0), '#');
}

}  // namespace
