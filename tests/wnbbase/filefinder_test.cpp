/*
 * Tests the DOS-style folder search and the helpers built on it. A FileFinder is started with
 * findFirst on a backslash specification and stepped with findNext. Both calls return true once
 * nothing more is found, and the name, size, date and time reads throw ScanError when no entry is
 * current. Each fixture test runs in a fresh TempDir. Its relative specifications such as "D\\*.*"
 * are expected to reach the lowercase folders made there, whatever the letter case. The search is
 * also checked against matchesDosPattern and deleteMatchingFiles.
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
#include "wnbbase/errors.h"
#include "wnbbase/filefinder.h"
#include "wnbbase/fileops.h"

namespace fs = std::filesystem;

namespace {

// Collects every name one search yields, in the finder's own order; the loop runs while the done
// flag is false, so findFirst returning true gives an empty vector, and findFirst false then
// findNext true gives exactly one name.
std::vector<std::string> found(FileFinder& finder, const std::string& specification) {
    std::vector<std::string> names;
    for (bool done = finder.findFirst(specification); !done; done = finder.findNext()) names.push_back(finder.name());
    return names;
}

// Same collection with a throwaway finder, for tests that need no finder state afterwards.
std::vector<std::string> found(const std::string& specification) {
    FileFinder finder;
    return found(finder, specification);
}

// Lists every entry below the folder, subfolders included, as paths relative to it (for example
// "sub/inner.txt"), sorted so that expectations do not depend on directory iteration order.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(entry.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

// Replaces all permission bits with the three read bits, so every write bit is cleared.
void makeReadOnly(const fs::path& file) {
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

using Names = std::vector<std::string>;

class FileFinderTest : public ::testing::Test {
protected:
    // Each test gets its own temporary folder, so files from one test never show up in another's
    // search.
    TempDir dir{true};
};

TEST_F(FileFinderTest, EmptyFolderFindsNothingAndEntryReadsFail) {
    fs::create_directory(dir / "empty");
    FileFinder finder;
    // True here means the search ended with no match; valid false with searchFailed false is how
    // an empty folder differs from one that could not be read.
    EXPECT_TRUE(finder.findFirst("EMPTY\\*.*"));
    EXPECT_FALSE(finder.valid());
    EXPECT_FALSE(finder.searchFailed());
    // Runs one read and returns the ScanError text, or "no failure" when nothing is thrown, so a
    // missing throw shows up as a plain mismatch.
    auto failureOf = [](auto read) {
        try {
            read();
        } catch (const ScanError& e) {
            return e.text();
        }
        return std::string("no failure");
    };
    EXPECT_EQ(failureOf([&] { finder.name(); }), "Attempt to read name from invalid file buffer.");
    EXPECT_EQ(failureOf([&] { finder.size(); }), "Attempt to read size from invalid file buffer.");
    EXPECT_EQ(failureOf([&] { finder.date(); }), "Attempt to read date from invalid file buffer.");
    EXPECT_EQ(failureOf([&] { finder.time(); }), "Attempt to read time from invalid file buffer.");
    // Stepping an already finished search still reports it as done.
    EXPECT_TRUE(finder.findNext());
}

TEST_F(FileFinderTest, FindsRegularFilesOnlyInNameOrder) {
    dir.writeFile("d/b.txt", "12345");
    dir.writeFile("d/A.DBF", "");
    dir.writeFile("d/c.dbf", "x");
    makeReadOnly(dir / "d/c.dbf");
    dir.writeFile("d/.hidden", "x");
    dir.writeFile("d/back\\slash", "x");
    dir.writeFile("d/co:lon", "x");
    dir.writeFile("d/sub/inner.txt", "x");
    ASSERT_EQ(mkfifo((dir / "d/pipe").c_str(), 0644), 0);
    fs::create_symlink("b.txt", dir / "d/link.txt");
    fs::create_symlink("sub", dir / "d/sublink");
    fs::create_symlink("missing", dir / "d/dangling");

    FileFinder finder;
    // Only plain files and links to plain files are listed: the dot file, the names holding a
    // backslash or colon, the subfolder, the pipe, the folder link and the dangling link are all
    // left out; "A.DBF" sorts before "b.txt" because uppercase bytes come first.
    EXPECT_EQ(found(finder, "D\\*.*"), (Names{"A.DBF", "b.txt", "c.dbf", "link.txt"}));
    EXPECT_FALSE(finder.valid());
    EXPECT_FALSE(finder.searchFailed());

    // A specification without wildcards finds the one file whatever its case; the name comes back
    // as stored, and the size is the 5 bytes of "12345".
    EXPECT_FALSE(finder.findFirst("d\\B.TXT"));
    EXPECT_EQ(finder.name(), "b.txt");
    EXPECT_EQ(finder.size(), 5u);
    EXPECT_TRUE(finder.findNext());
}

// Byte order throughout: names alike in their first eight bytes, a name
// that is the start of another, bytes beyond ASCII after every ASCII one.
TEST_F(FileFinderTest, NameOrderIsByteOrder) {
    // Worked order: "LONGNAME.ZIP" precedes "LONGNAMEA.ZIP" because '.' (0x2E) is below 'A'
    // (0x41), and the name starting with bytes above 0x7F sorts after "longname.zip".
    for (const char* name : {"\xC3\xA9t\xC3\xA9.txt", "longname.zip", "Z", "LONGNAMEA.ZIP", "LONGNAME.ZIP", "LONGNAME",
                             "LONGNAM"})
        dir.writeFile(std::string("d/") + name, "x");
    EXPECT_EQ(found("D\\*.*"), (Names{"LONGNAM", "LONGNAME", "LONGNAME.ZIP", "LONGNAMEA.ZIP", "Z", "longname.zip",
                                      "\xC3\xA9t\xC3\xA9.txt"}));
}

TEST_F(FileFinderTest, FolderIsResolvedLikeEveryPath) {
    dir.writeFile("dirfiles/1/files001.dbf", "x");
    dir.writeFile("dirfiles/1/files001.$$$", "x");
    dir.writeFile("drive_d/Files/readme.txt", "x");
    fs::create_directories(dir / "dosdevices");
    // The folder link named "d:" under dosdevices maps drive D onto drive_d, so drive-letter
    // specifications reach it.
    fs::create_directory_symlink("../drive_d", dir / "dosdevices/d:");

    // "*.DBF" matches files001.dbf case-blind but not files001.$$$.
    EXPECT_EQ(found("DIRFILES\\1\\*.DBF"), Names{"files001.dbf"});
    EXPECT_EQ(found("D:\\FILES\\*.*"), Names{"readme.txt"});
    // A drive letter with no backslash after the colon resolves like the rooted form.
    EXPECT_EQ(found("d:files\\*.*"), Names{"readme.txt"});
    // A specification ending in a backslash leaves an empty pattern, which matches no name.
    EXPECT_EQ(found("D:\\FILES\\"), Names{});
}

TEST_F(FileFinderTest, SecondSearchReplacesTheFirst) {
    dir.writeFile("one/a1", "x");
    dir.writeFile("one/a2", "x");
    dir.writeFile("two/b1", "x");
    FileFinder finder;
    ASSERT_FALSE(finder.findFirst("ONE\\*.*"));
    EXPECT_EQ(finder.name(), "a1");
    // A second findFirst drops the first search, so stepping afterwards walks only the second
    // folder.
    ASSERT_FALSE(finder.findFirst("TWO\\*.*"));
    EXPECT_EQ(finder.name(), "b1");
    EXPECT_TRUE(finder.findNext());

    EXPECT_TRUE(finder.findFirst("MISSING\\*.*"));
    EXPECT_TRUE(finder.searchFailed());
    // A later search that succeeds clears the failure flag left by the failed one.
    ASSERT_FALSE(finder.findFirst("ONE\\*.*"));
    EXPECT_FALSE(finder.searchFailed());
}

TEST_F(FileFinderTest, LastWriteDateAndTimeAreLocal) {
    dir.writeFile("d/old.zip", "x");
    struct tm parts {};
    // Years count from 1900 and months from zero, so 95 and 2 mean March 1995; tm_isdst -1 lets
    // mktime choose daylight saving, so the instant is local wall-clock time.
    parts.tm_year = 95;
    parts.tm_mon = 2;
    parts.tm_mday = 21;
    parts.tm_hour = 14;
    parts.tm_min = 7;
    parts.tm_sec = 58;
    parts.tm_isdst = -1;
    // One stamp is zero and the other is the mktime instant; the finder is expected to report the
    // latter back as the same local date and time.
    FileStamps stamps{{0, 0}, {mktime(&parts), 0}};
    ASSERT_EQ(setFileStamps("D\\OLD.ZIP", stamps), 0);

    FileFinder finder;
    ASSERT_FALSE(finder.findFirst("D\\*.ZIP"));
    EXPECT_EQ(finder.date(), (Date{21, 3, 1995}));
    EXPECT_EQ(finder.time(), (DateTime{{21, 3, 1995}, 14, 7, 58}));
    // formatDate writes month/day/two-digit year, so 21 March 1995 becomes "03/21/95" and 9
    // January 2005 becomes "01/09/05", zero-padded.
    EXPECT_EQ(formatDate(finder.date()), "03/21/95");
    EXPECT_EQ(formatTime(finder.time()), "14:07:58");
    EXPECT_EQ(formatDate(Date{9, 1, 2005}), "01/09/05");
}

TEST_F(FileFinderTest, UnreadableFolderIsToldApartFromAnEmptyOne) {
    dir.writeFile("file.txt", "x");
    fs::create_directories(dir / "dosdevices");
    // The cases are a missing folder (ENOENT), a plain file used as a folder (ENOTDIR), and a
    // drive letter with no entry under dosdevices (ENOENT).
    const struct {
        const char* specification;
        int error;
    } cases[] = {
        {"MISSING\\*.*", ENOENT},
        {"FILE.TXT\\*.*", ENOTDIR},
        {"Q:\\*.*", ENOENT},
    };
    for (const auto& c : cases) {
        FileFinder finder;
        EXPECT_TRUE(finder.findFirst(c.specification)) << c.specification;
        EXPECT_TRUE(finder.searchFailed()) << c.specification;
        EXPECT_EQ(finder.searchError(), c.error) << c.specification;
    }
}

TEST_F(FileFinderTest, FolderWithoutPermissionIsUnreadable) {
    // Root passes permission checks, so the EACCES case cannot be produced for it.
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    dir.writeFile("closed/a.txt", "x");
    fs::permissions(dir / "closed", fs::perms::none);
    FileFinder finder;
    EXPECT_TRUE(finder.findFirst("CLOSED\\*.*"));
    EXPECT_EQ(finder.searchError(), EACCES);
}

TEST_F(FileFinderTest, DeleteMatchingFilesRemovesOnlyWhatASearchFinds) {
    dir.writeFile("temp/a.txt", "x");
    dir.writeFile("temp/NOEXT", "x");
    dir.writeFile("temp/locked.txt", "x");
    makeReadOnly(dir / "temp/locked.txt");
    dir.writeFile("temp/.hidden", "x");
    dir.writeFile("temp/sub/inner.txt", "x");

    // "*.*" also matches the name without a dot, so a.txt and NOEXT go; the read-only file, the
    // dot file and the subfolder with its contents stay.
    deleteMatchingFiles("TEMP", "*.*");
    EXPECT_EQ(namesIn(dir / "temp"), (Names{".hidden", "locked.txt", "sub", "sub/inner.txt"}));

    dir.writeFile("temp/file_id.diz", "x");
    dir.writeFile("temp/other.diz", "x");
    // A trailing backslash on the folder is accepted, and the pattern removes only file_id.diz,
    // leaving other.diz.
    deleteMatchingFiles("TEMP\\", "FILE_ID.DIZ");
    EXPECT_EQ(namesIn(dir / "temp"), (Names{".hidden", "locked.txt", "other.diz", "sub", "sub/inner.txt"}));

    // A missing folder is expected to pass without throwing.
    deleteMatchingFiles("MISSING", "*.*");
}

TEST(DosPattern, MatchesLikeTheDosSearch) {
    const struct {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"*.*", "FILE.ZIP", true},
        {"*.*", "NOEXT", true},
        {"*.*", "a.b.c", true},
        {"*", "x.y", true},
        {"*.ZIP", "file.zip", true},
        {"*.ZIP", "file.zipx", false},
        {"*.ZIP", "zip", false},
        {"FILE.*", "FILE", true},
        {"FILE.*", "file.txt", true},
        {"FILE.*", "FILES", false},
        {"F?LE.TXT", "file.txt", true},
        {"F?LE.TXT", "fle.txt", false},
        {"????", "abcd", true},
        {"????", "abc", false},
        {"FILE_ID.DIZ", "file_id.diz", true},
        {"FILE_ID.DIZ", "FILE_ID.DIZ.BAK", false},
        {"*A*B", "xxAyyAzzB", true},
        {"*A*B", "xxAyyBzz", false},
        {"\xc4*", "\xe4x", false},  // no folding beyond ASCII
        {"", "x", false},
    };
    // "FILE.*" takes "FILE" but not "FILES", each '?' needs exactly one byte, and "*A*B" must
    // still end in B after any number of A's.
    for (const auto& c : cases) EXPECT_EQ(matchesDosPattern(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

}  // namespace
