// The editor's moving modes, search and sort on exit, driven by key
// scripts and read back from the screen and the saved listing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "editorfixture.h"

namespace {

const std::string tag = "\xE2\x88\x9A";   // the check mark 251 as the screen shows it

// Groups for the moving modes: B.ZIP's head is marked deleted.
const Rows groups{
    {"0", "", "", "", "Header"},
    {"1", "A.ZIP", "1", "19950321", "a", "0"},
    {"2", "", "", "", "a2"},
    {"*", "1", "B.ZIP", "1", "19950321", "b", "0"},
    {"2", "", "", "", "b2"},
    {"1", "C.ZIP", "1", "19950321", "c", "0"},
    {"0", "", "", "", "Tail"},
};

// ---- file moving mode ----

TEST_F(EditorTest, FileMovingModeShowsItsKeyBarAndTheTagsOfTheGroups) {
    writeListing(1, groups);
    // M; Space on A's second line; A; Space on the header; Esc.
    edit({noCheck, 'm', Key::down, Key::down, ' ', 'a', Key::home, ' ', Key::esc, 'q', 'n'});

    EXPECT_NE(console.keyboard.seen.at(2).rowText(1).find("<CR> Move Files  <SPACE> Tag Entry  <A> Tag All Entries"),
              std::string::npos)
        << console.keyboard.seen.at(2).rowText(1);
    // A continuation line tags the head of its group.
    EXPECT_EQ(rowsSeen(5, 3), (std::vector<std::string>{"  Header", tag + " A.ZIP            1k  03/21/95  a",
                                                         " »                               a2"}));
    // Tag All leaves the deleted B.ZIP out; Space takes the header's tag away.
    EXPECT_EQ(rowsSeen(8, 7), (std::vector<std::string>{" »Header", tag + " A.ZIP            1k  03/21/95  a",
                                                         "                                 a2",
                                                         "D B.ZIP            1k  03/21/95  b",
                                                         "                                 b2",
                                                         tag + " C.ZIP            1k  03/21/95  c", tag + " Tail"}));
    // Esc: the tags and the mode's key bar are gone.
    EXPECT_NE(console.keyboard.seen.at(9).rowText(1).find("<CR> Edit <D>el"), std::string::npos);
    EXPECT_EQ(pictureSeen(9).find(tag), std::string::npos) << pictureSeen(9);
}

// Tagged entries moved from the editor show the deletion mark when the
// mode ends, and leave with the save.
TEST_F(EditorTest, MovedEntriesAreMarkedDeletedAndGoWithTheSave) {
    writeListing(1, groups);
    makeFile("FILES/UP/A.ZIP", 10, 1995, 3, 21);
    makeFile("FILES/UP/C.ZIP", 10, 1995, 3, 21);
    // Tag C, then A; Enter; FILES, Games; originals deleted.
    edit({noCheck, 'M', Key::end, Key::up, ' ', Key::home, Key::down, ' ', Key::enter, Key::enter, Key::down,
          Key::enter, 'y', 'q', 'y'});

    EXPECT_EQ(rowsSeen(13, 7), (std::vector<std::string>{"  Header", "D»A.ZIP            1k  03/21/95  a",
                                                          "                                 a2",
                                                          "D B.ZIP            1k  03/21/95  b",
                                                          "                                 b2",
                                                          "D C.ZIP            1k  03/21/95  c", "  Tail"}));
    EXPECT_NE(console.keyboard.seen.at(13).rowText(1).find("<CR> Edit"), std::string::npos);
    EXPECT_EQ(listing(1), (Lines{" |0||||Header|", " |0||||Tail|"}));
    EXPECT_EQ(listing(2), (Lines{" |0||||Header|", " |1|C.ZIP|1|19950321|c|0", " |1|A.ZIP|1|19950321|a|0",
                                 " |2||||a2|"}));
    EXPECT_TRUE(fileExists("C:\\FILES\\GAMES\\A.ZIP"));
    EXPECT_FALSE(fileExists("C:\\FILES\\UP\\A.ZIP"));
}

// ---- entry moving mode ----

// L tags the group under the cursor; Enter moves it after the group under
// the cursor further down, before one further up; deleted marks travel;
// only Enter moves anything.
TEST_F(EditorTest, EntryMovingModeMovesOneGroup) {
    struct Case {
        const char* name;
        std::vector<unsigned> keys;
        std::vector<std::string> rows;
    };
    const std::vector<std::string> unchanged{"  Header", "  A.ZIP            1k  03/21/95  a", "                                 a2",
                                             "D B.ZIP            1k  03/21/95  b", "                                 b2",
                                             "  C.ZIP            1k  03/21/95  c", "  Tail"};
    const std::vector<Case> cases{
        {"onto itself", {Key::down, 'l', Key::enter}, unchanged},
        {"from a continuation line down", {Key::down, Key::down, 'L', Key::down, Key::down, Key::down, Key::enter},
         {"  Header", "D B.ZIP            1k  03/21/95  b", "                                 b2",
          "  C.ZIP            1k  03/21/95  c", "  A.ZIP            1k  03/21/95  a", "                                 a2",
          "  Tail"}},
        {"up", {Key::end, Key::up, 'l', Key::up, Key::up, Key::up, Key::up, Key::enter},
         {"  Header", "  C.ZIP            1k  03/21/95  c", "  A.ZIP            1k  03/21/95  a",
          "                                 a2", "D B.ZIP            1k  03/21/95  b",
          "                                 b2", "  Tail"}},
        {"deleted down onto the last group", {Key::down, Key::down, Key::down, 'l', Key::end, Key::enter},
         {"  Header", "  A.ZIP            1k  03/21/95  a", "                                 a2",
          "  C.ZIP            1k  03/21/95  c", "  Tail", "D B.ZIP            1k  03/21/95  b",
          "                                 b2"}},
        {"Right only moves the cursor, other keys and Esc nothing",
         {Key::down, 'l', Key::right, Key::right, 'x', ' ', Key::esc}, unchanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeListing(1, groups);
        console.keyboard.seen.clear();
        console.keyboard.push(noCheck);
        push(c.keys);
        console.keyboard.push({'q', 'n'});
        runEditor();
        std::vector<std::string> rows = rowsSeen(1 + c.keys.size(), 7);
        // Where the cursor ends is not what this test is about.
        for (std::string& row : rows)
            if (const auto pointer = row.find("\u00BB"); pointer != std::string::npos) row.replace(pointer, 2, " ");
        EXPECT_EQ(rows, c.rows);
    }
}

TEST_F(EditorTest, EntryMovingModeShowsItsKeyBarAndTheTagOnTheHead) {
    writeListing(1, groups);
    edit({noCheck, Key::down, Key::down, 'l', Key::esc, 'q', 'n'});
    EXPECT_NE(console.keyboard.seen.at(4).rowText(1).find("<CR> Insert File Entry at Current Location  <ESC> Abort"),
              std::string::npos)
        << console.keyboard.seen.at(4).rowText(1);
    EXPECT_EQ(rowsSeen(4, 2).at(1), tag + " A.ZIP            1k  03/21/95  a");
}

// ---- search ----

const Rows searchable{
    {"0", "", "", "", "Files of the month"},
    {"1", "ARCHIE.ZIP", "4", "19960315", entryText("Archie file finder", "John Smith"), "0"},
    {"2", "", "", "", "searches the archives"},
    {"1", "BANNER.TXT", "3", "19951102", entryText("Welcome banner", "Sysop"), "0"},
    {"0", "", "", "", "archie again in a comment"},
    {"1", "LAST.TXT", "1", "19951102", entryText("Last", "Sysop"), "0"},
};

// Typed in small letters, found in capitals; from the record after the
// cursor, shown on the cursor's row; the text offered again finds the next
// one; nothing found leaves the cursor where it is, with no message.
TEST_F(EditorTest, SearchFindsTheNextRecordHoldingTheText) {
    writeListing(1, searchable);
    std::vector<unsigned> keys{noCheck, 's'};
    const std::vector<unsigned> word = typed("archie");
    keys.insert(keys.end(), word.begin(), word.end());
    keys.insert(keys.end(), {Key::enter, 'S', Key::enter, 's', Key::enter, 'q', 'n'});
    push(keys);
    runEditor();

    EXPECT_TRUE(sawText(2, "Search")) << pictureSeen(2);
    EXPECT_TRUE(sawText(2, " Enter search string: ")) << pictureSeen(2);
    EXPECT_TRUE(sawText(8, " Enter search string: ARCHIE")) << "typed in capitals\n" << pictureSeen(8);
    EXPECT_EQ(rowsSeen(9, 1).at(0), " »ARCHIE.ZIP       4k  03/15/96  Archie file finder");
    EXPECT_TRUE(sawText(10, "ARCHIE")) << "the text is offered again\n" << pictureSeen(10);
    EXPECT_EQ(rowsSeen(11, 1).at(0), " »archie again in a comment");
    EXPECT_EQ(rowsSeen(13, 1).at(0), " »archie again in a comment") << "no wrap to the top";
    EXPECT_FALSE(sawText(13, "ERROR"));
}

// The owner is part of an entry's description; text only above the cursor
// is not found; Esc searches nothing but keeps the text for the next
// search, in this directory or the next.
TEST_F(EditorTest, SearchLooksAtOwnersOnlyBelowTheCursorAndKeepsItsText) {
    writeListing(1, searchable);
    std::vector<unsigned> keys{noCheck, 's'};
    for (unsigned key : typed("smith")) keys.push_back(key);
    keys.push_back(Key::enter);
    keys.insert(keys.end(), {Key::end, 's', Key::enter, 's'});
    for (unsigned key : typed("banner")) keys.push_back(key);
    keys.insert(keys.end(), {Key::esc, Key::home, 'q', 'n'});
    push(keys);
    runEditor();

    EXPECT_EQ(rowsSeen(8, 1).at(0), " »ARCHIE.ZIP       4k  03/15/96  Archie file finder");
    EXPECT_NE(rowsSeen(11, 5).at(4).find("»LAST.TXT"), std::string::npos) << pictureSeen(11);
    EXPECT_NE(rowsSeen(19, 5).at(4).find("»LAST.TXT"), std::string::npos) << "Esc searches nothing\n"
                                                                            << pictureSeen(19);

    console.keyboard.seen.clear();
    edit({noCheck, 's', Key::enter, 'q', 'n'});
    EXPECT_TRUE(sawText(2, " Enter search string: BANNER")) << pictureSeen(2);
    EXPECT_EQ(rowsSeen(3, 1).at(0), " »BANNER.TXT       3k  11/02/95  Welcome banner");
}

// ---- sort on exit ----

TEST_F(EditorTest, SortOnExitTakesOnlyOneTwoOrThreeAndSavesSorted) {
    writeListing(1, {{"0", "", "", "", "Header"},
                     {"1", "B.ZIP", "1", "19970101", "b", "0"},
                     {"1", "A.ZIP", "1", "19950101", "a", "0"},
                     {"2", "", "", "", "a2"},
                     {"1", "C.ZIP", "1", "19960101", "c", "0"}});
    edit({noCheck, 'q', 's', Key::esc, 'x', 'Y', '3'});

    const std::string menu = pictureSeen(3);
    for (const char* line : {" Sort by:", " <1> Name", " <2> Date (ascending)", " <3> Date (descending)"})
        EXPECT_NE(menu.find(line), std::string::npos) << line << "\n" << menu;
    EXPECT_EQ(console.keyboard.seen.at(3).attrAt(19, 6), makeAttr(white, green)) << "the frame is white on green";
    EXPECT_EQ(pictureSeen(6), menu) << "Esc, x and Y are not taken";
    EXPECT_EQ(listing(1), (Lines{" |0||||Header|", " |1|B.ZIP|1|19970101|b|0", " |1|C.ZIP|1|19960101|c|0",
                                 " |1|A.ZIP|1|19950101|a|0", " |2||||a2|"}));

    edit({noCheck, 'q', 'S', '1'});
    EXPECT_EQ(readColumn(listingPath(1), "DOSNAME"), (Lines{"", "A.ZIP", "", "B.ZIP", "C.ZIP"}));
}

// A sort that fails: the error window; Esc leaves with the listing as it
// was, any other key goes back to the listing, purged as the sort left it.
TEST_F(EditorTest, FailedSortOffersToGoBackOrToAbort) {
    const Rows rows{{"1", "A.ZIP", "1", "19950101", "a", "0"}, {"*", "1", "GONE.ZIP", "1", "19950101", "gone", "0"}};
    // The sorted listing cannot be created where a folder has its name.
    std::filesystem::create_directories("DIRFILES/1/FILES001.$NW");
    writeListing(1, rows);
    const std::string before = fileBytes("DIRFILES/1/FILES001.DBF");
    edit({noCheck, 'q', 's', '2', Key::esc});
    const std::string box = pictureSeen(4);
    for (const char* line : {"ERROR", " Unable to sort directory file.", " Press any key to continue.  <ESC> to abort"})
        EXPECT_NE(box.find(line), std::string::npos) << line << "\n" << box;
    EXPECT_EQ(fileBytes("DIRFILES/1/FILES001.DBF"), before);

    // The cursor stood on the deleted entry, which the purge removed.
    console.keyboard.seen.clear();
    edit({noCheck, Key::end, 'q', 's', '1', ' ', Key::up, 'q', 'y'});
    EXPECT_EQ(rowsSeen(6, 2), (std::vector<std::string>{" »A.ZIP            1k  01/01/95  a", ""}));
    EXPECT_EQ(listing(1), (Lines{" |1|A.ZIP|1|19950101|a|0"}));
}

}  // namespace
