#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/tempdir.h"
#include "wnbbase/dospath.h"
#include "wnbbase/errors.h"
#include "wnbbase/filefinder.h"
#include "wnbbase/folderstamp.h"
#include "wnbbase/fileops.h"

namespace fs = std::filesystem;

namespace {

// An installation folder (made current) with drive D: as a link to a folder
// outside dosdevices/, drive C: as a plain folder and no drive E:.
class DosPathTest : public ::testing::Test {
protected:
    DosPathTest() {
        dir.writeFile("dirfiles/1/files001.dbf", "x");
        dir.writeFile("drive_d/FILES/Util/readme.txt", "x");
        dir.writeFile("dosdevices/c:/temp/work.txt", "x");
        dir.writeFile("multi/abc", "x");
        dir.writeFile("multi/aBc", "x");
        dir.writeFile("multi/ABC", "x");
        fs::create_directory_symlink("../drive_d", dir / "dosdevices/d:");
    }

    TempDir dir{true};
};

struct Resolution {
    const char* dos;
    const char* host;
};

TEST_F(DosPathTest, ResolvesDrivesSeparatorsCaseAndDots) {
    const Resolution cases[] = {
        // case-blind match of each existing component
        {"DIRFILES\\1\\FILES001.DBF", "dirfiles/1/files001.dbf"},
        {"DirFiles//1\\\\.\\Files001.dbf", "dirfiles/1/files001.dbf"},
        // components that do not exist keep their case, and so does all below
        {"DIRFILES\\1\\FILES001.$$$", "dirfiles/1/FILES001.$$$"},
        {"DIRFILES\\NEW\\Sub\\X.TXT", "dirfiles/NEW/Sub/X.TXT"},
        // drives: a link and a plain folder; D:FOO is D:\FOO; trailing '\' kept
        {"D:\\FILES\\UTIL\\README.TXT", "dosdevices/d:/FILES/Util/readme.txt"},
        {"d:\\files\\util\\", "dosdevices/d:/FILES/Util/"},
        {"D:FILES", "dosdevices/d:/FILES"},
        {"C:\\TEMP\\", "dosdevices/c:/temp/"},
        {"C:", "dosdevices/c:"},
        {"E:\\ANY\\FILE", "dosdevices/e:/ANY/FILE"},
        // several names equal but for case: the exact one, else the lowest
        {"MULTI\\abc", "multi/abc"},
        {"MULTI\\aBc", "multi/aBc"},
        {"MULTI\\Abc", "multi/ABC"},
        // ".." stops at the drive root and at the installation folder
        {"D:\\..\\..\\FILES", "dosdevices/d:/FILES"},
        {"..\\..\\DIRFILES\\1", "dirfiles/1"},
        {"DIRFILES\\..\\..\\X", "X"},
        {"DIRFILES\\..", "."},
        {"..\\", "./"},
        // a leading separator starts at the host root
        {"\\", "/"},
        {"\\..\\..", "/"},
        {"\\dev\\NULL", "/dev/null"},
        // the NUL device, last component only
        {"NUL", "/dev/null"},
        {"D:\\FILES\\nul", "/dev/null"},
        {"NUL\\X", "NUL/X"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(hostPath(c.dos), c.host) << c.dos;
}

TEST_F(DosPathTest, UnmappedDriveIsUnreachable) {
    EXPECT_TRUE(fileExists("D:\\FILES\\UTIL\\README.TXT"));
    EXPECT_TRUE(fileExists("C:\\TEMP\\WORK.TXT"));
    EXPECT_FALSE(fileExists("E:\\"));
    EXPECT_FALSE(fileExists("E:\\ANY\\FILE"));
    EXPECT_NE(makeFolder("E:\\NEW"), 0);
    EXPECT_FALSE(fs::exists(dir / "dosdevices/e:"));
}

TEST_F(DosPathTest, PathWithNulCharacterIsRefused) {
    using namespace std::string_literals;
    EXPECT_THROW(hostPath("DIRFILES\0\\..\\X"s), MessageError);
    EXPECT_FALSE(fileExists("DIRFILES\\1\\files001.dbf\0.txt"s));
}

TEST_F(DosPathTest, FolderChangesAfterALookupAreSeen) {
    // The first look-up lists the folder; a file made right after it (within
    // the same clock tick, most likely) must still be found.
    EXPECT_EQ(hostPath("DIRFILES\\1\\LATE.DBF"), "dirfiles/1/LATE.DBF");
    dir.writeFile("dirfiles/1/late.dbf", "x");
    EXPECT_EQ(hostPath("DIRFILES\\1\\LATE.DBF"), "dirfiles/1/late.dbf");

    fs::rename(dir / "dirfiles/1/files001.dbf", dir / "dirfiles/1/files002.dbf");
    EXPECT_EQ(hostPath("DIRFILES\\1\\FILES001.DBF"), "dirfiles/1/FILES001.DBF");
    EXPECT_EQ(hostPath("DIRFILES\\1\\FILES002.DBF"), "dirfiles/1/files002.dbf");

    // A folder replaced by another of the same name.
    fs::rename(dir / "dirfiles/1", dir / "dirfiles/old");
    dir.writeFile("dirfiles/1/Other.dbf", "x");
    EXPECT_EQ(hostPath("DIRFILES\\1\\FILES002.DBF"), "dirfiles/1/FILES002.DBF");
    EXPECT_EQ(hostPath("DIRFILES\\1\\OTHER.DBF"), "dirfiles/1/Other.dbf");
}

// Wait until the coarse clock has moved on, so that a folder listing read
// from now on counts as older than every change made so far (a listing read
// in the same clock tick as a change is never used again).
void letTheClockTick() { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }

// The folder part of a path is resolved once and then used again; a change
// to any folder it went through must not leave a look-up at the old place.
TEST_F(DosPathTest, ResolvedFoldersAreDroppedWhenTheyChange) {
    // A folder matched exactly, then renamed away; another takes its name in
    // other letters.
    dir.writeFile("Area/x.txt", "x");
    EXPECT_EQ(hostPath("Area\\X.TXT"), "Area/x.txt");
    fs::rename(dir / "Area", dir / "gone");
    dir.writeFile("AREA/x.txt", "x");
    EXPECT_EQ(hostPath("Area\\X.TXT"), "AREA/x.txt");
    EXPECT_EQ(hostPath("Area\\NEW.TXT"), "AREA/NEW.TXT");

    // A folder matched ignoring case, then given a twin with the exact name:
    // both for a name there and for a name missing.
    dir.writeFile("stuff/a.txt", "x");
    letTheClockTick();
    EXPECT_EQ(hostPath("STUFF\\a.txt"), "stuff/a.txt");
    EXPECT_EQ(hostPath("STUFF\\B.TXT"), "stuff/B.TXT");
    dir.writeFile("STUFF/a.txt", "x");
    EXPECT_EQ(hostPath("STUFF\\a.txt"), "STUFF/a.txt");
    EXPECT_EQ(hostPath("STUFF\\B.TXT"), "STUFF/B.TXT");

    // A folder deeper down replaced by one in other letters.
    dir.writeFile("deep/sub/c.txt", "x");
    EXPECT_EQ(hostPath("deep\\sub\\c.txt"), "deep/sub/c.txt");
    fs::rename(dir / "deep/sub", dir / "deep/old");
    dir.writeFile("deep/SUB/c.txt", "x");
    EXPECT_EQ(hostPath("deep\\sub\\c.txt"), "deep/SUB/c.txt");

    // A drive link pointed elsewhere.
    dir.writeFile("drive_x/FILES/one.zip", "x");
    dir.writeFile("drive_y/files/two.zip", "x");
    fs::create_directory_symlink("../drive_x", dir / "dosdevices/x:");
    EXPECT_EQ(hostPath("X:\\FILES\\ONE.ZIP"), "dosdevices/x:/FILES/one.zip");
    fs::remove(dir / "dosdevices/x:");
    fs::create_directory_symlink("../drive_y", dir / "dosdevices/x:");
    EXPECT_EQ(hostPath("X:\\FILES\\TWO.ZIP"), "dosdevices/x:/files/two.zip");
    EXPECT_FALSE(fileExists("X:\\FILES\\ONE.ZIP"));
}

TEST_F(DosPathTest, RelativePathsFollowTheCurrentFolder) {
    dir.writeFile("Area/x.txt", "x");
    EXPECT_EQ(hostPath("Area\\X.TXT"), "Area/x.txt");
    TempDir other;
    other.writeFile("area/X.TXT", "x");
    fs::current_path(other.path());
    EXPECT_EQ(hostPath("Area\\X.TXT"), "area/X.TXT");
    EXPECT_TRUE(fileExists("Area\\X.TXT"));
    fs::current_path(dir.path());
    EXPECT_EQ(hostPath("Area\\X.TXT"), "Area/x.txt");
}

TEST_F(DosPathTest, FileExistsTellsFilesLinksAndFolders) {
    dir.writeFile("Area/x.txt", "x");
    fs::create_symlink("x.txt", dir / "Area/link.txt");
    fs::create_symlink("missing.txt", dir / "Area/dangling.txt");
    const struct {
        const char* path;
        bool exists;
    } cases[] = {
        {"AREA\\X.TXT", true},       {"Area\\x.txt", true},     {"AREA\\LINK.TXT", true},
        {"AREA\\DANGLING.TXT", false}, {"AREA\\NONE.TXT", false}, {"AREA\\X.TXT\\", false},
        {"AREA\\", true},            {"AREA", true},            {"NOWHERE\\X.TXT", false},
        {"", false},
    };
    // Twice: the second time through the folders resolved before.
    for (int round = 0; round < 2; ++round)
        for (const auto& c : cases) EXPECT_EQ(fileExists(c.path), c.exists) << c.path << " round " << round;
}

// A folder search reads the folder anyway; the look-ups that follow use its
// names, but a file made after it (within the same clock tick, most likely)
// must still be found.
TEST_F(DosPathTest, FolderSearchNamesNeverHideALaterFile) {
    FileFinder finder;
    EXPECT_FALSE(finder.findFirst("DIRFILES\\1\\*.*"));
    EXPECT_EQ(hostPath("DIRFILES\\1\\LATE.DBF"), "dirfiles/1/LATE.DBF");
    dir.writeFile("dirfiles/1/late.dbf", "x");
    EXPECT_EQ(hostPath("DIRFILES\\1\\LATE.DBF"), "dirfiles/1/late.dbf");
    EXPECT_TRUE(fileExists("DIRFILES\\1\\LATE.DBF"));
}

// A listing is trusted only when no change made after it was read can get
// the folder's stamp again: the stamps must lie a whole step of their file
// system's resolution before the read.
TEST(FolderStamps, ListingSettlesOneResolutionStepAfterTheLastChange) {
    const struct {
        const char* what;
        timespec modified, changed, readAt;
        bool settled;
    } cases[] = {
        {"nanoseconds, read in the same tick", {1000, 123456789}, {1000, 123456789}, {1000, 123456789}, false},
        {"nanoseconds, read a tick later", {1000, 123456789}, {1000, 123456789}, {1000, 127456789}, true},
        // exFAT: a change 5 ms after the read would be stamped the same
        {"10 ms stamps, read 5 ms later", {1000, 120000000}, {1000, 120000000}, {1000, 125000000}, false},
        {"10 ms stamps, read 10 ms later", {1000, 120000000}, {1000, 120000000}, {1000, 130000000}, true},
        // FAT: whole seconds, rounded down to two
        {"whole seconds, read 1.9 s later", {1000, 0}, {1000, 0}, {1001, 900000000}, false},
        {"whole seconds, read 2 s later", {1000, 0}, {1000, 0}, {1002, 0}, true},
        // mtime in whole seconds, ctime in 10 ms: each by its own step
        {"mixed resolutions, read 30 ms after ctime", {1000, 0}, {1001, 370000000}, {1001, 400000000}, false},
        {"mixed resolutions, read 2 s after mtime", {1000, 0}, {1001, 370000000}, {1002, 0}, true},
    };
    for (const auto& c : cases) {
        struct stat st {};
        st.st_mtim = c.modified;
        st.st_ctim = c.changed;
        EXPECT_EQ((ListingTime{FolderStamp(st), c.readAt}.settled()), c.settled) << c.what;
    }
}

TEST(DosPath, SplitsFolderFromName) {
    const struct {
        const char* path;
        const char* folder;
        const char* name;
    } cases[] = {
        {"C:\\TEMP\\*.*", "C:\\TEMP\\", "*.*"},
        {"DIRFILES\\1\\*.DBF", "DIRFILES\\1\\", "*.DBF"},
        {"C:*.ZIP", "C:", "*.ZIP"},
        {"*.*", "", "*.*"},
        {"/tmp/x/", "/tmp/x/", ""},
    };
    for (const auto& c : cases) {
        DosPathParts parts = splitDosPath(c.path);
        EXPECT_EQ(parts.folder, c.folder) << c.path;
        EXPECT_EQ(parts.name, c.name) << c.path;
    }
}

TEST(DosPath, NamesFromTablesMustBeSinglePlainComponents) {
    using namespace std::string_literals;
    for (const std::string& bad : {""s, "."s, ".."s, "A/B"s, "A\\B"s, "C:X"s, "A\0B"s}) {
        EXPECT_FALSE(isPlainFileName(bad)) << bad;
        EXPECT_THROW(requirePlainFileName(bad), MessageError) << bad;
    }
    for (const std::string& good : {"FILE.ZIP"s, ".profile"s, "a b..c"s}) {
        EXPECT_TRUE(isPlainFileName(good)) << good;
        EXPECT_NO_THROW(requirePlainFileName(good));
    }
}

}  // namespace
