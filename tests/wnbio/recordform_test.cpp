/*
 * Checks a RecordForm over a one-record table through a CapturingConsole. loadFields and drawItems
 * show each field behind its label, run reads the typed keys into the editors, and storeFields
 * writes them back. addField refuses a missing field or a closed table with a TableError.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/screentest.h"
#include "support/tempdir.h"
#include "wnbbase/database.h"
#include "wnbbase/errors.h"
#include "wnbio/recordform.h"

namespace {

// One record: NAME "ANN", COUNT 5, PRICE 3.50, PAID "t", DAY 01/02/99.
class RecordFormTest : public ::testing::Test {
protected:
    // COUNT gets width 5 and PRICE width 7 with two decimals; the editors take their lengths from
    // these widths, so PRICE and PAID get 7 and 1.
    RecordFormTest() {
        table.addField("NAME", 'C', 8);
        table.addField("COUNT", 'N', 5);
        table.addField("PRICE", 'N', 7, 2);
        table.addField("PAID", 'L', 1);
        table.addField("DAY", 'D', 8);
        table.create();
        table.appendBlank();
        table.field("NAME").setText("ANN");
        table.field("COUNT").setInteger(5);
        table.field("PRICE").setReal(3.5);
        table.field("PAID").setText("t");
        table.field("DAY").setText("01/02/99");
    }
    // Closes the table only while it is open, since one test closes it itself.
    ~RecordFormTest() override {
        if (table.isOpen()) table.close();
    }

    // Labels sit at column 0 on rows 1 to 5, with the value one blank after the label: "Name "
    // plus ANN padded to NAME's width 8 gives the 14 columns checked.
    void addAllFields() {
        form.addField("NAME", "Name", 0, 1);
        form.addField("COUNT", "Count", 0, 2);
        form.addField("PRICE", "Price", 0, 3);
        form.addField("PAID", "Paid", 0, 4);
        form.addField("DAY", "Day", 0, 5);
    }

    TempDir dir{true};
    CapturingConsole console;
    DataBase table{"T.DBF"};
    RecordForm form{table};
};

TEST_F(RecordFormTest, ShowsTheRecordWithAnEditorPerFieldType) {
    addAllFields();
    form.loadFields();
    form.drawItems();
    EXPECT_EQ(console.screen.rowText(1).substr(0, 14), "Name ANN      ");
    EXPECT_EQ(console.screen.rowText(2).substr(0, 12), "Count 5     ");
    EXPECT_EQ(console.screen.rowText(3).substr(0, 14), "Price 3.50    ");
    EXPECT_EQ(console.screen.rowText(4).substr(0, 7), "Paid Y ") << "t reads as true";
    EXPECT_EQ(console.screen.rowText(5).substr(0, 13), "Day 01/02/99 ");
    EXPECT_EQ(form.items()[2]->input().maxLength, 7);
    EXPECT_EQ(form.items()[3]->input().maxLength, 1);
}

TEST_F(RecordFormTest, EditedValuesGoBackIntoTheRecord) {
    addAllFields();
    form.loadFields();
    // Each \r ends one editor, and the last one ends the form, so run returns Key::enter.
    console.keyboard.type("BOB\r42\r12.25\rn\r12/31/01\r");
    EXPECT_EQ(form.run(), Key::enter);
    form.storeFields();
    EXPECT_EQ(table.field("NAME").getText(), "BOB     ");
    EXPECT_EQ(table.field("COUNT").getInteger(), 42);
    EXPECT_DOUBLE_EQ(table.field("PRICE").getReal(), 12.25);
    // The typed lower-case n comes back as N.
    EXPECT_EQ(table.field("PAID").getText(), "N");
    EXPECT_EQ(table.field("DAY").getText(), "12/31/01");
}

TEST_F(RecordFormTest, MissingFieldOrClosedTableAddsNothing) {
    form.addField("NAME", "Name", 0, 1);
    try {
        form.addField("NOPE", "Nope", 0, 2);
        ADD_FAILURE() << "a missing field was added";
    } catch (const TableError& e) {
        EXPECT_STREQ(e.what(), "NOPE: Invalid Field.");
    }
    table.close();
    try {
        form.addField("COUNT", "Count", 0, 2);
        ADD_FAILURE() << "a field of a closed table was added";
    } catch (const TableError& e) {
        EXPECT_STREQ(e.what(), "Attempt to access invalid database.");
    }
    // Neither refused call added an item, so only NAME remains.
    EXPECT_EQ(form.items().size(), 1u);
}

}  // namespace
