/*
 * Tests program startup. parseCommandLine is driven against a fake set of batch operations that
 * records each step in order, and isBatchRun is checked alongside it. Also tested: how
 * readProgramOptions takes the long options out of the command line, the usage text, and how
 * changeToProgramDirectory follows the program path through a mapped drive. Last,
 * runInteractiveLoop runs on a catalog with two areas; a capturing console supplies the keys and
 * keeps each screen shown at a key read.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <stdexcept>

#include "catalog/catalog.h"
#include "program/startup.h"
#include "support/installation.h"
#include "support/screentest.h"
#include "support/tables.h"
#include "support/tempdir.h"
#include "wnbbase/dbfengine.h"
#include "wnbbase/fileops.h"

namespace fs = std::filesystem;

namespace {

using Steps = std::vector<std::string>;

// Notes every operation the command line starts, in order.
class RecordingOperations : public BatchOperations {
public:
    // Unknown areas throw, as an area table that cannot be opened would, so the caller's failure
    // path can be tested.
    long directoryCount(const std::string& areaName) override {
        steps.push_back("count " + areaName);
        auto known = counts.find(areaName);
        if (known == counts.end()) throw MessageError("AREAS\\" + areaName + " cannot be opened.");
        return known->second;
    }
    DirectoryOutcome sortDirectory(const std::string& areaName, long number, const std::string& argument) override {
        return note("sort " + areaName + " " + std::to_string(number) + " " + argument);
    }
    DirectoryOutcome cleanDirectory(const std::string& areaName, long number) override {
        return note("clean " + areaName + " " + std::to_string(number));
    }
    DirectoryOutcome importFiles(const std::string& areaName, long number) override {
        return note("import " + areaName + " " + std::to_string(number));
    }
    DirectoryOutcome updateDownloadCounts() override { return note("downloads"); }

    // FILES has two directories and GAMES three, so "every directory" means 1 to 2 or 1 to 3.
    std::map<std::string, long> counts{{"FILES", 2}, {"GAMES", 3}};
    std::string failingStep;   // reported as not done
    std::string throwingStep;  // raises a failure
    Steps steps;

private:
    // The step is recorded before it fails or throws, so a failing step still shows in the order.
    DirectoryOutcome note(const std::string& step) {
        steps.push_back(step);
        if (step == throwingStep) throw MessageError("Invalid directory number.");
        return {step == failingStep ? DirectoryResult::failed : DirectoryResult::done};
    }
};

struct ParseCase {
    std::string name;
    Steps arguments;
    Steps steps;
    std::string areaName;
    long directoryNumber = 0;
    bool batch = false;
};

// Lets gtest print a failing case by its name rather than as raw bytes.
void PrintTo(const ParseCase& parseCase, std::ostream* out) { *out << parseCase.name; }

class ParseCommandLineTest : public ::testing::TestWithParam<ParseCase> {};

// isBatchRun must reach the same batch verdict from the arguments alone, without any operations.
TEST_P(ParseCommandLineTest, RunsTheOperationsInOrder) {
    const ParseCase& expected = GetParam();
    RecordingOperations operations;
    CommandLine line = parseCommandLine(expected.arguments, operations);
    EXPECT_EQ(operations.steps, expected.steps);
    EXPECT_EQ(line.areaName, expected.areaName);
    EXPECT_EQ(line.directoryNumber, expected.directoryNumber);
    EXPECT_EQ(line.batch, expected.batch);
    EXPECT_FALSE(line.batchFailed);
    EXPECT_EQ(isBatchRun(expected.arguments), expected.batch);
}

// The order of options matters. /D:3 before /A still applies, but /S before any /A is dropped.
// Each /C or /S without a directory counts the area again, so count FILES appears twice. /D:-1
// stays -1 and means every directory. "  +12abc" reads as 12. "/A:" and "/D:" alone are ignored.
// /rx counts as /R, while /ASORT, which lacks the colon, is ignored.
INSTANTIATE_TEST_SUITE_P(
    Options, ParseCommandLineTest,
    ::testing::Values(
        ParseCase{"NoOptions", {}, {}, "", 0, false},
        ParseCase{"AreaAndDirectoryAlone", {"/A:FILES", "/D:3"}, {}, "FILES", 3, false},
        ParseCase{"DirectoryBeforeArea", {"/D:3", "/A:FILES", "/S"}, {"sort FILES 3 /S"}, "FILES", 3, true},
        ParseCase{"SortBeforeAreaIsIgnored", {"/S", "/A:FILES"}, {}, "FILES", 0, false},
        ParseCase{"CleanThenSortEveryDirectory",
                  {"/A:FILES", "/C", "/S"},
                  {"count FILES", "clean FILES 1", "clean FILES 2", "count FILES", "sort FILES 1 /S", "sort FILES 2 /S"},
                  "FILES", 0, true},
        ParseCase{"LowerCaseIsUpperCased", {"/a:files", "/d:1", "/snew"}, {"sort FILES 1 /SNEW"}, "FILES", 1, true},
        ParseCase{"WholeArgumentGoesToTheSort", {"/A:GAMES", "/D:2", "/s:old", "/SX"},
                  {"sort GAMES 2 /S:OLD", "sort GAMES 2 /SX"}, "GAMES", 2, true},
        ParseCase{"ZeroMeansEveryDirectory", {"/A:FILES", "/D:0", "/C"},
                  {"count FILES", "clean FILES 1", "clean FILES 2"}, "FILES", 0, true},
        ParseCase{"NotANumberIsZero", {"/A:FILES", "/D:X", "/I"},
                  {"count FILES", "import FILES 1", "import FILES 2"}, "FILES", 0, true},
        ParseCase{"NegativeMeansEveryDirectory", {"/A:FILES", "/D:-1", "/S"},
                  {"count FILES", "sort FILES 1 /S", "sort FILES 2 /S"}, "FILES", -1, true},
        ParseCase{"BlanksSignAndTrailingText", {"/D:  +12abc"}, {}, "", 12, false},
        ParseCase{"ThreeCharactersAreIgnored", {"/A:FILES", "/D:2", "/A:", "/D:"}, {}, "FILES", 2, false},
        ParseCase{"AreaCanChange", {"/A:FILES", "/D:1", "/C", "/A:GAMES", "/C"},
                  {"clean FILES 1", "clean GAMES 1"}, "GAMES", 1, true},
        ParseCase{"DownloadsNeedNoArea", {"/R"}, {"downloads"}, "", 0, true},
        ParseCase{"BatchOptionsWithoutAreaAreIgnored", {"/C", "/I", "/S", "/rx"}, {"downloads"}, "", 0, true},
        ParseCase{"UnknownArgumentsAreIgnored", {"/X", "FILES", "-C", "/ASORT"}, {}, "", 0, false}),
    [](const auto& info) { return info.param.name; });

// A directory reported as not done marks the run failed, but directory 2 and the /R step still
// run.
TEST(ParseCommandLine, ANotDoneDirectoryFailsTheRunAndTheOthersGoOn) {
    RecordingOperations operations;
    operations.failingStep = "clean FILES 1";
    CommandLine line = parseCommandLine({"/A:FILES", "/C", "/R"}, operations);
    EXPECT_EQ(operations.steps, (Steps{"count FILES", "clean FILES 1", "clean FILES 2", "downloads"}));
    EXPECT_TRUE(line.batch);
    EXPECT_TRUE(line.batchFailed);
}

TEST(ParseCommandLine, DownloadCountsThatKeptRecordsFailTheRun) {
    RecordingOperations operations;
    operations.failingStep = "downloads";
    CommandLine line = parseCommandLine({"/R", "/A:FILES", "/D:1", "/C"}, operations);
    EXPECT_EQ(operations.steps, (Steps{"downloads", "clean FILES 1"}));
    EXPECT_TRUE(line.batchFailed);
}

// A thrown failure stops the run at once: GAMES 3 and the downloads step never start.
TEST(ParseCommandLine, AFailureEndsTheWholeRun) {
    RecordingOperations operations;
    operations.throwingStep = "sort GAMES 2 /S";
    EXPECT_THROW(parseCommandLine({"/A:GAMES", "/S", "/R"}, operations), MessageError);
    EXPECT_EQ(operations.steps, (Steps{"count GAMES", "sort GAMES 1 /S", "sort GAMES 2 /S"}));

    // An area without an area table fails before any directory.
    RecordingOperations unknownArea;
    // The area count throws before any clean is attempted.
    EXPECT_THROW(parseCommandLine({"/A:NOSUCH", "/C"}, unknownArea), MessageError);
    EXPECT_EQ(unknownArea.steps, (Steps{"count NOSUCH"}));
}

TEST(IsBatchRun, TouchesNoTable) {
    // Run in an empty folder, which must still be empty afterwards, showing that isBatchRun opens
    // and creates no table.
    TempDir empty(true);
    EXPECT_TRUE(isBatchRun({"/A:NOSUCH", "/C"}));
    EXPECT_TRUE(isBatchRun({"/A:FILES", "/D:4", "/SNEW"}));
    EXPECT_FALSE(isBatchRun({"/S", "/A:FILES", "/D:4"}));
    EXPECT_TRUE(fs::is_empty(empty.path()));
}

// ---- the long options ----

TEST(ReadProgramOptions, LongOptionsAreTakenOutOfTheCommandLine) {
    // The value after --home is taken out with the option; otherwise /srv/bbs would remain among
    // the arguments.
    ProgramOptions options = readProgramOptions({"/A:FILES", "--home", "/srv/bbs", "/C", "--version"});
    EXPECT_EQ(options.home, "/srv/bbs");
    EXPECT_TRUE(options.version);
    EXPECT_FALSE(options.help);
    // The folder is not left behind, where /srv/bbs would read as /S.
    EXPECT_EQ(options.arguments, (Steps{"/A:FILES", "/C"}));

    EXPECT_EQ(readProgramOptions({"--home=/bbs", "--help"}).home, "/bbs");
    // --report takes the next argument as its value even when that argument looks like an option.
    EXPECT_EQ(readProgramOptions({"--report", "/A:FILES", "/C"}).report, "/A:FILES") << "the next argument, whatever it is";
    EXPECT_EQ(readProgramOptions({"--report=r.json", "/R"}).report, "r.json");
    EXPECT_TRUE(readProgramOptions({"/R", "--dry-run"}).dryRun);
    EXPECT_FALSE(readProgramOptions({"/R"}).dryRun);
    EXPECT_TRUE(readProgramOptions({"--help"}).help);
    EXPECT_FALSE(readProgramOptions({"/S"}).home.has_value());
}

TEST(ReadProgramOptions, MistakesAreRefused) {
    // Refused cases: a missing value, an empty value, a misspelled option, --report as the last
    // argument, and an empty value after "=".
    for (const Steps& arguments : {Steps{"--home"}, Steps{"--home", ""}, Steps{"--home="}, Steps{"--hmoe", "/srv/bbs"},
                                   Steps{"/A:FILES", "/C", "--report"}, Steps{"--report="}})
        EXPECT_THROW(readProgramOptions(arguments), MessageError) << arguments.front();
    try {
        readProgramOptions({"--home="});
    } catch (const MessageError& e) {
        EXPECT_EQ(e.text(), "--home needs the installation folder.");
    }
}

// A program found through PATH does not know its folder.
TEST(UsageText, SaysWhereTheInstallationFolderIsWithoutHome) {
    const std::string usage = usageText();
    for (const char* told : {"Without --home the installation folder is the one named by the environment\n"
                             "variable VIREKA_HOME, else the program's own folder",
                             "a vireka found through PATH", "needs --home or VIREKA_HOME"})
        EXPECT_NE(usage.find(told), std::string::npos) << usage;
}

TEST(UsageText, NamesEveryOption) {
    std::string usage = usageText();
    for (const char* option : {"/A:", "/D:", "/S ", "/SNEW", "/SOLD", "/C ", "/I ", "/R ", "--home DIR", "--report FILE", "--dry-run", "--help", "--version"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

// ---- the program's folder ----

class ProgramDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(home / "bbs" / "bin");
        fs::create_directories(home / "drive" / "BBS");
        mapDrive('c', "drive");
    }
    // The current folder relative to the installation.
    std::string where() const { return fs::relative(fs::current_path(), home.path()).generic_string(); }

    TempDir home{true};
};

TEST_F(ProgramDirectoryTest, FolderOfTheProgramPathBecomesCurrent) {
    struct Case {
        std::string programPath;
        std::string folder;
    };
    const Case cases[] = {
        {"vireka", "."},                       // found through PATH: stays
        {"bbs/vireka", "bbs"},
        {"bbs/bin/vireka", "bbs/bin"},
        {"bbs\\bin\\VIREKA.EXE", "bbs/bin"},   // either separator
        {"nosuch/vireka", "."},                // a failing change is ignored
        {"C:\\BBS\\VIREKA.EXE", "drive/BBS"},  // through dosdevices/c:
        {"C:\\VIREKA.EXE", "drive"},           // the drive's root
        {"c:vireka", "drive"},
        {"D:VIREKA.EXE", "."},                 // unmapped drive, no folder
    };
    for (const Case& c : cases) {
        // Each case returns to the home folder first, because a relative program path is resolved
        // from the current folder.
        ASSERT_EQ(chdir(home.path().c_str()), 0);
        changeToProgramDirectory(c.programPath);
        EXPECT_EQ(where(), c.folder) << c.programPath;
    }
    ASSERT_EQ(chdir(home.path().c_str()), 0);
    // An absolute path to bbs/vireka makes bbs current.
    changeToProgramDirectory((home / "bbs" / "vireka").string());
    EXPECT_EQ(where(), "bbs");
    // A relative path starts where the program was started, and may climb.
    changeToProgramDirectory("../vireka");
    EXPECT_EQ(where(), ".");
    ASSERT_EQ(chdir(home.path().c_str()), 0);
}

TEST_F(ProgramDirectoryTest, UnmappedDriveIsDropped) {
    // E: is unmapped, so the drive prefix is dropped and the remaining "/vireka" leaves the root
    // as the current folder.
    changeToProgramDirectory("E:/vireka");
    EXPECT_EQ(fs::current_path(), fs::path("/"));
    // Returns to the temporary home so later tests do not run from the root.
    ASSERT_EQ(chdir(home.path().c_str()), 0);
}

// ---- the interactive loop ----

// Two areas; FILES has two directories, GAMES one.
class InteractiveLoopTest : public ::testing::Test {
protected:
    // Same single lock attempt as the sort tests, restored in TearDown.
    void SetUp() override {
        previousAttempts_ = tableEngine().lockAttempts();
        tableEngine().setLockAttempts(1);
        writeDisks({{"MAIN", "C", true, false, 0}});
        writeAreas({"FILES", "GAMES"});
        writeArea("FILES", {{"Uploads", "FILES001.DBF", "\\UP\\", "MAIN"}, {"Documents", "FILES002.DBF", "\\DOC\\", "MAIN"}});
        writeArea("GAMES", {{"Arcade", "GAMES001.DBF", "\\ARCADE\\", "MAIN"}});
        for (const char* name : {"DIRFILES\\1\\FILES001.DBF", "DIRFILES\\2\\FILES002.DBF", "DIRFILES\\1\\GAMES001.DBF"})
            writeTable(name, listingFields, {{"1", "A.ZIP", "1", "19950321", "An archive"}});
    }
    void TearDown() override {
        catalog.discardWorkingCopy();
        tableEngine().setLockAttempts(previousAttempts_);
    }

    // Runs the loop; each editing run notes its directory and whether the
    // working copy was open, and throws the copy away as the editor does.
    void run(const CommandLine& line) {
        // Stands in for the editor. It records which directory is open and whether the catalog was
        // open, then discards the working copy so the next choice can select again.
        runInteractiveLoop(catalog, line, [this](Catalog& chosen) {
            edits.push_back(chosen.areaName() + " " + std::to_string(chosen.directoryNumber()) +
                            (chosen.isOpen() ? "" : " closed"));
            chosen.discardWorkingCopy();
        });
    }
    // What the screen showed at each key read: A the area list, D the
    // directory list, E the error box.
    std::string listsSeen() const {
        std::string seen;
        for (const MemoryScreen& screen : console.keyboard.seen) {
            std::string picture = screen.picture();
            if (picture.find("ERROR") != std::string::npos)
                seen += 'E';
            else if (picture.find("File Directories") != std::string::npos)
                seen += 'D';
            else if (picture.find("AREAS") != std::string::npos)
                seen += 'A';
            else
                seen += '?';
        }
        return seen;
    }

    TempDir home{true};
    CapturingConsole console;
    Catalog catalog;
    Steps edits;
    int previousAttempts_ = 3;
};

// One letter per key read: A takes Enter; D takes Down and Enter; after the edit, D takes Esc; A
// takes Down and Enter; D takes Enter; after the edit, D takes Esc; A takes the final Esc. That
// gives ADDDAADDA.
TEST_F(InteractiveLoopTest, AreaListDirectoryListAndEditorInTurn) {
    // FILES, its second directory, back in the list: Esc to the areas;
    // GAMES, its directory, Esc, Esc.
    console.keyboard.push({Key::enter, Key::down, Key::enter, Key::esc, Key::down, Key::enter, Key::enter, Key::esc,
                           Key::esc});
    run({});
    EXPECT_EQ(edits, (Steps{"FILES 2", "GAMES 1"}));
    EXPECT_EQ(listsSeen(), "ADDDAADDA");
    EXPECT_EQ(console.keyboard.pending(), 0u);
    // After the loop, row 24 shows the program's status line.
    EXPECT_EQ(console.screen.rowText(24).substr(0, 8), " Vireka ");
    EXPECT_FALSE(fileExists("DIRFILES\\2\\FILES002.$$$"));
}

TEST_F(InteractiveLoopTest, AreaFromTheCommandLineSkipsTheAreaList) {
    console.keyboard.push({Key::enter, Key::esc});
    // The area is given, so the first key read is already in FILES' directory list.
    run({.areaName = "FILES"});
    EXPECT_EQ(edits, (Steps{"FILES 1"}));
    EXPECT_EQ(listsSeen(), "DD");
}

TEST_F(InteractiveLoopTest, AreaAndDirectoryMakeOneEditingRun) {
    // With both area and directory given, the editor runs once and no key is read.
    run({.areaName = "FILES", .directoryNumber = 2});
    EXPECT_EQ(edits, (Steps{"FILES 2"}));
    EXPECT_EQ(listsSeen(), "");

    // Without an area the number is not used.
    console.keyboard.push({Key::esc});
    run({.areaName = "", .directoryNumber = 2});
    EXPECT_EQ(listsSeen(), "A");
    EXPECT_EQ(edits.size(), 1u);
}

TEST_F(InteractiveLoopTest, DirectoryOutOfRangeEndsTheLoop) {
    // GAMES has only one directory, so number 2 throws before any edit.
    EXPECT_THROW(run({.areaName = "GAMES", .directoryNumber = 2}), MessageError);
    EXPECT_TRUE(edits.empty());
}

TEST_F(InteractiveLoopTest, DirectoryHeldByAnotherOperatorIsToldAndNotEdited) {
    // A locked copy under the working-copy name makes directory 2 look held. Enter dismisses the
    // error box, and the loop ends without an edit.
    ASSERT_EQ(copyFile("DIRFILES\\2\\FILES002.DBF", "DIRFILES\\2\\FILES002.$$$"), 0);
    DataBase other("DIRFILES\\2\\FILES002.$$$");
    other.open();
    ASSERT_EQ(other.lock(), LockResult::Locked);

    console.keyboard.push(Key::enter);
    run({.areaName = "FILES", .directoryNumber = 2});
    EXPECT_TRUE(edits.empty());
    EXPECT_EQ(listsSeen(), "E");
    EXPECT_NE(console.keyboard.seen.at(0).picture().find("Directory 2 of FILES is being edited by"),
              std::string::npos)
        << console.keyboard.seen.at(0).picture();

    // Chosen from the list (which starts on it): the error box, then back
    // to the directory list for another choice.
    console.keyboard.seen.clear();
    // First Enter picks directory 2, second Enter closes the error box, and Esc leaves the
    // directory list.
    console.keyboard.push({Key::enter, Key::enter, Key::esc});
    run({.areaName = "FILES"});
    EXPECT_TRUE(edits.empty());
    EXPECT_EQ(listsSeen(), "DED");
    other.close();
    EXPECT_TRUE(fileExists("DIRFILES\\2\\FILES002.$$$"));  // the other operator's copy stays
}

// A read-only listing could take no change: the operator is told why the
// directory does not open, and no working copy is made.
TEST_F(InteractiveLoopTest, ReadOnlyListingIsToldAndNotEdited) {
    // With only owner_read left on the listing, opening directory 2 must show the reason and must
    // make no working copy.
    fs::permissions("DIRFILES/2/FILES002.DBF", fs::perms::owner_read);
    console.keyboard.push(Key::enter);
    run({.areaName = "FILES", .directoryNumber = 2});
    EXPECT_TRUE(edits.empty());
    EXPECT_EQ(listsSeen(), "E");
    const std::string shown = console.keyboard.seen.at(0).picture();
    EXPECT_NE(shown.find("DIRFILES\\2\\FILES002.DBF is read-only: i"), std::string::npos) << shown;
    EXPECT_FALSE(fileExists("DIRFILES\\2\\FILES002.$$$"));
}

}  // namespace
