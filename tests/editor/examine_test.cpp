// E in the editor: archives in the archive contents viewer, other files as
// text, failures in the "ERROR" box.
#include <gtest/gtest.h>

#include <filesystem>

#include "editorfixture.h"
#include "support/archives.h"

namespace fs = std::filesystem;

namespace {

class ExamineTest : public EditorTest {
protected:
    void SetUp() override {
        // The base setup runs before these files are written, so they land in the state it
        // prepares.
        EditorTest::SetUp();
        writeArchiverTable();
        // The viewer unpacks into WORK; the first test checks that the folder is empty again
        // afterwards.
        fs::create_directories("WORK");
        makeArchive(ArchiveKind::zip, "FILES/UP/ARCHIE.ZIP",
                    {{"FILE_ID.DIZ", "Archie 2.2\r\nFinds files.\r\n"}, {"README.TXT", "Read me\r\n"}});
        home.writeFile("FILES/UP/NOTES.TXT", "Notes line one\r\nNotes line two\r\n");
        // The last record, type 4 with the name "..", lets the failure test run E on a name that
        // is no file name.
        writeListing(1, {{"0", "", "", "", "Header"},
                         {"1", "ARCHIE.ZIP", "1", "19960315", entryText("Archie 2.1", "John Smith"), "12"},
                         {"1", "NOTES.TXT", "1", "19970404", entryText("Notes", "Ann Lee"), "0"},
                         {"4", "..", "1", "19970404", "", "0"}});
    }
};

// The viewer lists the members; I takes FILE_ID.DIZ as the description,
// which the listing shows when the viewer closes, and the save keeps.
TEST_F(ExamineTest, AnArchiveOpensTheViewerWhoseImportTheListingShows) {
    // Down reaches ARCHIE.ZIP from the header, e opens the viewer and i with 1 and Enter imports
    // member 1; the first q closes the viewer, the second leaves the editor, and y saves.
    edit({noCheck, Key::down, 'e', 'i', '1', Key::enter, ' ', 'q', 'q', 'y'});
    EXPECT_TRUE(sawText(3, "Contents of ARCHIE.ZIP")) << pictureSeen(3);
    EXPECT_TRUE(sawText(3, "  1 FILE_ID.DIZ")) << pictureSeen(3);
    EXPECT_TRUE(sawText(3, "  2 README.TXT")) << pictureSeen(3);
    // The two DIZ lines become the entry's own row and a continuation row below it, and 2.2
    // replaces the stored 2.1.
    EXPECT_EQ(rowsSeen(8, 4), (std::vector<std::string>{"  Header",
                                                        " »ARCHIE.ZIP       1k  03/15/96  Archie 2.2",
                                                        "                                 Finds files.",
                                                        "  NOTES.TXT        1k  04/04/97  Notes"}));
    // The second DIZ line is saved as a type 2 record. The ".." record is not in the saved
    // listing, and the owner is kept beside the new description.
    EXPECT_EQ(listing(1), (Lines{" |0||||Header|",
                                 " |1|ARCHIE.ZIP|1|19960315|" + entryText("Archie 2.2", "John Smith") + "|12",
                                 " |2||||Finds files.|",
                                 " |1|NOTES.TXT|1|19970404|" + entryText("Notes", "Ann Lee") + "|0"}));
    EXPECT_TRUE(fs::is_empty("WORK")) << "the viewer's work folder is gone";
}

TEST_F(ExamineTest, AnyOtherFileIsShownAsText) {
    // Capital E works like e. The first q leaves the text view, the second the editor, and n
    // declines the save.
    edit({noCheck, Key::down, Key::down, 'E', 'q', 'q', 'n'});
    EXPECT_EQ(console.keyboard.seen.at(4).rowText(0).substr(0, 14), "Notes line one");
    // Leaving the text view brings back the same listing picture as before E.
    EXPECT_EQ(pictureSeen(5), pictureSeen(3)) << "the listing as it was";
}

// E opens the file as the disk spells the listed name: README. is the file
// README, a code page 437 name its UTF-8 spelling.
TEST_F(ExamineTest, TheFileIsFoundAsTheDiskSpellsItsName) {
    // On disk the file has no dot; the listing below spells it "README." with a trailing dot.
    home.writeFile("FILES/UP/README", "Read me first\r\n");
    makeArchive(ArchiveKind::zip, "FILES/UP/\u00c4RCHIE.ZIP", {{"FILE_ID.DIZ", "\u00c4rchie\r\n"}});
    writeListing(1, {{"1", "README.", "1", "19970404", entryText("Read me", "Ann Lee"), "0"},
                     {"1", "\x8eRCHIE.ZIP", "1", "19960315", entryText("Archie", "John Smith"), "0"}});
    // E on the first row shows README as text and q returns; Down then E opens the archive whose
    // listed name is not its disk spelling.
    edit({noCheck, 'e', 'q', Key::down, 'e', 'q', 'q', 'n'});
    EXPECT_EQ(console.keyboard.seen.at(2).rowText(0).substr(0, 13), "Read me first") << pictureSeen(2);
    EXPECT_TRUE(sawText(5, "  1 FILE_ID.DIZ")) << pictureSeen(5);
}

TEST_F(ExamineTest, CommentsAreNotExaminedAndFailuresAreShown) {
    // Without this table, E on an archive fails with the message checked at picture 4.
    fs::remove("CTL/_XARC.DBF");
    // E on the header does nothing. E on ARCHIE.ZIP fails and Space clears the box; End reaches
    // "..", where E fails again.
    edit({noCheck, 'e', Key::down, 'e', ' ', Key::end, 'e', ' ', 'q', 'n'});
    // E on the header comment left the screen unchanged.
    EXPECT_EQ(pictureSeen(2), pictureSeen(1)) << "a comment line has no file";
    EXPECT_TRUE(sawText(4, "CTL\\_XARC.DBF cannot be opened.")) << pictureSeen(4);
    EXPECT_TRUE(sawText(7, "Invalid file name: \"..\"")) << "a name that is no file name" << pictureSeen(7);
}

}  // namespace
