#include <gtest/gtest.h>

#include <filesystem>

#include "catalog/catalog.h"
#include "catalog/directorylock.h"
#include "catalog/workingcopyguard.h"
#include "support/installation.h"
#include "support/tables.h"
#include "support/tempdir.h"
#include "wnbbase/dbfengine.h"
#include "wnbbase/fileops.h"
#include "support/screentest.h"

namespace {

// An installation with one area of three directories on three disks.
class CatalogTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousAttempts_ = tableEngine().lockAttempts();
        tableEngine().setLockAttempts(1);
        writeDisks({{"MAIN", "C", true, false, 0}, {"NODRIVE", "", true, false, 0}, {"CD1", "D", true, true, 7}});
        writeAreas({"FILES", "GAMES", "NEWAREA"});
        writeArea("FILES", {{"Uploads", "FILES001.DBF", "\\FILES\\UP\\", "MAIN"},
                            {"No drive", "FILES002.DBF", "\\NODRIVE\\", "NODRIVE"},
                            {"Compact disc", "FILES003.DBF", "\\CD\\", "CD1"}});
        writeArea("GAMES", {{"Arcade", "GAMES001.DBF", "\\GAMES\\", "MAIN"}});
        writeArea("NEWAREA", {});
        for (const char* name : {"DIRFILES\\1\\FILES001.DBF", "DIRFILES\\2\\FILES002.DBF", "DIRFILES\\3\\FILES003.DBF",
                                 "DIRFILES\\1\\GAMES001.DBF"})
            writeTable(name, listingFields, {{"0", "", "", "", "Header"}, {"1", "A.ZIP", "1", "19950321", "An archive"}});
    }
    void TearDown() override {
        catalog.discardWorkingCopy();
        tableEngine().setLockAttempts(previousAttempts_);
    }

    TempDir home{true};
    Catalog catalog;
    int previousAttempts_ = 3;
};

std::string failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const MessageError& e) {
        return e.text();
    }
    return "no failure";
}

TEST_F(CatalogTest, SelectDirectoryMakesLockedWorkingCopy) {
    catalog.selectDirectory("FILES", 1);
    ASSERT_TRUE(catalog.isOpen());
    EXPECT_EQ(catalog.listingFolder(), "DIRFILES\\1\\");
    EXPECT_EQ(catalog.listingName(), "FILES001.$$$");
    EXPECT_EQ(catalog.listingTableName(), "FILES001.DBF");
    EXPECT_EQ(catalog.fileName(), "DIRFILES\\1\\FILES001.$$$");
    EXPECT_EQ(catalog.directoryPath(), "C:\\FILES\\UP\\");
    EXPECT_EQ(catalog.directoryDescription(), "Uploads");
    EXPECT_EQ(catalog.diskName(), "MAIN");
    EXPECT_EQ(catalog.directoryNumber(), 1);
    EXPECT_EQ(catalog.recCount(), 2);
    EXPECT_TRUE(fileExists("DIRFILES\\1\\FILES001.$$$"));

    catalog.discardWorkingCopy();
    EXPECT_FALSE(catalog.isOpen());
    EXPECT_FALSE(fileExists("DIRFILES\\1\\FILES001.$$$"));
    EXPECT_TRUE(fileExists("DIRFILES\\1\\FILES001.DBF"));
}

TEST_F(CatalogTest, DiskMembers) {
    catalog.selectDirectory("FILES", 3);
    EXPECT_EQ(catalog.driveLetter(), 'D');
    EXPECT_TRUE(catalog.isCdRom());
    EXPECT_TRUE(catalog.isOnline());
    EXPECT_EQ(catalog.diskNumber(), 7);
    EXPECT_EQ(catalog.directoryPath(), "D:\\CD\\");

    catalog.selectDirectory("FILES", 2);
    EXPECT_EQ(catalog.directoryPath(), "\\NODRIVE\\");
    EXPECT_FALSE(catalog.isCdRom());
    EXPECT_FALSE(fileExists("DIRFILES\\3\\FILES003.$$$")) << "the previous working copy is discarded";
}

TEST_F(CatalogTest, DirectoryNumberRange) {
    for (long number : {0L, -1L, 4L})
        EXPECT_EQ(failureOf([&] { catalog.selectDirectory("FILES", number); }), "Invalid directory number.")
            << number;
    catalog.selectDirectory("FILES", 3);
    EXPECT_TRUE(catalog.isOpen());
}

TEST_F(CatalogTest, DiskNames) {
    writeArea("FILES", {{"Case", "FILES001.DBF", "\\X\\", "main"}, {"Blank", "FILES002.DBF", "\\Y\\", ""}});
    EXPECT_EQ(failureOf([&] { catalog.selectDirectory("FILES", 1); }), "main not a valid disk name.");
    EXPECT_FALSE(catalog.isOpen());

    // A blank disk name finds the blank record past the last disk.
    catalog.selectDirectory("FILES", 2);
    EXPECT_TRUE(catalog.isOpen());
    EXPECT_EQ(catalog.driveLetter(), ' ');
    EXPECT_FALSE(catalog.isOnline());
    EXPECT_EQ(catalog.diskNumber(), 0);
    EXPECT_EQ(catalog.directoryPath(), "\\Y\\");
}

TEST_F(CatalogTest, MissingTablesAndFields) {
    EXPECT_EQ(failureOf([&] { catalog.selectDirectory("NOAREA", 1); }), "AREAS\\NOAREA.DBF cannot be opened.");
    std::filesystem::remove("CTL/_DNAMES.DBF");
    EXPECT_EQ(failureOf([&] { catalog.selectDirectory("FILES", 1); }), "CTL\\_DNAMES.DBF cannot be opened.");
    writeTable("AREAS\\FILES.DBF", "DIRDESC C 45; DIRFILE C 12", {{"x", "FILES001.DBF"}});
    EXPECT_EQ(failureOf([&] { catalog.selectDirectory("FILES", 1); }), "DIRPATH: Invalid Field.");
}

TEST_F(CatalogTest, ListingNamesThatGiveNoFolder) {
    for (const char* name : {"FILES", "..", "A\\B.DBF", "FILES0012.DB"}) {
        writeArea("FILES", {{"Bad", name, "\\X\\", "MAIN"}});
        std::string failure = failureOf([&] { catalog.selectDirectory("FILES", 1); });
        EXPECT_NE(failure.find(name), std::string::npos) << failure;
        EXPECT_FALSE(catalog.isOpen());
    }
}

// A table's name ends at its first blank: FILES.DBF would become the
// working copy of the listing FILES 01.DBF.
TEST_F(CatalogTest, ListingNameWithABlankIsRefused) {
    writeArea("FILES", {{"Blank", "FILES 01.DBF", "\\X\\", "MAIN"}});
    std::filesystem::copy_file("DIRFILES/1/FILES001.DBF", "DIRFILES/1/FILES 01.DBF");
    std::filesystem::copy_file("DIRFILES/1/FILES001.DBF", "DIRFILES/1/FILES.DBF");
    EXPECT_EQ(failureOf([&] { catalog.selectDirectory("FILES", 1); }), "Listing name \"FILES 01.DBF\" holds a blank.");
    EXPECT_FALSE(catalog.isOpen());
}

// The reason stands on a line of its own; nothing is left behind, and the
// directory is not held afterwards.
TEST_F(CatalogTest, MissingListingCannotBeCopied) {
    std::filesystem::remove("DIRFILES/1/FILES001.DBF");
    EXPECT_EQ(failureOf([&] { catalog.selectDirectory("FILES", 1); }),
              "Can't create temporary file for:\r\nDIRFILES\\1\\FILES001.DBF\r\nNo such file or directory");
    EXPECT_FALSE(fileExists("DIRFILES\\1\\FILES001.$$$"));
    EXPECT_FALSE(catalog.isOpen());
}

// A damaged listing is named by its own name, not by its working copy's.
TEST_F(CatalogTest, DamagedListingIsNamedByItsOwnName) {
    home.writeFile("DIRFILES/1/FILES001.DBF", "not a table");
    EXPECT_EQ(failureOf([&] { catalog.selectDirectory("FILES", 1); }),
              "DIRFILES\\1\\FILES001.DBF is damaged: the file is shorter than a table header.");
    EXPECT_FALSE(fileExists("DIRFILES\\1\\FILES001.$$$"));
}

// A save would write only the records the header counts: the listing is
// refused with one line naming it and both counts, and nothing is held.
TEST_F(CatalogTest, ListingHoldingMoreRecordsThanItsHeaderCountsIsRefused) {
    setRecordCount("DIRFILES/1/FILES001.DBF", 1);
    catalog.selectDirectory("FILES", 1);
    EXPECT_FALSE(catalog.isOpen());
    EXPECT_EQ(catalog.selection(), Catalog::Selection::listingMiscounted);
    EXPECT_EQ(catalog.refusalText(),
              "DIRFILES\\1\\FILES001.DBF counts 1 records in its header but holds 2 (vrkdbf repair sets the count)");
    EXPECT_FALSE(fileExists("DIRFILES\\1\\FILES001.$$$"));
}

// The directory lock is the lock of the working copy's file, taken before
// the listing is read: a job that holds it (a download count run holds no
// working copy) keeps the catalog out, and a catalog's keeps the job out.
TEST_F(CatalogTest, DirectoryLockKeepsJobsApart) {
    {
        DirectoryLock job;
        ASSERT_EQ(job.take("DIRFILES\\1\\", "FILES001"), LockResult::Locked);
        catalog.selectDirectory("FILES", 1);
        EXPECT_EQ(catalog.selection(), Catalog::Selection::inUse);
        job.release(true);
    }
    catalog.selectDirectory("FILES", 1);
    ASSERT_TRUE(catalog.isOpen());
    DirectoryLock job;
    EXPECT_EQ(job.take("DIRFILES\\1\\", "FILES001"), LockResult::HeldByOther);
    catalog.discardWorkingCopy();
    EXPECT_EQ(job.take("DIRFILES\\1\\", "FILES001"), LockResult::Locked);
    job.release(true);
}

// What a run that died left beside the listing goes when the directory is
// taken next: its working copy and the sort's work files. The download
// counts' new listing is theirs to clear (they tell by it what happened).
TEST_F(CatalogTest, WorkFilesOfADeadRunGoWhenTheDirectoryIsTaken) {
    for (const char* leftover : {"FILES001.$$$", "FILES001.SRT", "FILES001.$NW", "FILES001.$DL"})
        home.writeFile(std::string("DIRFILES/1/") + leftover, "left behind");
    catalog.selectDirectory("FILES", 1);
    ASSERT_TRUE(catalog.isOpen());
    EXPECT_TRUE(catalog.replacedLeftover());
    EXPECT_FALSE(fileExists("DIRFILES\\1\\FILES001.SRT"));
    EXPECT_FALSE(fileExists("DIRFILES\\1\\FILES001.$NW"));
    EXPECT_TRUE(fileExists("DIRFILES\\1\\FILES001.$DL"));
    catalog.discardWorkingCopy();
    EXPECT_FALSE(fileExists("DIRFILES\\1\\FILES001.$$$"));
}

TEST_F(CatalogTest, SecondOperatorIsKeptOff) {
    catalog.selectDirectory("FILES", 1);
    Catalog second;
    second.selectDirectory("FILES", 1);
    EXPECT_FALSE(second.isOpen());
    // The first operator's working copy is untouched.
    EXPECT_TRUE(fileExists("DIRFILES\\1\\FILES001.$$$"));
    EXPECT_EQ(catalog.recCount(), 2);
    second.discardWorkingCopy();
    EXPECT_TRUE(fileExists("DIRFILES\\1\\FILES001.$$$"));
}

TEST_F(CatalogTest, LeftoverWorkingCopyIsReplaced) {
    writeTable("DIRFILES\\1\\FILES001.$$$", listingFields, {{"0", "", "", "", "stale"}});
    catalog.selectDirectory("FILES", 1);
    ASSERT_TRUE(catalog.isOpen());
    EXPECT_EQ(catalog.recCount(), 2);
}

// Whatever a leftover holds (a crash or a full disk leaves any of these),
// and whatever its permission bits, only its lock counts.
TEST_F(CatalogTest, LeftoverWorkingCopyIsReplacedWhateverItHolds) {
    const std::string table = home.readFile("DIRFILES/1/FILES001.DBF");
    const struct {
        const char* what;
        std::string contents;
        bool readOnly;
    } leftovers[] = {
        {"an empty file", "", false},
        {"a table cut short", table.substr(0, table.size() / 2), false},
        {"a header only", table.substr(0, 40), false},
        {"a read-only copy", table, true},
    };
    for (const auto& leftover : leftovers) {
        SCOPED_TRACE(leftover.what);
        home.writeFile("DIRFILES/1/FILES001.$$$", leftover.contents);
        if (leftover.readOnly) std::filesystem::permissions(home / "DIRFILES/1/FILES001.$$$", std::filesystem::perms::owner_read);
        catalog.selectDirectory("FILES", 1);
        ASSERT_TRUE(catalog.isOpen());
        EXPECT_EQ(catalog.selection(), Catalog::Selection::open);
        EXPECT_TRUE(catalog.replacedLeftover());
        EXPECT_EQ(catalog.recCount(), 2);
        catalog.discardWorkingCopy();
        EXPECT_FALSE(fileExists("DIRFILES\\1\\FILES001.$$$"));
    }
    catalog.selectDirectory("FILES", 1);
    EXPECT_FALSE(catalog.replacedLeftover()) << "nothing was left behind this time";
}

// The working copy is the program's own file: its owner may always write
// it, whatever the listing's bits, and the listing's other bits stay.
TEST_F(CatalogTest, WorkingCopyIsTheProgramsOwnWritableFile) {
    namespace fs = std::filesystem;
    fs::permissions(home / "DIRFILES/1/FILES001.DBF", fs::perms::group_read | fs::perms::group_write |
                                                          fs::perms::others_read | fs::perms::owner_read |
                                                          fs::perms::owner_exec);
    catalog.selectDirectory("FILES", 1);
    ASSERT_TRUE(catalog.isOpen());
    EXPECT_EQ(fs::status(home / "DIRFILES/1/FILES001.$$$").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec | fs::perms::group_read |
                  fs::perms::group_write | fs::perms::others_read);
}

// A read-only listing could never take any work: no working copy is made,
// and the catalog says why.
TEST_F(CatalogTest, ReadOnlyListingIsRefusedUpFront) {
    std::filesystem::permissions(home / "DIRFILES/2/FILES002.DBF", std::filesystem::perms::owner_read |
                                                                      std::filesystem::perms::group_read);
    catalog.selectDirectory("FILES", 2);
    EXPECT_FALSE(catalog.isOpen());
    EXPECT_EQ(catalog.selection(), Catalog::Selection::listingReadOnly);
    EXPECT_EQ(catalog.readOnlyText(), "DIRFILES\\2\\FILES002.DBF is read-only");
    EXPECT_FALSE(fileExists("DIRFILES\\2\\FILES002.$$$"));

    Catalog second;
    catalog.selectDirectory("FILES", 1);
    second.selectDirectory("FILES", 1);
    EXPECT_EQ(second.selection(), Catalog::Selection::inUse);
}

TEST_F(CatalogTest, WorkingCopyGuardThrowsAnUncommittedCopyAway) {
    try {
        catalog.selectDirectory("FILES", 1);
        WorkingCopyGuard workingCopy(catalog);
        throw MessageError("a failure passing through");
    } catch (const MessageError&) {
    }
    EXPECT_FALSE(catalog.isOpen());
    EXPECT_FALSE(fileExists("DIRFILES\\1\\FILES001.$$$"));

    // A copy already closed (committed, or kept for recovery) is left alone,
    // and so is another operator's.
    catalog.selectDirectory("FILES", 1);
    {
        WorkingCopyGuard workingCopy(catalog);
        catalog.close();
    }
    EXPECT_TRUE(fileExists("DIRFILES\\1\\FILES001.$$$"));
    catalog.selectDirectory("FILES", 1);
    Catalog second;
    second.selectDirectory("FILES", 1);
    { WorkingCopyGuard workingCopy(second); }
    EXPECT_TRUE(catalog.isOpen());
    EXPECT_TRUE(fileExists("DIRFILES\\1\\FILES001.$$$"));
}

TEST_F(CatalogTest, DirectoryCount) {
    EXPECT_EQ(catalog.directoryCount("FILES"), 3);
    EXPECT_EQ(catalog.directoryCount("GAMES"), 1);
}

TEST_F(CatalogTest, PickAreaAndDirectory) {
    MemoryConsole console;
    console.keyboard.push({Key::down, Key::enter});
    EXPECT_FALSE(catalog.pickArea());
    EXPECT_EQ(catalog.areaName(), "GAMES");
    EXPECT_EQ(catalog.areaPosition(), 2);

    console.keyboard.push({Key::esc});
    EXPECT_TRUE(catalog.pickArea());
    EXPECT_EQ(catalog.areaPosition(), 0);

    catalog.setAreaName("FILES");
    console.keyboard.push({Key::end, Key::enter});
    EXPECT_FALSE(catalog.pickDirectory());
    EXPECT_EQ(catalog.directoryNumber(), 3);
    EXPECT_TRUE(catalog.isOpen());
    catalog.discardWorkingCopy();

    // The next list starts on the directory just used; Esc resets it.
    console.keyboard.push({Key::esc});
    EXPECT_TRUE(catalog.pickDirectory());
    EXPECT_EQ(catalog.directoryNumber(), 0);
}

TEST_F(CatalogTest, DirectoryListIsRedOnCyanAndEscRestoresTheScreen) {
    CapturingConsole console;
    theScreen->drawDesktop("Vireka");
    ScreenImage before;
    saveScreen(before);
    catalog.setAreaName("FILES");
    console.keyboard.push(Key::esc);
    catalog.pickDirectory();

    ASSERT_EQ(console.keyboard.seen.size(), 1u);
    const MemoryScreen& shown = console.keyboard.seen[0];
    EXPECT_EQ(shown.render(15, 4, 38, 4)[0], "╔═╡ File Directories ╞══");
    EXPECT_EQ(shown.render(15, 5, 24, 5)[0], "║Uploads  ");
    EXPECT_EQ(shown.attrAt(16, 6), makeAttr(red, cyan));
    EXPECT_EQ(shown.attrAt(16, 5), makeAttr(yellow, lightGrey)) << "the highlight";

    ScreenImage after;
    saveScreen(after);
    EXPECT_EQ(before.cells, after.cells);
}

TEST_F(CatalogTest, AreaWithoutDirectoriesIsToldAndLeft) {
    CapturingConsole console;
    theScreen->drawDesktop("Vireka");
    ScreenImage before;
    saveScreen(before);
    // A directory chosen in another area before.
    catalog.setAreaName("FILES");
    console.keyboard.push({Key::down, Key::enter});
    ASSERT_FALSE(catalog.pickDirectory());
    catalog.discardWorkingCopy();

    catalog.setAreaName("NEWAREA");
    console.keyboard.push('x');
    EXPECT_TRUE(catalog.pickDirectory()) << "left without a choice";
    EXPECT_EQ(catalog.directoryNumber(), 0) << "nothing chosen, nothing to report as in use";
    EXPECT_FALSE(catalog.isOpen());

    const MemoryScreen& shown = console.keyboard.seen.back();
    EXPECT_EQ(shown.picture(19, 6, 60, 9),
              "╔═╡ File Directories ╞═══════════════════╗\n"
              "║                                        ║\n"
              "║ Area NEWAREA has no directories.       ║\n"
              "║ Press any key...                       ║\n");
    EXPECT_EQ(shown.attrAt(21, 8), makeAttr(yellow, blue)) << "an ordinary box: no failure";

    ScreenImage after;
    saveScreen(after);
    EXPECT_EQ(before.cells, after.cells) << "the box is gone again";
}

}  // namespace

// Why a directory's folder cannot be read, in words an operator can act on,
// for each way the disk table and dosdevices/ can leave it unreachable.
TEST(UnreadableFolderText, NamesTheDiskTheDriveAndTheMissingEntry) {
    struct Case {
        const char* name;
        bool online;
        const char* letter;
        const char* drive;   // dosdevices entry: "" none, "link" to a missing folder, "folder"
        std::string expected;   // "%" stands for the installation folder
    };
    const Case cases[] = {
        {"offline", false, "D", "folder", "disk CD1 is offline"},
        {"no entry", true, "D", "", "drive D: has no dosdevices entry (%/dosdevices/d: is missing)"},
        {"not mounted", true, "D", "link", "drive D: leads to /nonexistent/cd, which is missing (%/dosdevices/d:)"},
        {"offline, no entry", false, "D", "",
         "disk CD1 is offline; drive D: has no dosdevices entry (%/dosdevices/d: is missing)"},
        {"mapped, folder missing", true, "D", "folder", "No such file or directory"},
        {"no drive letter", true, "", "", "No such file or directory"},
    };
    for (const Case& c : cases) {
        TempDir home(true);
        writeDisks({{"CD1", c.letter, c.online, true, 1}});
        writeAreas({"FILES"});
        writeArea("FILES", {{"Disc", "FILES001.DBF", "\\CD\\", "CD1"}});
        writeTable("DIRFILES\\1\\FILES001.DBF", listingFields, {});
        std::filesystem::create_directories("dosdevices");
        if (std::string(c.drive) == "folder") std::filesystem::create_directory("dosdevices/d:");
        if (std::string(c.drive) == "link") std::filesystem::create_directory_symlink("/nonexistent/cd", "dosdevices/d:");

        Catalog catalog;
        catalog.selectDirectory("FILES", 1);
        std::string expected = c.expected;
        if (auto at = expected.find('%'); at != std::string::npos)
            expected.replace(at, 1, std::filesystem::current_path().string());
        EXPECT_EQ(catalog.unreadableFolderText(ENOENT), expected) << c.name;
        catalog.discardWorkingCopy();
    }
}
