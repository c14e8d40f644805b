/*
 * Tests the viewer that lists an archive's members in pages of twenty, shows one member as text or
 * imports it as the current catalog entry's description, and removes what it unpacked when it
 * closes. The fixture writes the archiver table, creates the WORK folder and a listing whose
 * second row is TOOLS.ZIP. examine queues keys, runs the viewer on an archive under FILES\UP, and
 * then requires that every key was read and that WORK is empty. Each test compares the screens
 * captured at each key read, cut down by windowRows to their trimmed text rows.
 */
#include "maintenance/archiveviewer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "catalog/listing.h"
#include "listingfixture.h"
#include "support/archives.h"
#include "wnbbase/tableguard.h"
#include "wnbio/keyboard.h"

namespace fs = std::filesystem;

namespace {

// The three prompts differ by page: a first page that is not the last has no END and no Top or
// PageUp, a last page after others has all three, and a single page has END alone.
const std::string firstPrompt = "<CR>continue <V>iew <I>mport to Desc <Q>uit";
const std::string lastPrompt = "END: <CR>continue <T>op <P>ageUp <V>iew <I>mport to Desc <Q>uit";
const std::string onlyPrompt = "END: <CR>continue <V>iew <I>mport to Desc <Q>uit";

// The text rows of the viewer's window (columns 1 to 78, rows 1 to 22),
// blanks at their ends removed and file times as <stamp>.
std::vector<std::string> windowRows(const MemoryScreen& screen) {
    std::vector<std::string> rows;
    for (int y = 1; y <= 22; ++y) {
        std::string row = screen.render(1, y, 78, y).front();
        // A blank row has no non-blank character, so find_last_not_of returns npos, npos + 1 wraps
        // to 0, and the whole row is erased.
        row.erase(row.find_last_not_of(' ') + 1);
        rows.push_back(withoutTimeStamps(row));
    }
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
}

std::string memberName(int n) {
    std::string number = std::to_string(n);
    // Pads the number to two digits: 7 gives "M07.TXT" and 21 gives "M21.TXT".
    return "M" + std::string(2 - number.size(), '0') + number + ".TXT";
}

// " n name      size <stamp>" as a page shows file n.
std::string fileRow(int n, const std::string& name, std::size_t size) {
    std::string number = std::to_string(n);
    std::string sizeText = std::to_string(size);
    // The number is right-aligned in three columns, and the blanks after the name shrink by one
    // for each size digit past the first. M01.TXT with size 10 gets 22 - 7 - 1 = 14 blanks and
    // M10.TXT with size 100 gets 13, so name, blanks and size fill 23 columns; std::max keeps a
    // long name from giving a negative count.
    std::string row = std::string(n < 10 ? "  " : " ") + number + " " + name;
    row += std::string(std::max<long>(0, 22 - static_cast<long>(name.size()) - static_cast<long>(sizeText.size() - 1)), ' ');
    return row + sizeText + " <stamp>";
}

class ArchiveViewerTest : public ListingFixture {
protected:
    void SetUp() override {
        ListingFixture::SetUp();
        writeArchiverTable();
        fs::create_directories("WORK");
        // The TOOLS.ZIP description puts "Ann Lee" at column 47: "Old description" is 15
        // characters, plus 30 blanks, plus one more blank; the import test expects the owner to
        // stay there.
        writeListing(1, {{"0", "", "", "", "Header"},
                         {"1", "TOOLS.ZIP", "1", "19950321", "Old description" + std::string(30, ' ') + " Ann Lee", "3"},
                         {"0", "", "", "", "The end"}});
    }

    // Members M01.TXT ... of 10, 20, ... bytes.
    static std::vector<ArchiveMember> members(int count) {
        std::vector<ArchiveMember> made;
        // Member n holds 10 * n bytes, so 21 members run from 10 to 210 bytes.
        for (int n = 1; n <= count; ++n) made.push_back({memberName(n), std::string(static_cast<std::size_t>(10 * n), 'x')});
        return made;
    }

    // Examines FILES\UP\<name> with the keys, on the entry TOOLS.ZIP; the
    // screens seen at each key are in console.keyboard.seen.
    void examine(const std::string& name, const std::vector<unsigned>& keys) {
        // Record 2 is TOOLS.ZIP, behind the header row; an import writes into whichever entry is
        // current.
        catalog.selectDirectory("FILES", 1);
        catalog.go(2);
        // All keys are queued before the run. Each key read stores the screen shown at that moment
        // in seen, so seen(k) is the screen that the k-th key answered.
        for (unsigned key : keys) console.keyboard.push(key);
        DataBase archivers(Archivers::fileName);
        OpenTable open(archivers);
        // An ASSERT in a void function only returns from examine, so a missing ZIP archiver row
        // ends the test before the viewer runs.
        ASSERT_TRUE(locateArchiver(archivers, archiveExtension(name)));
        {
            // The inner scope makes the viewer's destructor run before the checks on the keyboard
            // and on WORK. The check inside the scope sees the state right after run returns.
            ArchiveImportViewer viewer("WORK\\", "C:\\FILES\\UP\\", name, catalog);
            viewer.run(archivers);
            EXPECT_TRUE(privateFolderEmpty()) << "the unpacked files go when the viewer closes";
        }
        EXPECT_EQ(console.keyboard.pending(), 0u) << "keys left after the viewer closed";
        EXPECT_TRUE(fs::is_empty("WORK")) << "the private work folder goes with the viewer";
    }
    // Every folder directly in WORK must have an empty UNPACK subfolder; with no folder at all the
    // result is true.
    static bool privateFolderEmpty() {
        for (const auto& folder : fs::directory_iterator("WORK"))
            if (!fs::is_empty(folder.path() / "UNPACK")) return false;
        return true;
    }
    std::vector<std::string> seen(std::size_t moment) const {
        // at() throws when fewer screens were captured than asked for, which fails the test
        // instead of reading past the end.
        return windowRows(console.keyboard.seen.at(moment));
    }

    CapturingConsole console;
};

// 21 members: a first page of 20 without END, a second one with the 21st
// only; P goes back, Enter at the end closes.
TEST_F(ArchiveViewerTest, PagesOfTwentyWithTheirPrompts) {
    makeArchive(ArchiveKind::zip, "FILES/UP/TOOLS.ZIP", members(21));
    // Enter goes to page 2, P goes back to page 1, PgDn goes forward again and the last Enter
    // closes the viewer, so seen(0) to seen(3) alternate between the two pages.
    examine("TOOLS.ZIP", {Key::enter, 'p', Key::pgDn, Key::enter});

    std::vector<std::string> first;
    for (int n = 1; n <= 20; ++n) first.push_back(fileRow(n, memberName(n), 10u * n));
    first.push_back("");
    first.push_back(firstPrompt);
    EXPECT_EQ(seen(0), first);
    EXPECT_EQ(seen(1), (std::vector<std::string>{fileRow(21, "M21.TXT", 210), "", lastPrompt}));
    EXPECT_EQ(seen(2), first) << "P shows the first page again";
    EXPECT_EQ(seen(3), seen(1));
    // Name, blanks and size fill 23 columns.
    EXPECT_EQ(seen(0)[0], "  1 M01.TXT" + std::string(14, ' ') + "10 <stamp>");
    EXPECT_EQ(seen(0)[9], " 10 M10.TXT" + std::string(13, ' ') + "100 <stamp>");

    // Key letters in yellow, the rest in white, on black.
    const MemoryScreen& screen = console.keyboard.seen[1];
    EXPECT_EQ(screen.attrAt(1, 1), makeAttr(white, black));
    EXPECT_EQ(screen.attrAt(2, 1), makeAttr(yellow, black)) << "the number";
    // Column 7 of prompt row 3 holds the C of "<CR>", just after "END: <".
    EXPECT_EQ(screen.attrAt(1 + 6, 3), makeAttr(yellow, black)) << "C of CR";
    // Cell (0, 0) lies outside the 78-by-22 window, on its frame.
    EXPECT_EQ(screen.attrAt(0, 0), makeAttr(cyan, black)) << "the frame";
}

TEST_F(ArchiveViewerTest, TwentyMembersMakeOnePageThatEnterCloses) {
    makeArchive(ArchiveKind::zip, "FILES/UP/TOOLS.ZIP", members(20));
    // Down on the only page and T both leave the same page shown; its 22 rows are 20 members, a
    // blank row and the prompt.
    examine("TOOLS.ZIP", {Key::down, 't', Key::enter});
    EXPECT_EQ(seen(0).back(), onlyPrompt);
    EXPECT_EQ(seen(0).size(), 22u);
    EXPECT_EQ(seen(1), seen(0)) << "Down at the end does nothing; Top shows the page again";
}

// V shows a member as text; a number that names no member does nothing.
TEST_F(ArchiveViewerTest, ViewShowsTheMemberTyped) {
    makeArchive(ArchiveKind::zip, "FILES/UP/TOOLS.ZIP",
                {{"A.TXT", "first member\r\n"}, {"B.TXT", "Line one of B\r\nLine two of B\r\n"}});
    // The seen indexes count keys: seen(1) is at the 2 after V, seen(3) is at the q that leaves
    // the text viewer, seen(4) is at the next v, and seen(14) is at the final q, after 0, x and 99
    // were each refused.
    examine("TOOLS.ZIP", {'v', '2', Key::enter, 'q',   // B.TXT in the text viewer
                          'v', '0', Key::enter, 'V', 'x', Key::enter, 'v', '9', '9', Key::enter, 'q'});
    EXPECT_EQ(seen(1).back(), "Enter file #:");
    const MemoryScreen& viewed = console.keyboard.seen.at(3);
    EXPECT_EQ(viewed.rowText(0).substr(0, 13), "Line one of B");
    EXPECT_EQ(viewed.rowText(1).substr(0, 13), "Line two of B");
    EXPECT_EQ(seen(4), seen(0)) << "back on the page after the viewer";
    EXPECT_EQ(seen(14), seen(0)) << "0, a letter and 99 name no member";
}

// I takes a member under 2000 bytes as the entry's description; the
// owner stays.
TEST_F(ArchiveViewerTest, ImportTakesASmallMemberAsTheDescription) {
    // fits is 24 + 1975 = 1999 bytes, one under BIG.TXT's 2000, which is refused.
    const std::string fits = "Taken from the archive\r\n" + std::string(1999 - 24, 'y');
    makeArchive(ArchiveKind::zip, "FILES/UP/TOOLS.ZIP",
                {{"BIG.TXT", std::string(2000, 'z')}, {"SMALL.TXT", fits}});
    // Each import ends with a message that the blank answers: seen(3) and seen(7) are those
    // messages, and seen(8) is the page at q.
    examine("TOOLS.ZIP", {'i', '1', Key::enter, ' ', 'i', '2', Key::enter, ' ', 'q'});
    EXPECT_EQ(seen(3).back(), "BIG.TXT is to large to import.  Press any key...");
    EXPECT_EQ(seen(7).back(), "Importing Description...done.  Press any key...");
    EXPECT_EQ(seen(8), seen(0));

    catalog.flushToDisk();
    const Lines entries = readTable(catalog.fileName());
    ASSERT_GE(entries.size(), 3u);
    // The member's first line replaces the description text, while "Ann Lee" stays at column 47
    // and the last field 3 is kept. The rest of the member follows in type 2 rows, the first of
    // them holding 45 of the y's, and the closing row stays last.
    EXPECT_EQ(entries[1], " |1|TOOLS.ZIP|1|19950321|Taken from the archive" + std::string(24, ' ') + "Ann Lee|3");
    EXPECT_EQ(entries[2], " |2||||" + std::string(45, 'y') + "|");
    EXPECT_EQ(entries.back(), " |0||||The end|");
}

TEST_F(ArchiveViewerTest, NothingUnpackedAndMembersThatAreNoFiles) {
    home.writeFile("FILES/UP/BROKEN.ZIP", "not a zip");
    // A file that is no archive unpacks nothing, so the viewer shows only a message and closes on
    // one key, without any page.
    examine("BROKEN.ZIP", {' '});
    EXPECT_EQ(seen(0), (std::vector<std::string>{"", "No files extracted from BROKEN.ZIP", "Press any key..."}));

    // seen is cleared so that the second archive's screens start again at index 0.
    console.keyboard.seen.clear();
    home.writeFile("secret.txt", "secret");
    // FILE_ID.DIZ is stored as a link to a file outside the archive. The viewer drops it, counts
    // it in a message before the page, and lists only A.TXT.
    makeArchive(ArchiveKind::zip, "FILES/UP/LINKS.ZIP",
                {{"A.TXT", "a"}, {"FILE_ID.DIZ", "", (home / "secret.txt").string()}});
    examine("LINKS.ZIP", {' ', 'q'});
    EXPECT_EQ(seen(0), (std::vector<std::string>{"", "1 member that is a link, a device or a pipe was not kept.",
                                                 "Press any key..."}));
    EXPECT_EQ(seen(1), (std::vector<std::string>{fileRow(1, "A.TXT", 1), "", onlyPrompt}));
}

// Files the operator keeps in TEMPDIR are never touched.
TEST_F(ArchiveViewerTest, OnlyItsOwnFilesGo) {
    // A file already in WORK before the run must survive the viewer's cleanup, which removes only
    // the folder the viewer made.
    home.writeFile("WORK/mine.txt", "the operator's");
    makeArchive(ArchiveKind::zip, "FILES/UP/TOOLS.ZIP", members(2));
    catalog.selectDirectory("FILES", 1);
    console.keyboard.push('q');
    DataBase archivers(Archivers::fileName);
    OpenTable open(archivers);
    ASSERT_TRUE(locateArchiver(archivers, "ZIP"));
    { ArchiveImportViewer("WORK\\", "C:\\FILES\\UP\\", "TOOLS.ZIP", catalog).run(archivers); }
    EXPECT_EQ(namesIn("WORK"), std::vector<std::string>{"mine.txt"});
}

}  // namespace
