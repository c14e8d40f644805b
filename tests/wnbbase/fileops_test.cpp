/*
 * Tests the DOS-path file operations: each takes backslash paths resolved without regard to letter
 * case and returns 0 or an errno value. The operations covered are existence checks, folder making
 * and removal, single-file deletion, and a rename that never replaces. Copy keeps a replaced
 * target's stored name and takes the source's write time and permissions; a separate copy refuses
 * any existing name. Also covered are replace-by-rename, hard links, same-file checks, content
 * comparison, nanosecond stamps and bounded reads of plain files only. Each fixture test runs in a
 * fresh TempDir, and the cross-file-system tests skip unless /dev/shm is on another device.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "support/tempdir.h"
#include "wnbbase/dospath.h"
#include "wnbbase/fileops.h"

namespace fs = std::filesystem;

namespace {

// Replaces all permission bits with the three read bits, clearing every write bit.
void makeReadOnly(const fs::path& file) {
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

class FileOpsTest : public ::testing::Test {
protected:
    // A fresh temporary folder for each test.
    TempDir dir{true};
};

TEST_F(FileOpsTest, ExistsForFilesAndFoldersOnly) {
    dir.writeFile("area/File.txt", "x");
    EXPECT_TRUE(fileExists("AREA\\FILE.TXT"));
    // fileExists also answers true for a folder, while folderExists is false for a file.
    EXPECT_TRUE(fileExists("AREA"));
    EXPECT_TRUE(folderExists("area\\"));
    EXPECT_FALSE(folderExists("AREA\\FILE.TXT"));
    EXPECT_FALSE(fileExists("AREA\\MISSING.TXT"));
    // An empty path counts as missing.
    EXPECT_FALSE(fileExists(""));

    EXPECT_EQ(makeFolder("AREA\\NEW"), 0);
    EXPECT_TRUE(fs::is_directory(dir / "area/NEW"));
    // A second make of the same folder returns EEXIST rather than 0.
    EXPECT_EQ(makeFolder("AREA\\NEW"), EEXIST);
    // The mixed-case name still reaches area/NEW on disk.
    EXPECT_EQ(removeFolder("Area\\New"), 0);
    EXPECT_FALSE(fs::exists(dir / "area/NEW"));
}

TEST_F(FileOpsTest, RemoveDeletesOneFileButNotReadOnlyOnes) {
    dir.writeFile("d/plain.txt", "x");
    dir.writeFile("d/locked.txt", "x");
    makeReadOnly(dir / "d/locked.txt");
    fs::create_directory(dir / "d/sub");
    ASSERT_EQ(mkfifo((dir / "d/pipe").c_str(), 0644), 0);

    EXPECT_EQ(removeFile("D\\PLAIN.TXT"), 0);
    // Refused for every user, root included.
    EXPECT_EQ(removeFile("D\\LOCKED.TXT"), EACCES);
    EXPECT_EQ(removeFile("D\\PLAIN.TXT"), ENOENT);
    // Removal is for plain files only: a folder gives EISDIR and a pipe EPERM.
    EXPECT_EQ(removeFile("D\\SUB"), EISDIR);
    EXPECT_EQ(removeFile("D\\PIPE"), EPERM);
    EXPECT_EQ(namesIn(dir / "d"), (std::vector<std::string>{"locked.txt", "pipe", "sub"}));
}

TEST_F(FileOpsTest, RenameNeverReplaces) {
    dir.writeFile("d/a.txt", "A");
    dir.writeFile("d/b.txt", "B");
    fs::create_directory(dir / "e");

    // The target already exists, so nothing is renamed.
    EXPECT_EQ(renameFile("D\\A.TXT", "D\\b.txt"), EEXIST);
    // The target exists under another letter case: the same refusal.
    EXPECT_EQ(renameFile("D\\A.TXT", "D\\B.TXT"), EEXIST);
    // A missing source gives ENOENT; the two reads below show that none of the refusals touched
    // either file.
    EXPECT_EQ(renameFile("D\\MISSING.TXT", "D\\C.TXT"), ENOENT);
    EXPECT_EQ(dir.readFile("d/a.txt"), "A");
    EXPECT_EQ(dir.readFile("d/b.txt"), "B");

    // A move into another folder of the same file system.
    EXPECT_EQ(renameFile("D\\A.TXT", "E\\MOVED.TXT"), 0);
    EXPECT_EQ(dir.readFile("e/MOVED.TXT"), "A");
    EXPECT_FALSE(fs::exists(dir / "d/a.txt"));

    // A file renamed to its own name in other letters changes its case.
    EXPECT_EQ(renameFile("D\\B.TXT", "D\\B.TXT"), 0);
    EXPECT_EQ(namesIn(dir / "d"), (std::vector<std::string>{"B.TXT"}));
    // Once the stored name already has those letters, the same call is refused with EEXIST.
    EXPECT_EQ(renameFile("D\\B.TXT", "D\\B.TXT"), EEXIST);
}

TEST_F(FileOpsTest, RenameAcrossFileSystemsFails) {
    struct stat here, shm;
    // A second file system exists only if /dev/shm is on a device other than the temporary
    // folder's.
    if (stat("/dev/shm", &shm) != 0 || stat(dir.path().c_str(), &here) != 0 || shm.st_dev == here.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    dir.writeFile("a.txt", "A");
    // The process id keeps concurrent runs from sharing a target name.
    std::string target = "\\dev\\shm\\vrk-rename-test-" + std::to_string(getpid());
    // Across devices the rename fails with EXDEV instead of copying, and the source stays in
    // place.
    EXPECT_EQ(renameFile("A.TXT", target), EXDEV);
    EXPECT_TRUE(fs::exists(dir / "a.txt"));
    EXPECT_FALSE(fileExists(target));
    std::error_code ignored;
    // The error_code overload keeps cleanup from throwing if the file was never made.
    fs::remove(hostPath(target), ignored);
}

TEST_F(FileOpsTest, CopyReplacesTheTargetUnderItsExistingName) {
    dir.writeFile("src/new.dbf", "new contents");
    dir.writeFile("dst/listing.dbf", "old");
    // Gives the source permissions that differ from a default new file, so that the later
    // comparison proves they were copied.
    fs::permissions(dir / "src/new.dbf", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    FileStamps stamps{{800000000, 5}, {795795278, 123456789}};
    ASSERT_EQ(setFileStamps("SRC\\NEW.DBF", stamps), 0);

    EXPECT_EQ(copyFile("SRC\\NEW.DBF", "DST\\LISTING.DBF"), 0);
    // The target is given as "LISTING.DBF" but keeps its stored name "listing.dbf".
    EXPECT_EQ(namesIn(dir / "dst"), std::vector<std::string>{"listing.dbf"});
    EXPECT_EQ(dir.readFile("dst/listing.dbf"), "new contents");
    FileStamps copied;
    ASSERT_EQ(getFileStamps("DST\\LISTING.DBF", copied), 0);
    // The write time is expected to match to the nanosecond (795795278 s plus 123456789 ns).
    EXPECT_EQ(copied.lastWrite.tv_sec, stamps.lastWrite.tv_sec);
    EXPECT_EQ(copied.lastWrite.tv_nsec, stamps.lastWrite.tv_nsec);
    EXPECT_EQ(fs::status(dir / "dst/listing.dbf").permissions(), fs::status(dir / "src/new.dbf").permissions());

    // A new target takes the name as given.
    EXPECT_EQ(copyFile("SRC\\NEW.DBF", "DST\\COPY.DBF"), 0);
    // With no existing target, the new file takes the letters as written.
    EXPECT_EQ(namesIn(dir / "dst"), (std::vector<std::string>{"COPY.DBF", "listing.dbf"}));
}

TEST_F(FileOpsTest, FailedCopyLeavesTargetAndNoTemporary) {
    dir.writeFile("src/a.txt", "A");
    dir.writeFile("dst/locked.txt", "keep");
    makeReadOnly(dir / "dst/locked.txt");
    ASSERT_EQ(mkfifo((dir / "src/pipe").c_str(), 0644), 0);

    // A read-only target is refused with EACCES and keeps its contents.
    EXPECT_EQ(copyFile("SRC\\A.TXT", "DST\\LOCKED.TXT"), EACCES);
    // A pipe without a writer: refused at once, not waited for.
    EXPECT_EQ(copyFile("SRC\\PIPE", "DST\\B.TXT"), EPERM);
    EXPECT_EQ(copyFile("SRC\\MISSING.TXT", "DST\\B.TXT"), ENOENT);
    // A target folder that does not exist gives ENOENT, and a folder as source gives EISDIR.
    EXPECT_EQ(copyFile("SRC\\A.TXT", "NOFOLDER\\B.TXT"), ENOENT);
    EXPECT_EQ(copyFile("SRC", "DST\\B.TXT"), EISDIR);
    EXPECT_EQ(dir.readFile("dst/locked.txt"), "keep");
    // Every failed copy leaves no temporary file behind in the target folder.
    EXPECT_EQ(namesIn(dir / "dst"), std::vector<std::string>{"locked.txt"});
}

// A copy to a name that must be free: never replaces, and the name stands
// for the complete copy only.
TEST_F(FileOpsTest, CopyAsNewNeverReplaces) {
    dir.writeFile("src/a.txt", "A copy");
    dir.writeFile("dst/taken.txt", "keep");
    // taken.txt exists under other letters, so EEXIST is returned and its contents stay.
    EXPECT_EQ(copyFileAsNew("SRC\\A.TXT", "DST\\TAKEN.TXT"), EEXIST);
    EXPECT_EQ(dir.readFile("dst/taken.txt"), "keep");
    EXPECT_EQ(copyFileAsNew("SRC\\A.TXT", "DST\\NEW.TXT"), 0);
    EXPECT_EQ(dir.readFile("dst/NEW.TXT"), "A copy");
    EXPECT_EQ(namesIn(dir / "dst"), (std::vector<std::string>{"NEW.TXT", "taken.txt"}));
}

TEST_F(FileOpsTest, ReplaceRenamesOverTheExistingName) {
    dir.writeFile("dirfiles/1/files001.$$$", "sorted");
    dir.writeFile("dirfiles/1/files001.dbf", "old");

    // The .$$$ file takes the place of files001.dbf, which keeps its stored lowercase name.
    EXPECT_EQ(replaceFile("DIRFILES\\1\\FILES001.$$$", "DIRFILES\\1\\FILES001.DBF"), 0);
    EXPECT_EQ(namesIn(dir / "dirfiles/1"), std::vector<std::string>{"files001.dbf"});
    EXPECT_EQ(dir.readFile("dirfiles/1/files001.dbf"), "sorted");
    // The source was consumed by the first call, so a repeat gives ENOENT.
    EXPECT_EQ(replaceFile("DIRFILES\\1\\FILES001.$$$", "DIRFILES\\1\\FILES001.DBF"), ENOENT);
}

// A second name for a move that keeps the original until the file is safe
// under its new name: never onto an existing file, never for a link.
TEST_F(FileOpsTest, LinkGivesAPlainFileASecondNameAndNeverReplaces) {
    dir.writeFile("src/a.zip", "archive");
    dir.writeFile("dst/b.zip", "other");
    fs::create_symlink("a.zip", dir / "src/link.zip");

    // The new name is a second name of the same file, so both names read the same data.
    ASSERT_EQ(linkFile("SRC\\A.ZIP", "DST\\A.ZIP"), 0);
    EXPECT_EQ(dir.readFile("dst/A.ZIP"), "archive");
    EXPECT_EQ(dir.readFile("src/a.zip"), "archive") << "the original keeps its name";
    EXPECT_TRUE(isSameFile("SRC\\A.ZIP", "DST\\A.ZIP"));

    struct Case {
        const char* from;
        const char* to;
        int error;
    };
    // An existing target in either letter case gives EEXIST, a link as source gives EPERM, a
    // folder gives EISDIR and a missing source gives ENOENT.
    for (const Case& c : {Case{"SRC\\A.ZIP", "DST\\b.zip", EEXIST}, Case{"SRC\\A.ZIP", "DST\\B.ZIP", EEXIST},
                          Case{"SRC\\LINK.ZIP", "DST\\LINK.ZIP", EPERM}, Case{"SRC", "DST\\SRC", EISDIR},
                          Case{"SRC\\MISSING.ZIP", "DST\\M.ZIP", ENOENT}})
        EXPECT_EQ(linkFile(c.from, c.to), c.error) << c.from << " -> " << c.to;
    EXPECT_EQ(dir.readFile("dst/b.zip"), "other");
    // None of the refused links added or changed an entry in dst.
    EXPECT_EQ(namesIn(dir / "dst"), (std::vector<std::string>{"A.ZIP", "b.zip"}));
}

TEST_F(FileOpsTest, LinkAcrossFileSystemsFails) {
    struct stat here, shm;
    if (stat("/dev/shm", &shm) != 0 || stat(dir.path().c_str(), &here) != 0 || shm.st_dev == here.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    dir.writeFile("a.txt", "A");
    std::string target = "\\dev\\shm\\vrk-link-test-" + std::to_string(getpid());
    // Hard links cannot cross devices, so EXDEV is expected and nothing appears at the target.
    EXPECT_EQ(linkFile("A.TXT", target), EXDEV);
    EXPECT_FALSE(fileExists(target));
}

// One file however it is reached: letter case, a drive mapped onto the
// folder, a link; two files with equal contents are not the same file.
TEST_F(FileOpsTest, SameFileSeesThroughCaseDrivesAndLinks) {
    dir.writeFile("files/up/a.zip", "A");
    dir.writeFile("files/up/twin.zip", "A");
    fs::create_directory(dir / "dosdevices");
    // c: points to the parent of dosdevices, which is the temporary folder itself, so C:\FILES
    // reaches files.
    fs::create_directory_symlink("..", dir / "dosdevices/c:");
    fs::create_directory_symlink("files/up", dir / "alias");

    EXPECT_TRUE(isSameFile("FILES\\UP\\", "C:\\FILES\\UP\\"));
    EXPECT_TRUE(isSameFile("files\\up", "ALIAS"));
    EXPECT_TRUE(isSameFile("FILES\\UP\\A.ZIP", "C:\\ALIAS\\a.zip"));
    EXPECT_FALSE(isSameFile("FILES\\UP\\A.ZIP", "FILES\\UP\\TWIN.ZIP"));
    // A missing file is never the same file, not even as itself.
    EXPECT_FALSE(isSameFile("FILES\\UP\\MISSING.ZIP", "FILES\\UP\\MISSING.ZIP"));
}

TEST_F(FileOpsTest, CompareFindsTheFirstDifferenceAnywhere) {
    const std::string big(700000, 'x');
    std::string changedLate = big;
    // The only difference sits at byte 650000 of 700000, near the end.
    changedLate[650000] = 'y';
    dir.writeFile("a", big);
    dir.writeFile("same", big);
    dir.writeFile("late", changedLate);
    // The first 262144 bytes of the large file: an equal start with a shorter length must still
    // count as different.
    dir.writeFile("short", big.substr(0, 262144));
    dir.writeFile("empty1", "");
    dir.writeFile("empty2", "");

    struct Case {
        const char* other;
        bool same;
    };
    for (const Case& c : {Case{"SAME", true}, Case{"LATE", false}, Case{"SHORT", false}, Case{"EMPTY1", false}}) {
        // Starts with the opposite of the expected answer, so a call that leaves the flag unset
        // fails the check.
        bool same = !c.same;
        EXPECT_EQ(compareFiles("A", c.other, same), 0) << c.other;
        EXPECT_EQ(same, c.same) << c.other;
    }
    bool same = false;
    EXPECT_EQ(compareFiles("EMPTY1", "EMPTY2", same), 0);
    EXPECT_TRUE(same);
    EXPECT_EQ(compareFiles("A", "MISSING", same), ENOENT);
    // "." is the temporary folder itself, so EISDIR is expected.
    EXPECT_EQ(compareFiles(".", "A", same), EISDIR);
}

TEST_F(FileOpsTest, StampsRoundTripToTheNanosecond) {
    dir.writeFile("f.txt", "x");
    // Both stamps carry nonzero nanoseconds, so the check fails if either is rounded to whole
    // seconds.
    FileStamps set{{1000000000, 111111111}, {795795278, 987654321}};
    ASSERT_EQ(setFileStamps("F.TXT", set), 0);
    FileStamps got;
    ASSERT_EQ(getFileStamps("F.TXT", got), 0);
    EXPECT_EQ(got.lastAccess.tv_sec, set.lastAccess.tv_sec);
    EXPECT_EQ(got.lastAccess.tv_nsec, set.lastAccess.tv_nsec);
    EXPECT_EQ(got.lastWrite.tv_sec, set.lastWrite.tv_sec);
    EXPECT_EQ(got.lastWrite.tv_nsec, set.lastWrite.tv_nsec);

    EXPECT_EQ(getFileStamps("MISSING.TXT", got), ENOENT);
    // A missing file gives ENOENT for both reading and setting the stamps.
    EXPECT_EQ(setFileStamps("MISSING.TXT", set), ENOENT);
}

TEST_F(FileOpsTest, ReadsPlainFilesOnly) {
    dir.writeFile("outside.txt", "secret");
    dir.writeFile("w/desc.txt", "text");
    fs::create_symlink(dir / "outside.txt", dir / "w/link.txt");
    ASSERT_EQ(mkfifo((dir / "w/pipe").c_str(), 0600), 0);
    fs::create_directory(dir / "w/sub");
    fs::create_hard_link(dir / "outside.txt", dir / "w/second.txt");

    std::string contents;
    // A limit equal to the file's 4 bytes is accepted.
    EXPECT_EQ(readPlainFile("W\\DESC.TXT", 4, contents), 0);
    EXPECT_EQ(contents, "text");
    contents = "untouched";
    // A 3-byte limit for a 4-byte file gives EFBIG.
    EXPECT_EQ(readPlainFile("W\\DESC.TXT", 3, contents), EFBIG);
    EXPECT_EQ(readPlainFile("W\\LINK.TXT", 100, contents), ELOOP);
    // The file has a second name elsewhere, so its link count is above one and EMLINK is expected.
    EXPECT_EQ(readPlainFile("W\\SECOND.TXT", 100, contents), EMLINK) << "a second name of a file elsewhere";
    EXPECT_EQ(readPlainFile("W\\PIPE", 100, contents), EPERM) << "and it does not wait for a writer";
    EXPECT_EQ(readPlainFile("W\\SUB", 100, contents), EPERM);
    EXPECT_EQ(readPlainFile("W\\MISSING", 100, contents), ENOENT);
    // None of the failing reads changed the output string.
    EXPECT_EQ(contents, "untouched");
}

}  // namespace
