/*
 * Tests verifyDate and verifySize. Each compares one listing record with a DiskFile, reports any
 * difference in the window and stores the actual value. Output goes to a line-mode console so the
 * report can be compared as text.
 */
#include "maintenance/verify.h"

#include <gtest/gtest.h>

#include "listingfixture.h"
#include "maintenance/diskfilelist.h"
#include "wnbio/window.h"

namespace {

// One listing record per case, verified without asking, in line mode so
// that the report can be read as text.
class VerifyTest : public ::testing::Test {
protected:
    // Writes a one-row listing, clears the captured output and runs one check. Passing ask as
    // false lets the check store the actual value without asking.
    void verify(const std::vector<std::string>& row, const DiskFile& file, bool date) {
        writeTable("T.DBF", listingFields, {row});
        DataBase table("T.DBF");
        table.open();
        console.screen.output.clear();
        OutputWindow window(0, 0, 79, 24);
        bool ask = false;
        if (date)
            verifyDate(table, ask, window, file.name, file);
        else
            verifySize(table, ask, window, file.name, file);
        table.close();
    }

    TempDir dir{true};
    LineModeConsole console;
};

TEST_F(VerifyTest, SizesInKilobytesUpToTheFieldsLimit) {
    struct Case {
        const char* listed;
        std::uint64_t bytes;
        const char* report;   // "" when nothing differs
        const char* stored;
    };
    // Sizes are kilobytes rounded up: 1024 bytes is 1 and 1025 bytes is 2. 12000000 bytes is
    // 11718.75 KB, which is reported as 11719, but only 9999 fits the four-digit SIZE field.
    for (const Case& c : std::vector<Case>{
             {"0", 0, "", "0"},
             {"1", 1, "", "1"},
             {"1", 1024, "", "1"},
             {"1", 1025, "\n A.ZIP:  Listed Size: 1\n         Actual Size: 2", "2"},
             {"0", 1, "\n A.ZIP:  Listed Size: 0\n         Actual Size: 1", "1"},
             {"5", 12000000, "\n A.ZIP:  Listed Size: 5\n         Actual Size: 11719", "9999"},
             // The limit never equals the real size: reported at every check.
             {"9999", 12000000, "\n A.ZIP:  Listed Size: 9999\n         Actual Size: 11719", "9999"}}) {
        SCOPED_TRACE(c.bytes);
        // The DiskFile carries the name, the size in bytes, the date as MM/DD/YY text and the same
        // date as day, month, year.
        verify({"1", "A.ZIP", c.listed, "19950321", "", "0"}, {"A.ZIP", c.bytes, "", "03/21/95", {21, 3, 1995}}, false);
        EXPECT_EQ(console.screen.output, c.report);
        EXPECT_EQ(readTable("T.DBF"), Lines{std::string(" |1|A.ZIP|") + c.stored + "|19950321||0"});
    }
}

TEST_F(VerifyTest, DatesAreComparedAsTextAndStoredWithTheirCentury) {
    struct Case {
        const char* listed;
        Date actual;
        const char* report;
        const char* stored;
    };
    // Dates are compared as MM/DD/YY text and stored with their century. 20060101 against 1979
    // shows 01/01/06 against 01/01/79 and stores 19790101. A blank listed date shows as "  /  /
    // ".
    for (const Case& c : std::vector<Case>{
             {"19950321", {21, 3, 1995}, "", "19950321"},
             {"19950321", {22, 3, 1995}, "\n NAME.:  Listed Date: 03/21/95\n         Actual Date: 03/22/95", "19950322"},
             {"20060101", {1, 1, 1979}, "\n NAME.:  Listed Date: 01/01/06\n         Actual Date: 01/01/79", "19790101"},
             {"20060101", {1, 1, 2085}, "\n NAME.:  Listed Date: 01/01/06\n         Actual Date: 01/01/85", "20850101"},
             {"", {1, 3, 2005}, "\n NAME.:  Listed Date:   /  /  \n         Actual Date: 03/01/05", "20050301"}}) {
        SCOPED_TRACE(c.stored);
        verify({"1", "NAME.", "1", c.listed, "", "0"}, {"NAME.", 1, "", formatDate(c.actual), c.actual}, true);
        EXPECT_EQ(console.screen.output, c.report);
        EXPECT_EQ(readTable("T.DBF"), Lines{std::string(" |1|NAME.|1|") + c.stored + "||0"});
    }
}

// A listing whose DATE is a text field gets the MM/DD/YY form it is
// compared in, so that the next check finds nothing to report.
TEST_F(VerifyTest, ATextDateFieldKeepsItsForm) {
    // DATE is a text field, so the actual date must be stored as "02/20/95". A second check then
    // matches and reports nothing.
    writeTable("T.DBF", "ENTRYTYPE N 2; DOSNAME C 12; SIZE N 4; DATE C 8", {{"1", "A.ZIP", "1", "01/01/90"}});
    const DiskFile file{"A.ZIP", 1, "", "02/20/95", {20, 2, 1995}};
    auto check = [&] {
        DataBase table("T.DBF");
        table.open();
        console.screen.output.clear();
        OutputWindow window(0, 0, 79, 24);
        bool ask = false;
        verifyDate(table, ask, window, file.name, file);
        table.close();
        return console.screen.output;
    };
    EXPECT_EQ(check(), "\n A.ZIP:  Listed Date: 01/01/90\n         Actual Date: 02/20/95");
    EXPECT_EQ(readTable("T.DBF"), Lines{" |1|A.ZIP|1|02/20/95"});
    EXPECT_EQ(check(), "") << "the next check finds nothing to report";
}

}  // namespace
