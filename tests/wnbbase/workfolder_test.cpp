/*
 * Checks WorkFolder, which makes a private folder for an archiver under a parent named in DOS form
 * and deletes it with all its contents when it goes out of scope. It also checks three helpers on
 * a given folder: emptyFolder, removeNonPlainFiles and folderUsage. Throughout, links are removed
 * or skipped but never followed, so files outside the folder survive. Unreadable folders, pipes
 * and second names of files elsewhere are handled without error.
 */
#include "wnbbase/workfolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/tempdir.h"
#include "wnbbase/errors.h"

namespace fs = std::filesystem;

namespace {

class WorkFolderTest : public ::testing::Test {
protected:
    TempDir dir{true};
};

// The folder is private, and everything an archiver may leave in it goes
// with it, whatever its permission bits; what links point to stays.
TEST_F(WorkFolderTest, PrivateAndRemovedWithEverythingInIt) {
    dir.writeFile("TEMP/keep.txt", "the operator's");
    dir.writeFile("outside.txt", "outside");
    std::string path;
    {
        // A DOS-style parent. The path that comes back is absolute, ends in a slash and sits two
        // levels below the canonical TEMP, which is also why a file already in TEMP must outlive
        // the work folder.
        WorkFolder work("TEMP\\");
        path = work.path();
        ASSERT_EQ(path.front(), '/');
        ASSERT_EQ(path.back(), '/');
        EXPECT_EQ(fs::path(path).parent_path().parent_path(), fs::canonical(dir / "TEMP"));
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);

        // Subfolder names are joined to the work path with a trailing slash, ready to have file
        // names appended.
        const std::string files = work.subfolder("FILES");
        EXPECT_EQ(files, path + "FILES/");
        fs::create_directories(files + "deep/deeper");
        // writeFile takes a path relative to dir, so the dir prefix and its slash are cut off.
        dir.writeFile(files.substr(dir.path().string().size() + 1) + "deep/deeper/x", "x");
        fs::create_symlink(dir / "outside.txt", files + "link");
        fs::create_symlink(dir / "TEMP", files + "folderlink");
        // The inner folder loses its permissions first, because once the outer one has none the
        // inner one cannot be reached. Removal must still get through both.
        fs::permissions(files + "deep/deeper", fs::perms::none);
        fs::permissions(files + "deep", fs::perms::none);
    }
    // Only after the guard leaves scope is the whole tree gone, including the folder link without
    // following it to TEMP.
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(namesIn(dir / "TEMP"), (std::vector<std::string>{"keep.txt"}));
    EXPECT_EQ(dir.readFile("outside.txt"), "outside");
}

TEST_F(WorkFolderTest, AnUnusableParentIsAClearError) {
    EXPECT_THROW(WorkFolder(""), MessageError);
    try {
        WorkFolder work("C:\\NOWHERE\\");
        FAIL() << "made in a folder that does not exist";
    } catch (const MessageError& failure) {
        // rfind with position 0 only matches at the start, so this checks the prefix and leaves
        // the system's reason after the colon free.
        EXPECT_EQ(failure.text().rfind("Cannot make a work folder in C:\\NOWHERE\\: ", 0), 0u) << failure.text();
    }
}

TEST_F(WorkFolderTest, EmptyingKeepsTheFolderAndWhatLinksPointTo) {
    dir.writeFile("outside/secret.txt", "secret");
    dir.writeFile("work/a.txt", "a");
    dir.writeFile("work/sub/b.txt", "b");
    fs::create_symlink(dir / "outside", dir / "work/dirlink");
    fs::create_symlink(dir / "outside/secret.txt", dir / "work/filelink");
    // Zero is success. Both links go without anything being removed where they point.
    EXPECT_EQ(emptyFolder((dir / "work").string()), 0);
    EXPECT_TRUE(namesIn(dir / "work").empty());
    EXPECT_EQ(dir.readFile("outside/secret.txt"), "secret");
}

// Only plain files stay to be read: links, pipes, devices and second names
// of files elsewhere go; folders stay unread.
TEST_F(WorkFolderTest, OnlyPlainFilesStay) {
    dir.writeFile("outside.txt", "outside");
    dir.writeFile("work/FILE_ID.DIZ.txt", "plain");
    dir.writeFile("work/locked.txt", "no access");
    fs::permissions(dir / "work/locked.txt", fs::perms::none);
    fs::create_directory(dir / "work/sub");
    fs::create_symlink(dir / "outside.txt", dir / "work/FILE_ID.DIZ");
    fs::create_symlink(dir / "nothing", dir / "work/dangling");
    ASSERT_EQ(mkfifo((dir / "work/pipe").c_str(), 0600), 0);
    fs::create_hard_link(dir / "outside.txt", dir / "work/hard.txt");

    // The removed names come back in byte order, so the capitalised name comes first. The hard
    // link counts as a second name of outside.txt, and the dangling link is removed like the
    // others.
    EXPECT_EQ(removeNonPlainFiles((dir / "work").string()),
              (std::vector<std::string>{"FILE_ID.DIZ", "dangling", "hard.txt", "pipe"}));
    EXPECT_EQ(namesIn(dir / "work"), (std::vector<std::string>{"FILE_ID.DIZ.txt", "locked.txt", "sub"}));
    EXPECT_EQ(dir.readFile("outside.txt"), "outside");
    // locked.txt started with no permissions and must come out readable by its owner.
    EXPECT_EQ(fs::status(dir / "work/locked.txt").permissions() & fs::perms::owner_read, fs::perms::owner_read);
}

TEST_F(WorkFolderTest, UsageCountsThroughFoldersButNotThroughLinks) {
    dir.writeFile("outside/big", std::string(100000, 'x'));
    dir.writeFile("work/a", std::string(10000, 'a'));
    dir.writeFile("work/sub/b", std::string(10000, 'b'));
    fs::create_symlink(dir / "outside", dir / "work/link");
    FolderUsage usage = folderUsage((dir / "work").string());
    // Four entries: a, sub, sub/b and the link itself. The 100,000-byte file behind the link is
    // not counted, which keeps bytes under 100,000.
    EXPECT_EQ(usage.entries, 4u);
    EXPECT_GE(usage.bytes, 20000u);
    EXPECT_LT(usage.bytes, 100000u);
    for (int i = 0; i < 50; ++i) dir.writeFile("work/many/" + std::to_string(i), "");
    // With a limit of 10 and 50 more files, the count may pass the limit by only a little before
    // it stops.
    EXPECT_LE(folderUsage((dir / "work").string(), 10).entries, 12u) << "counting stops past the limit";
}

}  // namespace
