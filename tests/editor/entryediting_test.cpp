#include <gtest/gtest.h>

#include <filesystem>

#include "editorfixture.h"
#include "wnbbase/fileops.h"

namespace {

std::vector<unsigned> repeated(unsigned key, int count) { return std::vector<unsigned>(static_cast<std::size_t>(count), key); }

TEST_F(EditorTest, EnterOnANewFileEntryMakesItAFileEntryAndEditsItsDescription) {
    writeListing(1, {{"4", "NEW.ZIP", "12", "20030214", "", "0"}});
    push({noCheck, Key::enter});
    push(typed("Fresh upload"));
    push({Key::esc, 'q', 'y'});
    runEditor();
    // At the first letter typed: no marker, no grey, the line in red on grey.
    const MemoryScreen& screen = console.keyboard.seen.at(2);
    EXPECT_EQ(rowsSeen(2, 1).at(0), " »NEW.ZIP         12k  02/14/03");
    EXPECT_EQ(screen.attrAt(5, 3), makeAttr(white, blue));
    EXPECT_EQ(screen.attrAt(34, 3), makeAttr(red, lightGrey));
    EXPECT_EQ(listing(1), (Lines{" |1|NEW.ZIP|12|20030214|Fresh upload|0"})) << "Esc keeps what was typed";
}

TEST_F(EditorTest, CommentsLoseLeadingBlanksAndAnOrphanLineBecomesAComment) {
    writeListing(1, {{"0", "", "", "", "   indented"}, {"2", "", "", "", "orphan line"}});
    edit({noCheck, Key::enter, Key::esc, Key::down, Key::enter, Key::end, '!', Key::enter, 'q', 'y'});
    EXPECT_EQ(listing(1), (Lines{" |0||||indented|", " |0||||orphan!line|"}));
}

// A letter typed into the last position of the last line: the word after
// the last blank moves down when that blank stands at position 32 or
// later; the typing goes on after it.
TEST_F(EditorTest, WordWrapOnTheLastLine) {
    const std::string a31(31, 'a'), a30(30, 'a'), b12(12, 'b'), b13(13, 'b');
    struct Case {
        std::string line;   // 44 characters
        unsigned typed;     // into position 45
        std::string first, second;
    };
    for (const Case& c : {Case{a31 + " " + b12, 'c', a31, b12 + "cd"},
                          Case{a30 + " " + b13, 'c', a30 + " " + b13 + "c", "d"},
                          Case{std::string(44, 'a'), 'c', std::string(44, 'a') + "c", "d"},
                          Case{a31 + " " + b12, ' ', a31, b12 + "d"}}) {
        writeListing(1, {{"1", "A.ZIP", "1", "19950321", entryText(c.line, "Owner"), "0"},
                         {"1", "B.ZIP", "1", "19950321", "next", "0"}});
        console.keyboard.seen.clear();
        push({noCheck, Key::enter});
        push(repeated(Key::right, 44));
        push({c.typed, 'd', Key::esc, 'q', 'y'});
        runEditor();
        EXPECT_EQ(listing(1), (Lines{" |1|A.ZIP|1|19950321|" + entryText(c.first, "Owner") + "|0",
                                     " |2||||" + c.second + "|", " |1|B.ZIP|1|19950321|next|0"}))
            << "line \"" << c.line << "\" typed '" << static_cast<char>(c.typed) << "'";
    }
}

TEST_F(EditorTest, DescriptionEditorStaysInItsGroup) {
    const std::string full(44, 'x');
    writeListing(1, {{"1", "A.ZIP", "1", "19950321", entryText(full, "Owner"), "0"},
                     {"2", "", "", "", "second line"},
                     {"1", "B.ZIP", "1", "19950321", "next", "0"}});
    // Up on the first line and Down on the last stay; a letter typed into
    // the last position of the first line goes on at the start of the
    // second line.
    push({noCheck, Key::enter, Key::up, Key::down, Key::down, Key::up});
    push(repeated(Key::right, 44));
    push({'!', 'S', Key::esc, 'q', 'y'});
    runEditor();
    EXPECT_EQ(console.keyboard.seen.at(3).charAt(2, 3), 0xAF) << "Up on the first line stays";
    EXPECT_EQ(console.keyboard.seen.at(5).charAt(2, 4), 0xAF) << "Down on the last line stays";
    EXPECT_EQ(listing(1), (Lines{" |1|A.ZIP|1|19950321|" + entryText(full + "!", "Owner") + "|0",
                                 " |2||||Second line|", " |1|B.ZIP|1|19950321|next|0"}));
}

TEST_F(EditorTest, LeavingADescriptionRemovesItsEmptyLines) {
    writeListing(1, {{"1", "A.ZIP", "1", "19950321", "first", "0"},
                     {"2", "", "", "", ""},
                     {"2", "", "", "", "kept"},
                     {"2", "", "", "", ""},
                     {"1", "B.ZIP", "1", "19950321", "next", "0"},
                     {"2", "", "", "", ""}});
    edit({noCheck, Key::enter, Key::esc, Key::down, 'q', 'y'});
    // Each removal leaves a blank deleted row at the end until the save.
    EXPECT_EQ(rowsSeen(4, 7), (std::vector<std::string>{
                                  "  A.ZIP            1k  03/21/95  first",
                                  " »                               kept",
                                  "  B.ZIP            1k  03/21/95  next",
                                  "",
                                  "D",
                                  "D",
                                  "",
                              }));
    EXPECT_EQ(listing(1), (Lines{" |1|A.ZIP|1|19950321|first|0", " |2||||kept|", " |1|B.ZIP|1|19950321|next|0",
                                 " |2|||||"}))
        << "another group's empty line stays";
}

TEST_F(EditorTest, DeletionAndInvisibleMarksGoOnTheGroupHead) {
    writeListing(1, {{"1", "A.ZIP", "1", "19950321", "first", "0"},
                     {"2", "", "", "", "its line"},
                     {"4", "N.ZIP", "1", "19950321", "", "0"},
                     {"0", "", "", "", "comment"}});
    edit({noCheck, Key::down, 'd', 'D', 'i', 'I', 'i', Key::down, 'I', 'd', Key::del, Key::down, 'i', 'q', 'y'});
    EXPECT_EQ(rowsSeen(3, 1).at(0), "D A.ZIP            1k  03/21/95  first") << "D on a line marks the head";
    EXPECT_EQ(rowsSeen(4, 1).at(0), "  A.ZIP            1k  03/21/95  first") << "a second D takes it away";
    // I on a file entry makes its lines grey, a second I white again.
    EXPECT_EQ(console.keyboard.seen.at(5).attrAt(34, 4), makeAttr(lightGrey, blue));
    EXPECT_EQ(console.keyboard.seen.at(6).attrAt(34, 4), makeAttr(white, blue));
    // A deleted new-file entry shows D, and N again when the mark goes; I
    // does nothing to it or to a comment.
    EXPECT_EQ(rowsSeen(10, 3).at(2), "D»N.ZIP            1k  03/21/95");
    EXPECT_EQ(rowsSeen(11, 3).at(2), "N»N.ZIP            1k  03/21/95");
    EXPECT_EQ(listing(1), (Lines{" |-1|A.ZIP|1|19950321|first|0", " |2||||its line|", " |0||||comment|"}));
}

TEST_F(EditorTest, InsertedCommentAndContinuationLines) {
    const Rows rows{{"0", "", "", "", "c"},
                    {"1", "A.ZIP", "1", "19950321", "a", "0"},
                    {"2", "", "", "", "a2"},
                    {"1", "B.ZIP", "1", "19950321", "b", "0"}};
    struct Case {
        std::vector<unsigned> keys;
        Lines expected;
    };
    const Lines unchanged{" |0||||c|", " |1|A.ZIP|1|19950321|a|0", " |2||||a2|", " |1|B.ZIP|1|19950321|b|0"};
    for (const Case& c : {
             // F5 on a continuation line: above the head of its group.
             Case{{Key::down, Key::down, Key::f5, Key::enter, 'n', 'e', 'w', Key::enter},
                  {" |0||||c|", " |0||||new|", " |1|A.ZIP|1|19950321|a|0", " |2||||a2|", " |1|B.ZIP|1|19950321|b|0"}},
             // F6 on record 1 and under a comment line: nothing.
             Case{{Key::f6, Key::down, Key::f6}, unchanged},
             // F6 on a head: a last line for the group above.
             Case{{Key::end, Key::f6},
                  {" |0||||c|", " |1|A.ZIP|1|19950321|a|0", " |2||||a2|", " |2|||||", " |1|B.ZIP|1|19950321|b|0"}},
         }) {
        writeListing(1, rows);
        push({noCheck});
        push(c.keys);
        push({'q', 'y'});
        runEditor();
        EXPECT_EQ(listing(1), c.expected);
    }
}

class RenameTest : public EditorTest {
protected:
    void rename(const std::string& name, std::vector<unsigned> nameKeys, unsigned leave) {
        std::filesystem::remove_all("FILES/UP");
        makeFile("FILES/UP/OTHER.ZIP", 10, 1995, 3, 21);
        makeFile("FILES/UP/" + name, 10, 1995, 3, 21);
        writeListing(1, {{"1", name, "1", "19950321", "file", "0"}, {"2", "", "", "", "line"}});
        console.keyboard.seen.clear();
        push({noCheck, Key::down, 'r', Key::ctrlY});
        push(nameKeys);
        push({'q', leave});
        runEditor();
    }
    static bool onDisk(const std::string& name) { return std::filesystem::exists("FILES/UP/" + name); }
};

TEST_F(RenameTest, NewNamesBecomeDosNames) {
    struct Case {
        std::string typed;
        std::string dosName;   // what DOSNAME becomes
        std::string disk;      // the file's name on disk
    };
    for (const Case& c : {Case{"abcdef", "ABCDEF.", "ABCDEF"}, Case{"abcdefghij.zip", "ABCDEFGH.", "ABCDEFGH"},
                          Case{"longname.zip", "LONGNAME.ZIP", "LONGNAME.ZIP"}, Case{"new.txt", "NEW.TXT", "NEW.TXT"}}) {
        std::vector<unsigned> keys = typed(c.typed);
        keys.push_back(Key::enter);
        rename("OLD.ZIP", keys, 'y');
        EXPECT_EQ(listing(1), (Lines{" |1|" + c.dosName + "|1|19950321|file|0", " |2||||line|"})) << c.typed;
        EXPECT_TRUE(onDisk(c.disk)) << c.typed;
        EXPECT_FALSE(onDisk("OLD.ZIP")) << c.typed;
    }
}

TEST_F(RenameTest, RefusedNamesChangeNothing) {
    const Lines unchanged{" |1|OLD.ZIP|1|19950321|file|0", " |2||||line|"};
    // Esc in the name field.
    rename("OLD.ZIP", {'n', 'e', 'w', Key::esc}, 'y');
    EXPECT_EQ(listing(1), unchanged);
    EXPECT_TRUE(onDisk("OLD.ZIP"));

    // The name of another file: nothing is renamed or replaced, and the
    // operator is told.
    std::vector<unsigned> keys = typed("other.zip");
    keys.insert(keys.end(), {Key::enter, ' '});
    rename("OLD.ZIP", keys, 'y');
    EXPECT_TRUE(sawText(14, "Cannot rename OLD.ZIP to OTHER.ZIP")) << pictureSeen(14);
    EXPECT_EQ(listing(1), unchanged);
    EXPECT_TRUE(onDisk("OLD.ZIP"));
    EXPECT_EQ(fileBytes("FILES/UP/OTHER.ZIP").size(), 10u);

    // A name that cannot be a file name.
    keys = typed("a/b");
    keys.insert(keys.end(), {Key::enter, ' '});
    rename("OLD.ZIP", keys, 'y');
    EXPECT_TRUE(sawText(8, "\"A/B.\" cannot be a file name.")) << pictureSeen(8);
    EXPECT_EQ(listing(1), unchanged);
}

TEST_F(RenameTest, LeavingWithNoKeepsTheFileRenamedAndTheListingAsItWas) {
    rename("OLD.ZIP", {'x', '.', 'z', 'i', 'p', Key::enter}, 'n');
    EXPECT_EQ(listing(1), (Lines{" |1|OLD.ZIP|1|19950321|file|0", " |2||||line|"}));
    EXPECT_TRUE(onDisk("X.ZIP"));
}

TEST_F(EditorTest, ChangeKeepsThirtyCharactersOfTheOwner) {
    writeListing(1, {{"1", "A.ZIP", "1", "19950321", entryText("first", "Ann"), "0"}});
    const std::string owner = "An owner whose name is 35 long.....";
    push({noCheck, 'c', Key::ctrlY});
    push(typed("b.zip"));
    push({Key::enter, Key::ctrlY, '7', '7', Key::enter, Key::enter, Key::ctrlY});
    push(typed(owner));
    push({Key::enter, 'q', 'y'});
    runEditor();
    EXPECT_TRUE(sawText(3, "Owner: ")) << pictureSeen(3);
    EXPECT_EQ(listing(1), (Lines{" |1|b.zip|77|19950321|" + entryText("first", owner.substr(0, 30)) + "|0"}));
}

}  // namespace
