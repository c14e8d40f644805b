// Moving and copying tagged entries with their files to another directory,
// on the maintenance tests' installation: from Uploads (FILES/UP) mostly to
// Games (FILES/GAMES), with the operator's keys scripted.
#include "maintenance/movefiles.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "listingfixture.h"
#include "maintenance/commit.h"
#include "wnbbase/dospath.h"
#include "wnbbase/fileops.h"
#include "wnbio/keyboard.h"

namespace fs = std::filesystem;

namespace {

// The editor as the moving of files sees it: a cursor, the tags, the marks
// shown and the steps of a move told.
class ScriptedEditor : public TaggingEditor {
public:
    explicit ScriptedEditor(Catalog& catalog) : catalog(catalog) {}
    Catalog& editedListing() override { return catalog; }
    long recordUnderCursor() const override { return cursor; }
    std::vector<long>& tags() override { return tagged; }
    void showTagMark(long head, bool on) override { marks.push_back((on ? "+" : "-") + std::to_string(head)); }
    void moveStepDone(MoveStep step) override {
        steps.push_back(step);
        if (onStep) onStep(step);
    }

    Catalog& catalog;
    long cursor = 1;
    std::vector<long> tagged;
    std::vector<std::string> marks;
    std::vector<MoveStep> steps;
    std::function<void(MoveStep)> onStep;
};

// Keys: the area list (FILES is the first area), then directory n.
std::vector<unsigned> pickDirectory(int n) {
    std::vector<unsigned> keys{Key::enter};
    for (int i = 1; i < n; ++i) keys.push_back(Key::down);
    keys.push_back(Key::enter);
    return keys;
}

std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> values;
    std::istringstream in(line);
    for (std::string value; std::getline(in, value, '|');) values.push_back(value);
    return values;
}

class MoveFilesTest : public ListingFixture {
protected:
    void SetUp() override {
        ListingFixture::SetUp();
        writeDisks({{"MAIN", "C", true, false, 0}, {"CD1", "D", true, true, 7}, {"OLD", "E", false, false, 0}});
        writeArea("FILES", {{"Uploads", "FILES001.DBF", "\\FILES\\UP\\", "MAIN"},
                            {"Games", "FILES002.DBF", "\\FILES\\GAMES\\", "MAIN"},
                            {"Disc", "FILES003.DBF", "\\CD\\", "CD1"},
                            {"Old disk", "FILES004.DBF", "\\OLD\\", "OLD"},
                            {"Uploads again", "FILES005.DBF", "\\FILES\\UP\\", "MAIN"},
                            {"Uploads in small letters", "FILES006.DBF", "\\files\\up\\", "MAIN"}});
        for (int n = 4; n <= 6; ++n) writeListing(n, {{"0", "", "", "", "Header"}});
        mapDrive('d', "CDROM");
        fs::create_directories("CDROM/CD");
    }

    // Tags the records of directory `from` in the order given and moves
    // them with the keys given; every key must be used.
    void move(int from, std::vector<long> tags, const std::vector<unsigned>& keys) {
        catalog.selectDirectory("FILES", from);
        editor.tagged = std::move(tags);
        for (unsigned key : keys) console.keyboard.push(key);
        moveTaggedEntries(editor);
        EXPECT_EQ(console.keyboard.pending(), 0u) << "keys left over";
    }
    // The source's working copy as it stands, deletion marks included.
    Lines workingCopy() {
        catalog.flushToDisk();
        return readTable(catalog.fileName());
    }
    // The source saved as the editor saves it.
    void saveSource() { commitListing(catalog); }

    static std::string fileText(const std::string& path) { return fileBytes(path); }
    static void writeFile(const std::string& path, const std::string& text) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    // A listing names the file: an entry not marked deleted has its name.
    static bool listed(int directory, const std::string& name) {
        for (const std::string& line : listing(directory)) {
            const std::vector<std::string> values = split(line);
            if (values.size() > 2 && values[0] == " " && values[2] == name) return true;
        }
        return false;
    }
    bool sawText(const std::string& text) const {
        for (const MemoryScreen& screen : console.keyboard.seen)
            if (screen.picture().find(text) != std::string::npos) return true;
        return false;
    }

    CapturingConsole console;
    ScriptedEditor editor{catalog};
};

const Rows uploads{
    {"0", "", "", "", "Uploads header"},
    {"1", "A.ZIP", "1", "19950321", "Alpha", "3"},
    {"2", "", "", "", "alpha two"},
    {"2", "", "", "", "alpha three"},
    {"1", "B.ZIP", "1", "19960101", "Bravo", "4"},
    {"0", "", "", "", "A comment"},
};

void writeUploadFiles() {
    std::ofstream("FILES/UP/A.ZIP", std::ios::binary) << "alpha data";
    std::ofstream("FILES/UP/B.ZIP", std::ios::binary) << "bravo data";
}

// ---- tagging ----

TEST_F(MoveFilesTest, TagsGoOnHeadsInTheOrderTaggedAndTagAllSkipsDeletedHeads) {
    writeListing(1, {{"0", "", "", "", "Header"},
                     {"1", "A.ZIP", "1", "19950321", "Alpha", "0"},
                     {"2", "", "", "", "alpha two"},
                     {"*", "1", "GONE.ZIP", "1", "19950321", "Gone", "0"},
                     {"2", "", "", "", "gone two"},
                     {"0", "", "", "", "Comment"},
                     {"4", "NEW.ZIP", "1", "19950321", "", "0"}});
    catalog.selectDirectory("FILES", 1);

    // A continuation line tags its head; a second time takes the tag away.
    editor.cursor = 3;
    toggleTag(editor);
    editor.cursor = 6;
    toggleTag(editor);
    editor.cursor = 2;
    EXPECT_FALSE(handleTagKey(editor, ' '));
    editor.cursor = 5;
    EXPECT_FALSE(handleTagKey(editor, ' '));
    EXPECT_EQ(editor.tagged, (std::vector<long>{6, 4}));
    EXPECT_EQ(editor.marks, (std::vector<std::string>{"+2", "+6", "-2", "+4"}));

    // Tag All leaves the deleted GONE.ZIP out, and takes its mark away.
    editor.marks.clear();
    EXPECT_FALSE(handleTagKey(editor, 'a'));
    EXPECT_EQ(editor.tagged, (std::vector<long>{1, 2, 6, 7}));
    EXPECT_EQ(editor.marks, (std::vector<std::string>{"-4", "+1", "+2", "+6", "+7"}));

    // Keys of no use change nothing; Esc ends the mode; Enter ends it and
    // moves nothing when nothing is tagged.
    EXPECT_FALSE(handleTagKey(editor, 'x'));
    EXPECT_TRUE(handleTagKey(editor, Key::esc));
    editor.tagged.clear();
    EXPECT_TRUE(handleTagKey(editor, Key::enter));
    EXPECT_TRUE(console.keyboard.seen.empty()) << "no target is asked for";
}

// ---- the transfer ----

TEST_F(MoveFilesTest, MovesFilesAndEntriesInTaggingOrderAndRemovesOriginalsLast) {
    writeListing(1, uploads);
    writeListing(2, {{"0", "", "", "", "Games header"}});
    writeUploadFiles();
    std::vector<std::string> windowAtFirstFile;
    editor.onStep = [&](MoveStep step) {
        if (step == MoveStep::filePlaced && windowAtFirstFile.empty()) windowAtFirstFile = console.screen.render(9, 8, 70, 15);
    };
    std::vector<unsigned> keys = pickDirectory(2);
    keys.push_back('y');
    move(1, {5, 2, 6}, keys);

    EXPECT_TRUE(sawText("AREAS")) << "the area list";
    EXPECT_TRUE(sawText("File Directories"));
    EXPECT_TRUE(sawText("Copying Files"));
    EXPECT_TRUE(sawText(" Delete original files (Y/N)? "));
    const std::string window = [&] {
        std::string all;
        for (const std::string& row : windowAtFirstFile) all += row + "\n";
        return all;
    }();
    EXPECT_NE(window.find("Moving Files"), std::string::npos) << window;
    EXPECT_NE(window.find(" File: B.ZIP"), std::string::npos) << window;
    EXPECT_NE(window.find(" Path: C:\\FILES\\GAMES\\"), std::string::npos) << window;

    EXPECT_EQ(editor.steps, (std::vector<MoveStep>{MoveStep::filePlaced, MoveStep::entryCopied, MoveStep::filePlaced,
                                                   MoveStep::entryCopied, MoveStep::entryCopied, MoveStep::targetSaved,
                                                   MoveStep::originalRemoved, MoveStep::originalRemoved,
                                                   MoveStep::originalRemoved}));
    EXPECT_EQ(listing(2), (Lines{" |0||||Games header|", " |1|B.ZIP|1|19960101|Bravo|4", " |1|A.ZIP|1|19950321|Alpha|3",
                                 " |2||||alpha two|", " |2||||alpha three|", " |0||||A comment|"}));
    EXPECT_EQ(fileText("FILES/GAMES/A.ZIP"), "alpha data");
    EXPECT_EQ(fileText("FILES/GAMES/B.ZIP"), "bravo data");
    EXPECT_FALSE(fs::exists("FILES/UP/A.ZIP"));
    EXPECT_FALSE(fs::exists("FILES/UP/B.ZIP"));
    EXPECT_EQ(workingCopy(), (Lines{" |0||||Uploads header|", "*|1|A.ZIP|1|19950321|Alpha|3", " |2||||alpha two|",
                                    " |2||||alpha three|", "*|1|B.ZIP|1|19960101|Bravo|4", "*|0||||A comment|"}));
    saveSource();
    EXPECT_EQ(listing(1), (Lines{" |0||||Uploads header|"}));
    for (const char* kept : {"DIRFILES/2/FILES002.$$$", "DIRFILES/2/FILES002.RCV"})
        EXPECT_FALSE(fs::exists(kept)) << kept;
}

// Copying leaves the originals and their entries, and the copies are files
// of their own. A tagged comment line arrives with its lines; a copy of an
// entry marked deleted arrives undeleted.
TEST_F(MoveFilesTest, CopyingKeepsOriginalsAndCarriesCommentGroups) {
    writeListing(1, {{"0", "", "", "", "Header"},
                     {"*", "1", "A.ZIP", "1", "19950321", "Alpha", "3"},
                     {"0", "", "", "", "Comment"},
                     {"2", "", "", "", "comment line two"}});
    writeUploadFiles();
    std::vector<unsigned> keys = pickDirectory(2);
    keys.push_back('n');
    move(1, {3, 2}, keys);

    EXPECT_EQ(listing(2), (Lines{" |0||||Header|", " |0||||Comment|", " |2||||comment line two|",
                                 " |1|A.ZIP|1|19950321|Alpha|3"}));
    EXPECT_EQ(fileText("FILES/GAMES/A.ZIP"), "alpha data");
    EXPECT_EQ(fileText("FILES/UP/A.ZIP"), "alpha data");
    EXPECT_FALSE(isSameFile("FILES\\UP\\A.ZIP", "FILES\\GAMES\\A.ZIP"));
    EXPECT_EQ(workingCopy(), (Lines{" |0||||Header|", "*|1|A.ZIP|1|19950321|Alpha|3", " |0||||Comment|",
                                    " |2||||comment line two|"}));
}

TEST_F(MoveFilesTest, FromCdRomCopiesWithoutAsking) {
    writeListing(3, {{"1", "TOOL.EXE", "1", "19950811", "Tool", "0"}});
    writeFile("CDROM/CD/TOOL.EXE", "tool");
    move(3, {1}, pickDirectory(2));

    EXPECT_FALSE(sawText("Delete original files"));
    EXPECT_EQ(fileText("FILES/GAMES/TOOL.EXE"), "tool");
    EXPECT_EQ(fileText("CDROM/CD/TOOL.EXE"), "tool");
    EXPECT_EQ(listing(2), (Lines{" |0||||Header|", " |1|TOOL.EXE|1|19950811|Tool|0"}));
    EXPECT_EQ(workingCopy(), (Lines{" |1|TOOL.EXE|1|19950811|Tool|0"}));
}

// The source itself, another directory of the same folder (however it is
// spelt) and directories that take no files: nothing moves.
TEST_F(MoveFilesTest, RefusedTargetsMoveNothing) {
    struct Case {
        int target;
        const char* told;   // the window's message, or none
    };
    for (const Case& c : {Case{1, nullptr}, Case{5, nullptr}, Case{6, nullptr}, Case{3, "Cannot copy to CD-ROM directory:"},
                          Case{4, "Cannot copy to OFFLINE directory:"}}) {
        SCOPED_TRACE(c.target);
        writeListing(1, uploads);
        writeUploadFiles();
        const std::string targetBefore = fileBytes(hostPath(listingPath(c.target)));
        console.keyboard.seen.clear();
        std::vector<unsigned> keys = pickDirectory(c.target);
        if (c.told) keys.push_back('x');   // the key that closes the message
        move(1, {2}, keys);

        EXPECT_EQ(sawText("Copying Files"), c.told != nullptr);
        if (c.told) {
            EXPECT_TRUE(sawText(c.told));
        }
        EXPECT_EQ(fileBytes(hostPath(listingPath(c.target))), targetBefore);
        EXPECT_EQ(fileText("FILES/UP/A.ZIP"), "alpha data");
        EXPECT_EQ(workingCopy(), readTable(listingPath(1)));
        catalog.discardWorkingCopy();
    }
}

// Another operator holds the target: one line says so before anything
// moves, and the operator is back at the area list.
TEST_F(MoveFilesTest, TargetHeldByAnotherOperatorIsRefusedAtOnce) {
    writeListing(1, uploads);
    writeUploadFiles();
    Catalog other;
    other.selectDirectory("FILES", 2);
    ASSERT_TRUE(other.isOpen());
    std::vector<unsigned> keys = pickDirectory(2);
    keys.insert(keys.end(), {Key::enter, Key::esc});
    move(1, {2}, keys);

    EXPECT_TRUE(sawText("Directory 2 of FILES is being edited by"));
    EXPECT_FALSE(sawText("Copying Files"));
    EXPECT_EQ(fileText("FILES/UP/A.ZIP"), "alpha data");
    EXPECT_FALSE(fs::exists("FILES/GAMES/A.ZIP"));
    other.discardWorkingCopy();
}

// A read-only target listing could never take the entries: refused the
// same way.
TEST_F(MoveFilesTest, ReadOnlyTargetListingIsRefusedAtOnce) {
    writeListing(1, uploads);
    writeUploadFiles();
    fs::permissions(hostPath(listingPath(2)), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    std::vector<unsigned> keys = pickDirectory(2);
    keys.insert(keys.end(), {Key::enter, Key::esc});
    move(1, {2}, keys);

    EXPECT_TRUE(sawText("FILES002.DBF is read-only"));
    EXPECT_EQ(fileText("FILES/UP/A.ZIP"), "alpha data");
    EXPECT_FALSE(fs::exists("FILES/GAMES/A.ZIP"));
}

// An existing target entry of the same name: 1 puts the source's lines in
// its place, 2 keeps it, B keeps both. The file is replaced in every case.
TEST_F(MoveFilesTest, ExistingEntryIsReplacedKeptOrJoined) {
    const Rows oneLine{{"1", "A.ZIP", "1", "19950321", "New alpha", "3"}};
    const Rows threeLines{{"1", "A.ZIP", "1", "19950321", "New alpha", "3"},
                          {"2", "", "", "", "new two"},
                          {"2", "", "", "", "new three"}};
    const Rows targetOne{{"1", "A.ZIP", "2", "19940101", "Old alpha", "9"}, {"1", "Z.ZIP", "1", "19940101", "Zulu", "0"}};
    const Rows targetThree{{"1", "A.ZIP", "2", "19940101", "Old alpha", "9"},
                           {"2", "", "", "", "old two"},
                           {"2", "", "", "", "old three"},
                           {"1", "Z.ZIP", "1", "19940101", "Zulu", "0"}};
    struct Case {
        const char* name;
        Rows source;
        Rows target;
        unsigned choice;
        Lines expected;
    };
    const std::vector<Case> cases{
        {"3 lines replaced by 1", oneLine, targetThree, '1',
         {" |1|A.ZIP|1|19950321|New alpha|3", " |1|Z.ZIP|1|19940101|Zulu|0"}},
        {"1 line replaced by 3", threeLines, targetOne, '1',
         {" |1|A.ZIP|1|19950321|New alpha|3", " |2||||new two|", " |2||||new three|", " |1|Z.ZIP|1|19940101|Zulu|0"}},
        {"target kept", threeLines, targetThree, '2',
         {" |1|A.ZIP|2|19940101|Old alpha|9", " |2||||old two|", " |2||||old three|", " |1|Z.ZIP|1|19940101|Zulu|0"}},
        {"both kept", oneLine, targetOne, 'b',
         {" |1|A.ZIP|2|19940101|Old alpha|9", " |1|Z.ZIP|1|19940101|Zulu|0", " |1|A.ZIP|1|19950321|New alpha|3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeListing(1, c.source);
        writeListing(2, c.target);
        writeUploadFiles();
        writeFile("FILES/GAMES/A.ZIP", "old alpha data");
        console.keyboard.seen.clear();
        std::vector<unsigned> keys = pickDirectory(2);
        keys.insert(keys.end(), {'n', c.choice});
        move(1, {1}, keys);

        const std::string question = console.keyboard.seen.back().picture();
        for (const char* line : {" An entry for A.ZIP already exists.", " (1) New alpha", " (2) Old alpha",
                                 " Keep <1>, <2>, or <B>oth: "})
            EXPECT_NE(question.find(line), std::string::npos) << line << "\n" << question;
        EXPECT_EQ(listing(2), c.expected);
        EXPECT_EQ(fileText("FILES/GAMES/A.ZIP"), "alpha data");
        catalog.discardWorkingCopy();
    }
}

// A name that differs only in letter case is another entry; on disk the
// file keeps the name it has.
TEST_F(MoveFilesTest, NameInOtherLettersIsANewEntryOverTheSameFile) {
    writeListing(1, uploads);
    writeListing(2, {{"1", "a.zip", "1", "19940101", "small letters", "0"}});
    writeUploadFiles();
    writeFile("FILES/GAMES/a.zip", "old");
    std::vector<unsigned> keys = pickDirectory(2);
    keys.push_back('y');
    move(1, {2}, keys);

    EXPECT_EQ(listing(2), (Lines{" |1|a.zip|1|19940101|small letters|0", " |1|A.ZIP|1|19950321|Alpha|3",
                                 " |2||||alpha two|", " |2||||alpha three|"}));
    EXPECT_EQ(fileText("FILES/GAMES/a.zip"), "alpha data");
    EXPECT_FALSE(fs::exists("FILES/GAMES/A.ZIP"));
    EXPECT_FALSE(fs::exists("FILES/UP/A.ZIP"));
}

// An entry whose file cannot be copied, or whose name can be no file's,
// stays where it is with the reason shown; the others move.
TEST_F(MoveFilesTest, EntriesThatCannotMoveStayAndTheOthersMove) {
    writeListing(1, {{"1", "A.ZIP", "1", "19950321", "Alpha", "3"},
                     {"1", "B.ZIP", "1", "19960101", "Bravo", "4"},
                     {"1", "MISSING.ZIP", "1", "19960101", "Missing", "0"},
                     {"1", "..\\X.ZIP", "1", "19960101", "Climbing", "0"},
                     {"1", "C.ZIP", "1", "19960101", "Charlie", "0"}});
    writeUploadFiles();
    writeFile("FILES/UP/C.ZIP", "charlie data");
    writeFile("FILES/GAMES/A.ZIP", "locked");
    fs::permissions("FILES/GAMES/A.ZIP", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    std::vector<unsigned> keys = pickDirectory(2);
    keys.insert(keys.end(), {'y', Key::enter, Key::enter, Key::enter});
    move(1, {1, 2, 3, 4, 5}, keys);

    EXPECT_TRUE(sawText("Cannot copy to file:"));
    EXPECT_TRUE(sawText("C:\\FILES\\GAMES\\A.ZIP"));
    EXPECT_TRUE(sawText("C:\\FILES\\UP\\MISSING.ZIP does"));
    EXPECT_TRUE(sawText("Invalid file name: \"..\\X.ZIP\""));
    EXPECT_EQ(listing(2), (Lines{" |0||||Header|", " |1|B.ZIP|1|19960101|Bravo|4", " |1|C.ZIP|1|19960101|Charlie|0"}));
    EXPECT_EQ(fileText("FILES/UP/A.ZIP"), "alpha data");
    EXPECT_EQ(fileText("FILES/GAMES/A.ZIP"), "locked");
    EXPECT_EQ(workingCopy(), (Lines{" |1|A.ZIP|1|19950321|Alpha|3", "*|1|B.ZIP|1|19960101|Bravo|4",
                                    " |1|MISSING.ZIP|1|19960101|Missing|0", " |1|..\\X.ZIP|1|19960101|Climbing|0",
                                    "*|1|C.ZIP|1|19960101|Charlie|0"}));
}

// A name without extension (README. is the file README) and a name beyond
// ASCII (code page 437 in the listing, UTF-8 on disk) move with their
// files, which keep the names Linux gives them.
TEST_F(MoveFilesTest, NamesWithoutExtensionAndBeyondAsciiFindTheirFiles) {
    writeListing(1, {{"1", "README.", "1", "19950321", "Read me", "0"}, {"1", "CAF\x90.TXT", "1", "19950321", "Cafe", "0"}});
    writeFile("FILES/UP/README", "read me");
    writeFile("FILES/UP/CAF\xC3\x89.TXT", "cafe");
    std::vector<unsigned> keys = pickDirectory(2);
    keys.push_back('y');
    move(1, {1, 2}, keys);

    EXPECT_EQ(fileText("FILES/GAMES/README"), "read me");
    EXPECT_EQ(fileText("FILES/GAMES/CAF\xC3\x89.TXT"), "cafe");
    EXPECT_TRUE(fs::is_empty("FILES/UP"));
    EXPECT_EQ(readColumn(listingPath(2), "DOSNAME"), (Lines{"", "README.", "CAF\x90.TXT"}));
}

// Another file system: the file is copied, the copy compared with the
// original, and the original removed only after the target listing is
// saved.
TEST_F(MoveFilesTest, AcrossFileSystemsTheOriginalGoesAfterACheckedCopy) {
    struct stat here, shm;
    if (stat("/dev/shm", &shm) != 0 || stat(".", &here) != 0 || shm.st_dev == here.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    TempDir elsewhere;   // not on /dev/shm, but names a unique folder there
    const fs::path folder = fs::path("/dev/shm") / elsewhere.path().filename();
    fs::create_directories(folder / "GAMES");
    writeDisks({{"MAIN", "C", true, false, 0}, {"SHM", "F", true, false, 0}});
    writeArea("FILES", {{"Uploads", "FILES001.DBF", "\\FILES\\UP\\", "MAIN"},
                        {"Games elsewhere", "FILES002.DBF", "\\GAMES\\", "SHM"}});
    mapDrive('f', folder.string());
    writeListing(1, uploads);
    writeUploadFiles();
    bool originalThereWhenSaved = false;
    editor.onStep = [&](MoveStep step) {
        if (step == MoveStep::targetSaved) originalThereWhenSaved = fs::exists("FILES/UP/A.ZIP");
    };
    std::vector<unsigned> keys = pickDirectory(2);
    keys.push_back('y');
    move(1, {2}, keys);

    EXPECT_TRUE(originalThereWhenSaved);
    EXPECT_EQ(fileText((folder / "GAMES/A.ZIP").string()), "alpha data");
    EXPECT_FALSE(fs::exists("FILES/UP/A.ZIP"));
    EXPECT_EQ(readColumn(listingPath(2), "DOSNAME"), (Lines{"", "A.ZIP", "", ""}));
    fs::remove_all(folder);
}

// Listings of two structures (the bulletin board sets DLCOUNT's width, and
// may keep fields of its own): a record is copied field by field.
TEST_F(MoveFilesTest, TargetOfAnotherStructureTakesTheFieldsByName) {
    writeListing(1, uploads);
    writeUploadFiles();
    writeTable(listingPath(2), "ENTRYTYPE N 2; DESCRIPTIO C 76; DOSNAME C 12; DATE D 8; SIZE N 4; DLCOUNT N 7; UPLOADER C 20",
               {{"0", "Header", "", "", "", "", "Sysop"}});
    std::vector<unsigned> keys = pickDirectory(2);
    keys.push_back('n');
    move(1, {5}, keys);

    EXPECT_EQ(listing(2), (Lines{" |0|Header|||||Sysop", " |1|Bravo|B.ZIP|19960101|1|4|"}));
}

// The move stopped at every step in turn (the child process is killed
// there): each file is always on disk and named by at least one listing,
// in the folder where it lies. A.ZIP moves as a second name of the file;
// B.ZIP, which finds an older unlisted B.ZIP in the target, as a checked
// copy.
TEST_F(MoveFilesTest, EveryFileStaysOnDiskAndListedWhereverTheMoveStops) {
    const std::vector<std::pair<std::string, std::string>> files{{"A.ZIP", "alpha data"}, {"B.ZIP", "bravo data"}};
    const auto holds = [](int directory, const std::string& folder, const std::string& name, const std::string& data) {
        const std::string path = folder + name;
        return fs::exists(path) && fileBytes(path) == data && listed(directory, name);
    };
    int stops = 0;
    for (int stopAt = 1;; ++stopAt) {
        SCOPED_TRACE("stopped at step " + std::to_string(stopAt));
        writeListing(1, uploads);
        writeListing(2, {{"0", "", "", "", "Games header"}});
        for (const char* left : {"DIRFILES/1/FILES001.$$$", "DIRFILES/2/FILES002.$$$", "FILES/GAMES/A.ZIP"})
            fs::remove(left);
        writeUploadFiles();
        writeFile("FILES/GAMES/B.ZIP", "older bravo");
        for (unsigned key : pickDirectory(2)) console.keyboard.push(key);
        console.keyboard.push('y');

        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int steps = 0;
            editor.onStep = [&](MoveStep) {
                if (++steps == stopAt) raise(SIGKILL);
            };
            catalog.selectDirectory("FILES", 1);
            editor.tagged = {2, 5};
            moveTaggedEntries(editor);
            saveSource();
            _exit(console.keyboard.pending() == 0 && editor.steps.size() == 7 ? 0 : 1);
        }
        console.keyboard.flush();
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        for (const auto& [name, data] : files)
            EXPECT_TRUE(holds(1, "FILES/UP/", name, data) || holds(2, "FILES/GAMES/", name, data)) << name;
        if (WIFEXITED(status)) {
            EXPECT_EQ(WEXITSTATUS(status), 0);
            break;
        }
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        ++stops;
    }
    EXPECT_EQ(stops, 7) << "every step was a place to stop";
    // The finished move: both files only in the target, listed there only.
    EXPECT_EQ(readColumn(listingPath(1), "DOSNAME"), (Lines{"", ""}));
    EXPECT_EQ(readColumn(listingPath(2), "DOSNAME"), (Lines{"", "A.ZIP", "", "", "B.ZIP"}));
    EXPECT_FALSE(fs::exists("FILES/UP/A.ZIP"));
    EXPECT_FALSE(fs::exists("FILES/UP/B.ZIP"));
}

}  // namespace
