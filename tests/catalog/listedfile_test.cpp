// Where the file a listing entry names lies on disk: the exact bytes, the
// name without its closing dot, the UTF-8 spelling of a name beyond ASCII.
#include "catalog/listedfile.h"

#include <gtest/gtest.h>

#include <string>

#include "support/tempdir.h"

namespace {

TEST(ListedFile, DiskNameDropsOnlyTheDotThatClosesANameWithoutExtension) {
    struct Case {
        const char* listed;
        const char* disk;
    };
    for (const Case& c : {Case{"README.", "README"}, Case{"README.TXT", "README.TXT"}, Case{"A.B.", "A.B."},
                          Case{".", "."}, Case{"NODOT", "NODOT"}})
        EXPECT_EQ(diskFileName(c.listed), c.disk) << c.listed;
}

TEST(ListedFile, FindsTheFileUnderEachSpellingAndTheExactBytesWin) {
    TempDir home(true);
    home.writeFile("up/README", "r");
    home.writeFile("up/caf\xC3\x89.txt", "utf-8");   // CAFÉ.TXT as Linux writes it
    home.writeFile("up/BOTH\x90.TXT", "cp437");
    home.writeFile("up/BOTH\xC3\x89.TXT", "utf-8");
    home.writeFile("up/notes.txt", "n");

    struct Case {
        const char* listed;
        const char* found;
    };
    for (const Case& c : {Case{"README.", "UP\\README"}, Case{"CAF\x90.TXT", "UP\\CAF\xC3\x89.TXT"},
                          Case{"BOTH\x90.TXT", "UP\\BOTH\x90.TXT"}, Case{"NOTES.TXT", "UP\\NOTES.TXT"},
                          Case{"MISSING.TXT", ""}})
        EXPECT_EQ(listedFilePath("UP\\", c.listed), c.found) << c.listed;

    // A new file gets the name without the closing dot, in UTF-8; an
    // existing one is replaced under the name it has.
    EXPECT_EQ(targetFilePath("UP\\", "NEW\x90."), "UP\\NEW\xC3\x89");
    EXPECT_EQ(targetFilePath("UP\\", "CAF\x90.TXT"), "UP\\CAF\xC3\x89.TXT");
    EXPECT_EQ(targetFilePath("UP\\", "README."), "UP\\README");
}

}  // namespace
