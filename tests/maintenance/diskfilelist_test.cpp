#include "maintenance/diskfilelist.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "listingfixture.h"
#include "maintenance/checkfiles.h"
#include "maintenance/commit.h"
#include "wnbbase/fileops.h"

namespace {

std::vector<std::string> namesOf(const DiskFileList& files) {
    std::vector<std::string> names;
    for (const DiskFile& file : files) names.push_back(file.name);
    return names;
}

struct FindCase {
    const char* sought;
    const char* found;   // nullptr: not found
};

void expectFinds(DiskFileList& files, const std::vector<FindCase>& cases) {
    for (const FindCase& c : cases) {
        bool found = files.find(c.sought);
        EXPECT_EQ(found, c.found != nullptr) << c.sought;
        if (found && c.found) {
            EXPECT_EQ(files.current().name, c.found) << c.sought;
        }
    }
}

TEST(DiskFileListFind, MatchesLikeDosNames) {
    DiskFileList files;
    for (const char* name : {"a.zip", "README", "Data.Txt", "A.ZIP", "NOTES."}) files.append({name, 1, "", "", {}});
    expectFinds(files, {{"A.ZIP", "a.zip"},
                        {"a.Zip", "a.zip"},
                        {"README.", "README"},
                        {"readme.", "README"},
                        {"README", nullptr},
                        {"DATA.TXT", "Data.Txt"},
                        {"NOTES.", "NOTES."},
                        {"NOTES..", nullptr},
                        {"A.ZI", nullptr},
                        {"", nullptr}});

    // Each file satisfies one entry: after the first match is removed the
    // next file with the same name in list order is found.
    ASSERT_TRUE(files.find("A.ZIP"));
    files.removeCurrent();
    ASSERT_TRUE(files.find("a.zip"));
    EXPECT_EQ(files.current().name, "A.ZIP");
    files.removeCurrent();
    EXPECT_FALSE(files.find("A.ZIP"));
    EXPECT_EQ(namesOf(files), (std::vector<std::string>{"README", "Data.Txt", "NOTES."}));
}

// A name from a table (code page 437) also finds the UTF-8 spelling of its
// characters, after the very same bytes; only ASCII letters ignore case.
TEST(DiskFileListFind, NamesBeyondAscii) {
    DiskFileList files;
    for (const char* name : {"caf\xC3\xA9.txt", "R\xC3\x84.TXT", "R\x8E.TXT", "\xC3\xA9T\xC3\xA9"})
        files.append({name, 1, "", "", {}});
    expectFinds(files, {{"CAF\x82.TXT", "caf\xC3\xA9.txt"},
                        {"CAF\x90.TXT", nullptr},            // É is not é
                        {"R\x8E.TXT", "R\x8E.TXT"},          // the exact bytes first
                        {"\x82t\x82.", "\xC3\xA9T\xC3\xA9"},
                        {"\x82T\x82", nullptr}});
    ASSERT_TRUE(files.find("r\x8E.txt"));
    files.removeCurrent();
    ASSERT_TRUE(files.find("R\x8E.TXT"));
    EXPECT_EQ(files.current().name, "R\xC3\x84.TXT") << "then the UTF-8 spelling";
}

// Enough names to make the look-up table grow several times; a name whose
// files were all removed is found again once another file of that name is
// added.
TEST(DiskFileListFind, ManyNamesAndNamesAddedAgain) {
    DiskFileList files;
    auto name = [](int i) { return "F" + std::to_string(i) + (i % 3 == 0 ? "" : ".ZIP"); };
    for (int i = 0; i < 5000; ++i) files.append({name(i), static_cast<std::uint64_t>(i), "", "", {}});
    for (int i = 0; i < 5000; ++i) {
        const std::string sought = i % 3 == 0 ? name(i) + "." : "f" + std::to_string(i) + ".zip";
        ASSERT_TRUE(files.find(sought)) << sought;
        EXPECT_EQ(files.current().size, static_cast<std::uint64_t>(i));
    }
    EXPECT_FALSE(files.find("F5000.ZIP"));

    ASSERT_TRUE(files.find("F1.ZIP"));
    files.removeCurrent();
    EXPECT_FALSE(files.find("F1.ZIP"));
    files.append({"f1.zip", 7, "", "", {}});
    ASSERT_TRUE(files.find("F1.ZIP"));
    EXPECT_EQ(files.current().name, "f1.zip");

    // The file found stays the one removed, and the next of its name takes
    // its place, when the table grows meanwhile.
    files.append({"F1.ZIP", 8, "", "", {}});
    ASSERT_TRUE(files.find("F1.ZIP"));
    for (int i = 5000; i < 10000; ++i) files.append({name(i), static_cast<std::uint64_t>(i), "", "", {}});
    files.removeCurrent();
    ASSERT_TRUE(files.find("F1.ZIP"));
    EXPECT_EQ(files.current().size, 8u);
    for (int i = 2; i < 10000; ++i) ASSERT_TRUE(files.find(i % 3 == 0 ? name(i) + "." : name(i))) << i;
}

TEST(DiskFileListValues, SizesAndDatesForTheListing) {
    for (auto [bytes, kilobytes] : std::vector<std::pair<std::uint64_t, long long>>{
             {0, 0}, {1, 1}, {1024, 1}, {1025, 2}, {12000000, 11719}, {10240000000ULL, 10000000}})
        EXPECT_EQ(sizeInKilobytes(bytes), kilobytes) << bytes;
    EXPECT_EQ(listingDate({"A", 0, "", "03/21/05", {21, 3, 2005}}), "20050321");
    EXPECT_EQ(listingDate({"A", 0, "", "03/21/95", {21, 3, 1995}}), "19950321");
    EXPECT_EQ(listingDate({"A", 0, "", "03/21/95", {}}), "03/21/95") << "no full date: the text";
}

class DiskFileListTest : public ListingFixture {};

TEST_F(DiskFileListTest, FolderFilesWithSizesAndRealDates) {
    makeFile("FILES/UP/b.zip", 1025, 2005, 3, 21);
    makeFile("FILES/UP/A.ZIP", 0, 1995, 12, 31);
    std::filesystem::create_directory("FILES/UP/SUB");
    makeFile("FILES/UP/.hidden", 1, 2001, 1, 1);
    catalog.selectDirectory("FILES", 1);

    DiskFileList files(catalog, theConfiguration);
    EXPECT_FALSE(files.unreadable());
    EXPECT_FALSE(files.fromIndex());
    ASSERT_EQ(namesOf(files), (std::vector<std::string>{"A.ZIP", "b.zip"}));
    const DiskFile& b = *std::next(files.begin());
    EXPECT_EQ(b.size, 1025u);
    EXPECT_EQ(b.dateText, "03/21/05");
    EXPECT_EQ(b.date, (Date{21, 3, 2005}));
    EXPECT_EQ(b.time, "12:00");
    EXPECT_EQ(files.begin()->dateText, "12/31/95");
}

TEST_F(DiskFileListTest, UnreadableFolderIsNotAnEmptyOne) {
    catalog.selectDirectory("FILES", 2);
    DiskFileList empty(catalog, theConfiguration);
    EXPECT_TRUE(empty.empty());
    EXPECT_FALSE(empty.unreadable());

    std::filesystem::remove("FILES/GAMES");
    DiskFileList missing(catalog, theConfiguration);
    EXPECT_TRUE(missing.unreadable());
    EXPECT_EQ(missing.readError(), ENOENT);

    // The CD-ROM drive D is not mapped, and the server flag is off: the
    // drive itself is searched, and cannot be.
    catalog.selectDirectory("FILES", 3);
    DiskFileList unmapped(catalog, theConfiguration);
    EXPECT_TRUE(unmapped.unreadable());
}

// The multi-disk index: CTL\_MDC.DBF names each disc's index table.
class MultiDiskIndexTest : public ListingFixture {
protected:
    void SetUp() override {
        ListingFixture::SetUp();
        useSettings(true);
        writeTable("SERVER\\CTL\\_MDC.DBF", "DRIVELTR C 2; DISKNUM N 3; NDXFILE C 12",
                   {{"D", "6", "WRONGNUM.DBF"},
                    {"E", "7", "WRONGDRV.DBF"},
                    {"D", "7", "DISC7.DBF"},
                    {"D", "7", "SECOND.DBF"}});
        writeIndex("DISC7.DBF", {{"\\OTHER\\", "X.ZIP", "1", "19950101"},
                                 {"\\cd\\", "A.ZIP", "100", "19950321"},
                                 {"\\CD\\", "B.ZIP", "2048", "20050101"},
                                 {"\\CD\\SUB\\", "Y.ZIP", "1", "19950101"},
                                 {"\\CD\\", "C.ZIP", "5", "19950101"}});
        writeIndex("SECOND.DBF", {{"\\CD\\", "S.ZIP", "1", "19950101"}});
        // The drive holds other files: with the index in use it is not read.
        mapDrive('d', "DISC");
        makeFile("DISC/CD/ONDRIVE.ZIP", 1, 2000, 1, 1);
    }
    static void writeIndex(const std::string& name, const Rows& rows) {
        writeTable("SERVER\\DISKINFO\\" + name, DiscIndex::fields, rows);
    }
};

TEST_F(MultiDiskIndexTest, FirstCatalogRecordAndFirstRunOnly) {
    catalog.selectDirectory("FILES", 3);
    DiskFileList files(catalog, theConfiguration);
    EXPECT_TRUE(files.fromIndex());
    ASSERT_EQ(namesOf(files), (std::vector<std::string>{"A.ZIP", "B.ZIP"}));
    const DiskFile& b = *std::next(files.begin());
    EXPECT_EQ(b.size, 2048u);
    EXPECT_EQ(b.dateText, "01/01/05");
    EXPECT_EQ(b.date, (Date{1, 1, 2005}));
    EXPECT_EQ(b.time, "");
}

TEST_F(MultiDiskIndexTest, DiscWithoutFolderRecordsGivesAnEmptyList) {
    writeIndex("DISC7.DBF", {{"\\OTHER\\", "X.ZIP", "1", "19950101"}});
    catalog.selectDirectory("FILES", 3);
    DiskFileList files(catalog, theConfiguration);
    EXPECT_TRUE(files.empty());
    EXPECT_FALSE(files.unreadable());
}

TEST_F(MultiDiskIndexTest, DriveIsReadWithoutCatalogRecordOrServerFlag) {
    writeTable("SERVER\\CTL\\_MDC.DBF", "DRIVELTR C 2; DISKNUM N 3; NDXFILE C 12", {{"D", "8", "DISC7.DBF"}});
    catalog.selectDirectory("FILES", 3);
    EXPECT_EQ(namesOf(DiskFileList(catalog, theConfiguration)), (std::vector<std::string>{"ONDRIVE.ZIP"}));

    useSettings(false);
    writeTable("SERVER\\CTL\\_MDC.DBF", "DRIVELTR C 2; DISKNUM N 3; NDXFILE C 12", {{"D", "7", "DISC7.DBF"}});
    EXPECT_EQ(namesOf(DiskFileList(catalog, theConfiguration)), (std::vector<std::string>{"ONDRIVE.ZIP"}));
}

TEST_F(MultiDiskIndexTest, IndexNamesAndTablesThatCannotBeUsed) {
    catalog.selectDirectory("FILES", 3);
    auto failure = [&] {
        try {
            DiskFileList files(catalog, theConfiguration);
        } catch (const MessageError& e) {
            return e.text();
        }
        return std::string("no failure");
    };
    writeTable("SERVER\\CTL\\_MDC.DBF", "DRIVELTR C 2; DISKNUM N 3; NDXFILE C 12", {{"D", "7", "..\\X.DBF"}});
    EXPECT_NE(failure().find("..\\X.DBF"), std::string::npos) << failure();

    // Cut at the blank, the name would be DISC7.DBF, another disc's index.
    writeTable("SERVER\\CTL\\_MDC.DBF", "DRIVELTR C 2; DISKNUM N 3; NDXFILE C 12", {{"D", "7", "DISC7 B.DBF"}});
    EXPECT_NE(failure().find("DISC7 B.DBF"), std::string::npos) << failure();

    writeTable("SERVER\\CTL\\_MDC.DBF", "DRIVELTR C 2; DISKNUM N 3; NDXFILE C 12", {{"D", "7", "NONE.DBF"}});
    EXPECT_EQ(failure(), "SERVER\\DISKINFO\\NONE.DBF cannot be opened.");

    std::filesystem::remove("SERVER/CTL/_MDC.DBF");
    EXPECT_EQ(failure(), "SERVER\\CTL\\_MDC.DBF cannot be opened.");
}

// An index that lists nothing for the folder lacks the folder: the check
// leaves the listing exactly as it was and says so; the save never offers
// to delete a file of a CD-ROM directory, whatever the drive holds.
TEST_F(MultiDiskIndexTest, IndexWithoutTheFolderChangesNothing) {
    writeIndex("DISC7.DBF", {{"\\OTHER\\", "X.ZIP", "1", "19950101"}});
    writeListing(3, {{"0", "", "", "", "Header"}, {"1", "ONDRIVE.ZIP", "1", "20000101", "", "0"}});
    const std::string before = fileBytes("DIRFILES/3/FILES003.DBF");
    BatchConsole console;
    EXPECT_FALSE(cleanDirectory(catalog, "FILES", 3));
    EXPECT_EQ(fileBytes("DIRFILES/3/FILES003.DBF"), before);
    EXPECT_FALSE(fileExists("DIRFILES\\3\\FILES003.$$$"));
    EXPECT_NE(console.output().find(" Scanning directory...\n"
                                    " The disc index SERVER\\DISKINFO\\DISC7.DBF lists no files for D:\\CD\\\n"
                                    " Listing left unchanged."),
              std::string::npos)
        << console.output();
    EXPECT_EQ(console.output().find("not found"), std::string::npos) << console.output();

    // A listing without file entries has nothing to lose: it is checked.
    writeListing(3, {{"0", "", "", "", "Header"}});
    EXPECT_TRUE(cleanDirectory(catalog, "FILES", 3));

    // A deleted entry whose file is on the drive: no question.
    writeListing(3, {{"*", "1", "ONDRIVE.ZIP", "1", "20000101", "", "0"}});
    CapturingConsole asked;
    catalog.selectDirectory("FILES", 3);
    EXPECT_TRUE(commitListing(catalog));
    EXPECT_TRUE(asked.keyboard.seen.empty());
    EXPECT_TRUE(fileExists("D:\\CD\\ONDRIVE.ZIP"));
}

}  // namespace
