/*
 * Drives the directory editor through key scripts over small listings of directory 1, then checks
 * what it drew and what it saved. Each test writes a listing, pushes keys and runs the editor
 * through the fixture, which also requires every pushed key to be used. One screen is captured per
 * key, so seen.at(i) is the picture at key i: 0 is the check prompt and 1 is the first listing
 * screen after noCheck. Saved rows read back as a blank or '*' deletion flag followed by the
 * fields joined with '|'.
 */
#include "editor/directoryeditor.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "editorfixture.h"
#include "wnbbase/fileops.h"

namespace {

// Every kind of row: comments, an entry with its lines, an invisible entry,
// a new-file entry, deleted records and a continuation line under a
// comment.
const Rows everyKind{
    {"0", "", "", "", "Header comment"},
    {"1", "ARCHIE.ZIP", "4", "19960315", entryText("Archie file finder", "John Smith"), "12"},
    {"2", "", "", "", "Searches every area"},
    {"*", "2", "", "", "", "A deleted line", ""},
    {"-1", "HIDDEN.TXT", "1", "19950505", entryText("Hidden notes", "Sysop"), "1"},
    {"2", "", "", "", "its second line"},
    {"4", "NEW.ZIP", "12", "20030214", "", "0"},
    {"*", "4", "NEWDEL.ZIP", "3", "20030214", "", "0"},
    {"*", "1", "GONE.ZIP", "12", "19950303", entryText("Removed", "Old Uploader"), "7"},
    {"0", "", "", "", "--- Older ---"},
    {"2", "", "", "", "line under a comment"},
};

TEST_F(EditorTest, DrawsEveryKindOfRecordWithItsMarkerAndColour) {
    writeListing(1, everyKind);
    // The bytes are taken before the run so the end of the test can show that leaving with N
    // rewrites nothing.
    const std::string before = fileBytes("DIRFILES/1/FILES001.DBF");
    // Three screens result: the check prompt, the listing at 'q' and the exit dialog at 'n'.
    edit({noCheck, 'q', 'n'});

    EXPECT_TRUE(sawText(0, " Check file entries with directory")) << pictureSeen(0);
    EXPECT_TRUE(sawText(0, " information on disk (Y/N)? ")) << pictureSeen(0);
    const MemoryScreen& screen = console.keyboard.seen.at(1);
    EXPECT_EQ(screen.rowText(0).substr(0, 60).find("FILES - 1 Uploads") != std::string::npos, true)
        << screen.rowText(0);
    EXPECT_NE(screen.rowText(1).find("<CR> Edit <D>el <I>nvis <M>ovFiles <L>ileMov <S>earch <E>xam <H>elp <O>ther"),
              std::string::npos)
        << screen.rowText(1);
    // New-file heads show N and deleted heads show D, even a deleted new-file entry, while a
    // deleted continuation line shows no marker at all; the pointer » stands on the first row.
    EXPECT_EQ(rowsSeen(1, 12), (std::vector<std::string>{
                                   " »Header comment",
                                   "  ARCHIE.ZIP       4k  03/15/96  Archie file finder",
                                   "                                 Searches every area",
                                   "                                 A deleted line",
                                   "  HIDDEN.TXT       1k  05/05/95  Hidden notes",
                                   "                                 its second line",
                                   "N NEW.ZIP         12k  02/14/03",
                                   "D NEWDEL.ZIP       3k  02/14/03",
                                   "D GONE.ZIP        12k  03/03/95  Removed",
                                   "  --- Older ---",
                                   "                                 line under a comment",
                                   "",
                               }));
    // Comments yellow, the groups of invisible and new-file entries grey,
    // the rest white; markers red and green, the pointer yellow.
    const std::map<std::uint8_t, char> colours{{makeAttr(yellow, blue), 'y'},
                                               {makeAttr(lightGrey, blue), 'g'},
                                               {makeAttr(white, blue), 'w'},
                                               {makeAttr(red, blue), 'r'},
                                               {makeAttr(green, blue), 'n'}};
    // Three columns (marker, pointer, first text character) over the eleven filled rows. The
    // continuation line under the last comment is white, not yellow, and the deleted GONE.ZIP
    // keeps white text beside its red marker.
    EXPECT_EQ(colourMap(screen, 1, 3, 3, 13, colours),
              "wyy\n"
              "www\n"
              "www\n"
              "www\n"
              "wwg\n"
              "wwg\n"
              "nng\n"
              "rrg\n"
              "rrw\n"
              "wwy\n"
              "www\n");
    EXPECT_EQ(fileBytes("DIRFILES/1/FILES001.DBF"), before) << "N leaves the listing as it was";
}

TEST_F(EditorTest, CheckPromptAnswers) {
    makeFile("FILES/UP/NEW.ZIP", 2000, 2003, 2, 14);
    struct Case {
        unsigned answer;
        bool shown;
        bool checked;
    };
    // Esc ends the run at the prompt, so only the prompt's screen is captured. Enter and N skip
    // the check, and only Y adds the unlisted NEW.ZIP found in FILES/UP.
    for (const Case& c : {Case{Key::esc, false, false}, Case{Key::enter, true, false}, Case{'y', true, true},
                          Case{'N', true, false}}) {
        // The listing is written anew for each answer so that every run starts from the same
        // single comment.
        writeListing(1, {{"0", "", "", "", "Header"}});
        console.keyboard.seen.clear();
        console.keyboard.push(c.answer);
        if (c.shown) console.keyboard.push({'Q', 'N'});
        runEditor();
        // Three screens when the listing opens (prompt, listing at Q, dialog at N); one when it
        // does not.
        ASSERT_EQ(console.keyboard.seen.size(), c.shown ? 3u : 1u) << "answer " << c.answer;
        if (c.shown) {
            EXPECT_EQ(sawText(1, "NEW.ZIP"), c.checked) << "answer " << c.answer << "\n" << pictureSeen(1);
        }
    }
}

TEST_F(EditorTest, EmptyListingOpensAsOneCommentLineAndIsSavedSo) {
    writeListing(1, {});
    // Down, End and PgDn have nowhere to go on the single row, and the pointer stays on it.
    edit({noCheck, Key::down, Key::end, Key::pgDn, 'q', 'y'});
    EXPECT_EQ(rowsSeen(1, 2), (std::vector<std::string>{" »", ""}));
    EXPECT_EQ(console.keyboard.seen.at(1).attrAt(3, 3), makeAttr(yellow, blue));
    // A blank deletion flag and type 0 with every field empty: an empty listing is saved as one
    // empty comment.
    EXPECT_EQ(listing(1), (Lines{" |0|||||"}));
}

TEST_F(EditorTest, ExitDialogCancelKeepsEditingAndYesSaves) {
    writeListing(1, {{"1", "A.ZIP", "1", "19950321", "first", "0"}, {"1", "B.ZIP", "1", "19950321", "second", "0"}});
    // Keys 4 to 6 are all Esc. In the listing Esc opens the dialog and in the dialog it goes back,
    // so key 5 shows the dialog, key 6 the listing, and Y at key 7 saves.
    edit({noCheck, 'd', 'Q', 'c', Key::esc, Key::esc, Key::esc, 'Y'});
    EXPECT_TRUE(sawText(3, " Save Changes:")) << pictureSeen(3);
    for (const char* line : {" <Y>es", " <N>o", " <S>ort on exit", " <C>ancel"})
        EXPECT_TRUE(sawText(3, line)) << line << "\n" << pictureSeen(3);
    EXPECT_FALSE(sawText(4, "Save Changes")) << "C goes back to the listing";
    EXPECT_FALSE(sawText(6, "Save Changes")) << "Esc goes back to the listing";
    // The saved listing drops the deleted A.ZIP.
    EXPECT_EQ(listing(1), (Lines{" |1|B.ZIP|1|19950321|second|0"}));
}

TEST_F(EditorTest, KeyBarAndOwnerDisplayStayForTheNextDirectory) {
    writeListing(1, {{"1", "A.ZIP", "1", "19950321", entryText("first", "Ann Lee"), "0"},
                     {"-1", "B.ZIP", "1", "19950321", entryText("second", "Bob"), "0"},
                     {"4", "C.ZIP", "1", "19950321", entryText("third", "Cy"), "0"},
                     {"0", "", "", "", "comment"}});
    // 'o' switches to the second key bar and F2 turns owners on.
    edit({noCheck, 'o', Key::f2, 'q', 'n'});
    EXPECT_NE(console.keyboard.seen.at(2).rowText(1).find(
                  "<F2>Show Owner <F5>Ins Cmnt <F6>Ins Desc  <R>ename <C>hange <X>port <O>ther"),
              std::string::npos)
        << console.keyboard.seen.at(2).rowText(1);
    // The same editor object runs again, so both settings carry over into the second run.
    console.keyboard.seen.clear();
    edit({noCheck, 'q', 'n'});
    EXPECT_NE(console.keyboard.seen.at(1).rowText(1).find("<F2>Show Owner"), std::string::npos);
    // File entries, visible or invisible, show "Owner:" and the text from character 47, while the
    // new-file entry still shows its description.
    EXPECT_EQ(rowsSeen(1, 4), (std::vector<std::string>{
                                  " »A.ZIP            1k  03/21/95  Owner: Ann Lee",
                                  "  B.ZIP            1k  03/21/95  Owner: Bob",
                                  "N C.ZIP            1k  03/21/95  third",
                                  "  comment",
                              }));
}

// Left goes to the head of the group holding the line above; Right to the
// head of the next group, not past the last one.
TEST_F(EditorTest, LeftAndRightMoveBetweenGroups) {
    writeListing(1, {{"0", "", "", "", "c1"},
                     {"1", "A.ZIP", "1", "19950321", "a", "0"},
                     {"2", "", "", "", "a2"},
                     {"2", "", "", "", "a3"},
                     {"1", "B.ZIP", "1", "19950321", "b", "0"},
                     {"2", "", "", "", "b2"}});
    struct Case {
        std::vector<unsigned> moves;
        long row;   // where the pointer stands afterwards
    };
    // Right in the last group stays put: after End it remains on row 5, and a third Right stays on
    // B.ZIP. Down three times and Left lands on row 1, because row 2 belongs to A.ZIP's group.
    for (const Case& c : {Case{{Key::left}, 0}, Case{{Key::right}, 1}, Case{{Key::right, Key::right}, 4},
                          Case{{Key::right, Key::right, Key::right}, 4}, Case{{Key::end, Key::right}, 5},
                          Case{{Key::end, Key::left}, 4}, Case{{Key::down, Key::down, Key::down, Key::left}, 1},
                          Case{{Key::right, Key::left}, 0}}) {
        console.keyboard.seen.clear();
        console.keyboard.push(noCheck);
        push(c.moves);
        console.keyboard.push({'q', 'n'});
        runEditor();
        // The screen at 'q', after every move has been made.
        const MemoryScreen& screen = console.keyboard.seen.at(1 + c.moves.size());
        for (int row = 0; row < 6; ++row)
            EXPECT_EQ(screen.charAt(2, 3 + row) == 0xAF, row == c.row) << "case ending on row " << c.row;
    }
}

TEST_F(EditorTest, HelpIsShownAndAMissingHelpFileKeepsTheOperatorInTheListing) {
    writeListing(1, {{"1", "A.ZIP", "1", "19950321", "first", "0"}, {"1", "B.ZIP", "1", "19950321", "second", "0"}});
    // No help file: the error box, then back in the listing with the change.
    edit({noCheck, 'd', 'h', ' ', Key::down, 'q', 'y'});
    EXPECT_TRUE(sawText(3, "ERROR")) << pictureSeen(3);
    EXPECT_TRUE(sawText(3, "Cannot read:")) << pictureSeen(3);
    // At the Down key the listing is back, with A.ZIP still marked D and under the pointer, so the
    // change made before H survives the error.
    EXPECT_EQ(rowsSeen(4, 2).at(0), "D»A.ZIP            1k  03/21/95  first");
    EXPECT_EQ(listing(1), (Lines{" |1|B.ZIP|1|19950321|second|0"}));

    // With the help file present, H opens a viewer that Esc leaves.
    home.writeFile("HELP/VRK.HLP", "How to use the editor\r\n");
    console.keyboard.seen.clear();
    edit({noCheck, 'H', Key::esc, 'q', 'n'});
    EXPECT_TRUE(sawText(2, "How to use the editor")) << pictureSeen(2);
    EXPECT_TRUE(sawText(3, "B.ZIP")) << "the listing is back after the viewer\n" << pictureSeen(3);
}

// X writes the export file and brings the operator back to the listing
// where he was; a file that cannot be written is told in the same window.
TEST_F(EditorTest, ExportFromTheListing) {
    writeListing(1, {{"0", "", "", "", "Header"}, {"1", "A.ZIP", "1", "19950321", "first", "0"}});
    // Before EXPORT/FILES exists the export fails, and the space dismisses the message.
    edit({noCheck, Key::down, 'x', ' ', 'q', 'n'});
    EXPECT_TRUE(sawText(3, " Not written: No such file or directory")) << pictureSeen(3);
    // The pointer is still on A.ZIP, where Down left it.
    EXPECT_EQ(rowsSeen(4, 2).at(1), " »A.ZIP            1k  03/21/95  first");

    std::filesystem::create_directories("EXPORT/FILES");
    console.keyboard.seen.clear();
    edit({noCheck, 'X', ' ', 'q', 'n'});
    EXPECT_TRUE(sawText(2, " Done.  Press any key...")) << pictureSeen(2);
    // The comment row opens the export, padded with blanks.
    EXPECT_EQ(fileBytes("EXPORT/FILES/FILES.1").substr(0, 8), "Header  ");
}

TEST_F(EditorTest, ReadOnlyListingIsRefusedBeforeTheEditorOpens) {
    writeListing(1, {{"1", "A.ZIP", "1", "19950321", "first", "0"}});
    // Write permission is removed, so the editor must refuse the listing.
    ASSERT_EQ(chmod("DIRFILES/1/FILES001.DBF", 0444), 0);
    const std::string before = fileBytes("DIRFILES/1/FILES001.DBF");
    console.keyboard.push(' ');
    catalog.selectDirectory("FILES", 1);
    editor.run();
    // The single space dismissed the read-only box, and nothing else was asked.
    EXPECT_EQ(console.keyboard.pending(), 0u);
    ASSERT_EQ(console.keyboard.seen.size(), 1u) << "no check prompt, no listing";
    // One line, wrapped by the box.
    EXPECT_TRUE(sawText(0, "DIRFILES\\1\\FILES001.DBF is read-only: i")) << pictureSeen(0);
    EXPECT_TRUE(sawText(0, "t cannot be changed.")) << pictureSeen(0);
    // The catalog is closed again and the file is untouched.
    EXPECT_FALSE(catalog.isOpen());
    EXPECT_EQ(fileBytes("DIRFILES/1/FILES001.DBF"), before);
}

// A failure that no command catches ends the run, but the changes made so
// far are kept under the recovery name and the operator is told where.
TEST_F(EditorTest, FailureReachingTheGuardKeepsTheChanges) {
    // No SIZE field: the file entry on the second page cannot be drawn.
    Rows rows;
    // Twenty-five comments push the entry past the first page, since the list shows twenty rows.
    for (int i = 0; i < 25; ++i) rows.push_back({"0", "", "", "comment " + std::to_string(i)});
    rows.push_back({"1", "A.ZIP", "19950321", "entry"});
    // The table has no SIZE field, so drawing A.ZIP fails.
    writeTable(listingPath(1), "ENTRYTYPE N 2; DOSNAME C 12; DATE D 8; DESCRIPTIO C 76", rows);
    // 'd' marks comment 0 deleted before PgDn reaches the entry; one space dismisses the failure
    // and the other dismisses the recovery notice.
    edit({noCheck, 'd', Key::pgDn, ' ', ' '});
    EXPECT_TRUE(sawText(3, "SIZE: Invalid Field.")) << pictureSeen(3);
    EXPECT_TRUE(sawText(4, "Changes kept in DIRFILES\\1\\FILES001.RCV")) << pictureSeen(4);
    const Lines kept = readTable("DIRFILES\\1\\FILES001.RCV");
    // All 26 rows are kept, the deleted comment still carrying its '*' flag, whereas a save purges
    // it.
    ASSERT_EQ(kept.size(), 26u);
    EXPECT_EQ(kept.front(), "*|0|||comment 0");
    EXPECT_EQ(readTable(listingPath(1)).front(), " |0|||comment 0") << "the listing itself is as it was";
}

TEST_F(EditorTest, CommitThatGivesUpTellsWhereTheChangesAre) {
    writeListing(1, {{"1", "A.ZIP", "1", "19950321", "first", "0"}});
    // While the dialog is open a folder takes the listing's place, so the
    // working copy cannot replace it.
    console.keyboard.beforeEachKey = [this] {
        // Acts only once, when four screens have been captured, the fourth being the dialog at
        // 'y'.
        if (console.keyboard.seen.size() != 4) return;
        std::filesystem::remove("DIRFILES/1/FILES001.DBF");
        std::filesystem::create_directory("DIRFILES/1/FILES001.DBF");
    };
    // The failure is on screen at Esc and the recovery notice at the space.
    edit({noCheck, 'd', 'q', 'y', Key::esc, ' '});
    EXPECT_TRUE(sawText(4, "Unable to close")) << pictureSeen(4);
    EXPECT_TRUE(sawText(5, "Changes kept in DIRFILES\\1\\FILES001.RCV")) << pictureSeen(5);
    // The recovery copy is empty: the deletion was purged before the commit failed.
    EXPECT_EQ(readTable("DIRFILES\\1\\FILES001.RCV"), (Lines{})) << "the deleted entry is purged";
}

}  // namespace
