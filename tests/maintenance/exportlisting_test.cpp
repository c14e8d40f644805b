/*
 * Tests that exporting directory 1 of the FILES area writes EXPORT/FILES/FILES.1 as fixed-width
 * text with CRLF line ends, holding comment lines and visible entries with their continuation
 * lines. A file that cannot be created is reported in the result window and nothing is made. Each
 * export goes through exportDirectory, which queues the key that closes the window and checks that
 * the window used it up.
 */
#include "maintenance/exportlisting.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "listingfixture.h"

namespace {

class ExportTest : public ListingFixture {
protected:
    // One export of directory 1 with its window closed by a key.
    bool exportDirectory() {
        // The key is queued before the export because the window waits for a key; a pending count
        // of zero afterwards shows the window did wait.
        console.keyboard.push(' ');
        catalog.selectDirectory("FILES", 1);
        const bool written = exportListing(catalog);
        EXPECT_EQ(console.keyboard.pending(), 0u);
        return written;
    }
    std::string exported() const { return fileBytes("EXPORT/FILES/FILES.1"); }

    CapturingConsole console;
};

TEST_F(ExportTest, WritesCommentsAndVisibleEntriesWithTheirLines) {
    std::filesystem::create_directories("EXPORT/FILES");
    // 14 characters of text plus 31 blanks fill the 45-character description column exactly, so
    // the export shows the text and leaves out the owner placed after it.
    const std::string owned = std::string("Tool for tools") + std::string(31, ' ') + " Owner Name";
    writeListing(1, {{"2", "", "", "", "line before any entry"},
                     {"0", "", "", "", "Header"},
                     {"1", "TOOL.ZIP", "12", "19970315", owned, "3"},
                     {"2", "", "", "", "second line"},
                     {"*", "2", "", "", "", "deleted line", ""},
                     {"-1", "HIDDEN.TXT", "1", "19950505", "hidden", "0"},
                     {"2", "", "", "", "hidden line"},
                     {"4", "NEW.ZIP", "3", "20030214", "", "0"},
                     {"2", "", "", "", "new line"},
                     {"*", "1", "GONE.ZIP", "1234", "19950303", "deleted entry", "0"},
                     {"0", "", "", "", "--- end ---"},
                     {"2", "", "", "", "line under a comment"}});
    EXPECT_TRUE(exportDirectory());
    const std::string blanks31(31, ' ');
    auto pad = [](std::string text, std::size_t width) {
        text.resize(width, ' ');
        return text;
    };
    // The line before any entry, the hidden (-1) and new-file (4) entries with their lines, and
    // the line under the closing comment are all left out, while records marked deleted still
    // appear. Size 12 is right-aligned as "    12k", 19970315 becomes 03/15/97, and continuation
    // lines start after 31 blanks.
    EXPECT_EQ(exported(), pad("Header", 76) + "\r\n" +
                              pad("TOOL.ZIP", 12) + "    12k  03/15/97  " + pad("Tool for tools", 45) + "\r\n" +
                              blanks31 + pad("second line", 45) + "\r\n" +
                              blanks31 + pad("deleted line", 45) + "\r\n" +
                              pad("GONE.ZIP", 12) + "  1234k  03/03/95  " + pad("deleted entry", 45) + "\r\n" +
                              pad("--- end ---", 76) + "\r\n");
    EXPECT_TRUE(console.keyboard.seen.at(0).picture().find(" EXPORT\\FILES\\FILES.1") != std::string::npos);
    EXPECT_TRUE(console.keyboard.seen.at(0).picture().find(" Done.  Press any key...") != std::string::npos)
        << console.keyboard.seen.at(0).picture();

    // The next export replaces the file.
    catalog.discardWorkingCopy();
    writeListing(1, {});
    EXPECT_TRUE(exportDirectory());
    EXPECT_EQ(exported(), "") << "an empty listing gives an empty file";
}

// No EXPORT folder exists here, so the file cannot be created; the window shows the system's error
// text and the export creates no folder.
TEST_F(ExportTest, AFileThatCannotBeCreatedIsReported) {
    writeListing(1, {{"0", "", "", "", "Header"}});
    EXPECT_FALSE(exportDirectory());
    const std::string seen = console.keyboard.seen.at(0).picture();
    EXPECT_NE(seen.find(" Not written: No such file or directory"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("Done."), std::string::npos) << seen;
    EXPECT_FALSE(std::filesystem::exists("EXPORT"));
}

}  // namespace
