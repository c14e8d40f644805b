// The demo installation builder run as the README runs it, and the demo
// read back as tools/DEMO.md describes it: later tests rely on every fault
// in it being where that page says.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <cctype>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "catalog/configuration.h"
#include "catalog/listing.h"
#include "support/oracle.h"
#include "support/program.h"
#include "support/tempdir.h"
#include "wnbbase/database.h"
#include "wnbbase/datetime.h"
#include "wnbbase/dospath.h"
#include "wnbbase/filefinder.h"
#include "wnbbase/fileops.h"
#include "wnbbase/tableguard.h"

namespace fs = std::filesystem;

namespace {

// Path of the demo builder, made by joining the VRK_BUILD_DIR string literal with "/vrkdemo".
const std::string kVrkdemo = VRK_BUILD_DIR "/vrkdemo";

// Read in binary mode, so the CR LF pairs and code page bytes arrive unchanged. A file that cannot
// be opened yields an empty string.
std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Splits at LF and drops it, but keeps a CR that stands before it. A trailing LF adds no empty
// line.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Wraps the text in single quotes for /bin/sh. Each embedded quote becomes '\'' (close, escaped
// quote, reopen), so it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Replaces only the first occurrence. A template without the placeholder is returned unchanged, so
// a second occurrence would stay unfilled.
std::string replaced(std::string text, const std::string& placeholder, const std::string& value) {
    std::size_t at = text.find(placeholder);
    return at == std::string::npos ? text : text.replace(at, placeholder.size(), value);
}

// Every record of a table as the given fields' texts, joined by '|'.
std::vector<std::string> rowsOf(const std::string& table, const std::vector<std::string>& fields) {
    // Opens the table under an OpenTable guard and walks it from the current record to eof with
    // skip. Each record's field texts are joined by '|' in the order the fields are given.
    DataBase db(table);
    OpenTable guard(db);
    std::vector<std::string> rows;
    for (; !db.eof(); db.skip()) {
        std::string row;
        for (const std::string& f : fields) row += (row.empty() ? "" : "|") + db.field(f).getText(3);
        rows.push_back(row);
    }
    // The guard is closed explicitly before the rows are returned.
    guard.close();
    return rows;
}

// One demo, built once into an existing empty folder, shared by the tests
// that only read it; each test runs with the installation as current folder.
class DemoInstallation : public ::testing::Test {
protected:
    // The demo is built once for the whole suite into a fresh TempDir. The result is kept in
    // build_ so that every test can check it in SetUp.
    static void SetUpTestSuite() {
        folder_ = std::make_unique<TempDir>();
        // runProgram is given the folder path alone, the same form the README's single argument
        // takes.
        build_ = runProgram(kVrkdemo, {folder_->path().string()});
    }
    // Resetting the pointer destroys the TempDir after the last test of the suite.
    static void TearDownTestSuite() { folder_.reset(); }

    // A failed build stops each test here with the builder's error text, rather than letting it
    // fail on missing files.
    void SetUp() override {
        ASSERT_EQ(build_.exitCode, 0) << build_.errors;
        // The old current folder is saved and the installation made current, so relative paths and
        // DOS paths such as "CTL\\_ANAMES" resolve inside the demo. TearDown restores the old
        // folder so later suites are not affected.
        previous_ = fs::current_path();
        fs::current_path(folder_->path());
    }
    void TearDown() override { fs::current_path(previous_); }

    // These members are static so the build is shared by every test of the suite. They are defined
    // outside the class below.
    static std::unique_ptr<TempDir> folder_;
    static ProgramRun build_;
    fs::path previous_;
};

std::unique_ptr<TempDir> DemoInstallation::folder_;
ProgramRun DemoInstallation::build_;

TEST_F(DemoInstallation, ControlTablesHoldTheSettings) {
    Configuration configuration;
    // Configuration reads the control tables from the current folder, which SetUp made the
    // installation.
    configuration.read();
    EXPECT_TRUE(configuration.isServer());
    EXPECT_EQ(configuration.serverPath(), "C:\\MDC\\");
    EXPECT_EQ(configuration.temporaryFolder(), "C:\\WORK\\");
    EXPECT_TRUE(folderExists(configuration.temporaryFolder()));
    // The work folder has to exist and be empty.
    EXPECT_TRUE(fs::is_empty("WORK"));

    EXPECT_EQ(rowsOf("CTL\\_ANAMES", {"FILEAREA"}), (std::vector<std::string>{"FILES", "UTILS", "GAMES"}));
    EXPECT_EQ(rowsOf("CTL\\_DNAMES", {"DISKNAME", "DRIVELETTE", "ONLINE", "CDROM", "DISKNUMBER"}),
              (std::vector<std::string>{"FIXED DISK|C|Y|N|0", "DEMO CD|D|Y|Y|1", "ARCHIVE DISK|E|N|N|0"}));
    EXPECT_EQ(rowsOf("CTL\\_XARC", {"EXTENSION", "COMMAND"}),
              (std::vector<std::string>{"ZIP|unzip -o -j -C -qq %SOURCE% %DESTFILE% -d %DESTPATH%",
                                        "7Z|7zz e -y -ssc- -o%DESTPATH% %SOURCE% %DESTFILE%",
                                        "ARJ|arj e -y %SOURCE% %DESTPATH% %DESTFILE% file_id.diz",
                                        "LZH|lhasa xfiqw=%DESTPATH% %SOURCE% %DESTFILE% file_id.diz"}));
    // DLCOUNT holds one record per download: three for ARCHIE.ZIP, and one each for a name that no
    // listing shows and for a name in lower case.
    EXPECT_EQ(rowsOf("CTL\\DLCOUNT", {"DFILE", "DOSNAME"}),
              (std::vector<std::string>{"FILES001.DBF|ARCHIE.ZIP", "FILES001.DBF|ARCHIE.ZIP", "FILES001.DBF|ARCHIE.ZIP",
                                        "FILES001.DBF|BANNER.TXT", "FILES002.DBF|NOSUCH.TXT",
                                        "GAMES001.DBF|racer.exe", "GAMES002.DBF|CHESS.ZIP"}));
    // Each area also needs an export folder under EXPORT.
    for (const char* area : {"FILES", "UTILS", "GAMES"}) EXPECT_TRUE(folderExists(std::string("EXPORT\\") + area));
}

TEST_F(DemoInstallation, AreasNameTheirDirectoriesAndListings) {
    const std::vector<std::string> fields = {"DIRFILE", "DIRPATH", "DISKNAME"};
    EXPECT_EQ(rowsOf("AREAS\\FILES", fields),
              (std::vector<std::string>{"FILES001.DBF|\\FILES\\UPLOADS\\|FIXED DISK",
                                        "FILES002.DBF|\\FILES\\DOCS\\|FIXED DISK", "FILES003.DBF|\\PROGRAMS\\|DEMO CD",
                                        "FILES004.DBF|\\ARCHIVE\\|ARCHIVE DISK"}));
    EXPECT_EQ(rowsOf("AREAS\\UTILS", fields),
              (std::vector<std::string>{"UTILS001.DBF|\\UTILS\\ARC\\|FIXED DISK",
                                        "UTILS002.DBF|\\UTILS\\DISK\\|FIXED DISK", "UTILS003.DBF|\\UTILS\\|DEMO CD"}));
    EXPECT_EQ(rowsOf("AREAS\\GAMES", fields),
              (std::vector<std::string>{"GAMES001.DBF|\\GAMES\\ARCADE\\|FIXED DISK",
                                        "GAMES002.DBF|\\GAMES\\BOARD\\|FIXED DISK",
                                        "GAMES003.DBF|\\GAMES\\NEW\\|FIXED DISK"}));

    // Record counts of each listing, deleted records included. GAMES003 is an empty listing.
    const std::vector<std::pair<std::string, long>> counts = {
        {"FILES001", 21}, {"FILES002", 7}, {"FILES003", 4}, {"FILES004", 2}, {"UTILS001", 6},
        {"UTILS002", 3},  {"UTILS003", 2}, {"GAMES001", 5}, {"GAMES002", 5}, {"GAMES003", 0}};
    for (const auto& [name, records] : counts) {
        SCOPED_TRACE(name);
        // Upper case on disk, as a DOS installation copied over has it.
        const std::string path = "DIRFILES/" + name.substr(7, 1) + "/" + name + ".DBF";
        EXPECT_TRUE(fs::is_regular_file(path));
        DataBase listing(path);
        OpenTable guard(listing);
        // The count is read through the DataBase layer after opening by a host path written with
        // forward slashes.
        EXPECT_EQ(listing.recCount(), records);
        guard.close();
    }
}

TEST_F(DemoInstallation, TheUploadListingHasEveryKindOfRecord) {
    DataBase listing("DIRFILES\\1\\FILES001.DBF");
    OpenTable guard(listing);
    std::vector<std::string> rows;
    for (; !listing.eof(); listing.skip()) {
        // Each row is built as: a '*' or blank for deletion, then the entry type, name, size,
        // date, description and download count joined by '|'. The description is read with
        // argument 2, and the expected rows show its leading blanks kept.
        rows.push_back(std::string(listing.isDeleted() ? "*" : " ") + listing.field("ENTRYTYPE").getText(3) + "|" +
                       listing.field("DOSNAME").getText(3) + "|" + listing.field("SIZE").getText(3) + "|" +
                       listing.field("DATE").getText() + "|" + listing.field("DESCRIPTIO").getText(2) + "|" +
                       listing.field("DLCOUNT").getText(3));
    }
    guard.close();
    // Records without a date read back as this blank date pattern. In the expected rows, one
    // string is split after \xA1 because a hex escape runs on over the hex digits that follow,
    // which would swallow the 'a'.
    const std::string blankDate = "  /  /  ";
    // The sizes of the archives come from zip; these are small enough to
    // take 4, 5 and 1 kilobytes with any deflate level.
    EXPECT_EQ(rows, (std::vector<std::string>{
                        " 0|||" + blankDate + "|                    Demo BBS - New uploads|",
                        " 0|||" + blankDate + "|Files uploaded by callers. Please describe your uploads!|",
                        " 0|||" + blankDate + "||",
                        " 1|ARCHIE.ZIP|4|03/15/96|Archie file finder 2.1                        John Smith|12",
                        " 2|||" + blankDate + "|Searches the file lists of every area|",
                        " 2|||" + blankDate + "|by name or by words of the description.|",
                        " 1|BANNER.TXT|3|11/02/95|Welcome banner shown after logon              Sysop|40",
                        " 1|CHECKERS.ZIP|99|07/20/96|Checkers against the computer,                Mary Jones|3",
                        " 2|||" + blankDate + "|three levels of play.|",
                        " 0|||" + blankDate + "|--- Older uploads ---|",
                        " 1|DEMOTEXT.DOC|2|01/01/95|Demo text document                            Jos\x82 Garc\xA1"
                        "a|0",
                        " 1|GONE.ZIP|12|03/03/95|Removed program (its file is missing)         Old Uploader|7",
                        " 2|||" + blankDate + "|The file was deleted from the folder.|",
                        " -1|HIDDEN.TXT|1|05/05/95|Hidden notes for the sysop                    Sysop|1",
                        "*1|OLDSTUFF.ZIP|1|09/09/94|Old stuff nobody wants.                       Old Uploader|2",
                        " 2|||" + blankDate + "|Marked deleted while its file still exists;|",
                        " 2|||" + blankDate + "|the purge removes these lines with it.|",
                        " 1|README.|1|02/02/97|Read me first (a file without extension)      Sysop|5",
                        " 1|NOTES.TXT|1|04/04/97|Notes (notes.txt on disk)                     Ann Lee|0",
                        " 1|LOST.TXT|2|04/04/95|Lost text (its file is missing)               Ann Lee|0",
                        " 0|||" + blankDate + "|End of the upload list.|",
                    }));
}

// Each listed file compared with its folder the way the check does: names
// with a dot added when they have none, compared ignoring case; sizes in
// kilobytes rounded up; dates as MM/DD/YY.
TEST_F(DemoInstallation, ListingsDisagreeWithTheirFoldersOnlyWhereDocumented) {
    std::set<std::string> findings;
    std::vector<std::pair<char, std::string>> disks;   // drive letter by disk name
    for (const char* area : {"FILES", "UTILS", "GAMES"}) {
        DataBase areaTable(std::string("AREAS\\") + area);
        OpenTable areaGuard(areaTable);
        for (; !areaTable.eof(); areaTable.skip()) {
            const std::string listingName = areaTable.field("DIRFILE").getText(3);
            const std::string disk = areaTable.field("DISKNAME").getText(3);
            // Any disk name other than these two maps to E:. The archive disk therefore reaches
            // E:, which has no folder.
            const char drive = disk == "FIXED DISK" ? 'C' : disk == "DEMO CD" ? 'D' : 'E';
            // DIRPATH starts and ends with a backslash, so the result reads like
            // "C:\FILES\UPLOADS\", and "*.*" can be added directly.
            const std::string folder = std::string(1, drive) + ":" + areaTable.field("DIRPATH").getText(3);

            struct OnDisk {
                std::uint64_t size;
                std::string date;
                bool claimed = false;
            };
            std::map<std::string, OnDisk> files;   // by upper-case name with a dot
            FileFinder finder;
            // findFirst and findNext return true when no entry is found. The loop below therefore
            // runs while entries keep coming.
            bool none = finder.findFirst(folder + "*.*");
            // A failed search is told apart from an empty folder. The offline archive disk gives
            // FILES004 its "unreadable" finding.
            if (finder.searchFailed()) findings.insert(listingName + " unreadable");
            for (; !none; none = finder.findNext()) {
                std::string name = finder.name();
                // A name without a dot gets one, so README on disk matches the listed "README.".
                if (name.find('.') == std::string::npos) name += '.';
                // Upper case makes notes.txt on disk match the listed NOTES.TXT.
                for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                files[name] = {finder.size(), formatDate(finder.date())};
            }

            DataBase listing("DIRFILES\\" + listingName.substr(7, 1) + "\\" + listingName);
            OpenTable guard(listing);
            for (; !listing.eof(); listing.skip()) {
                // Only file records are compared. Headers, blank lines and description
                // continuation lines carry no name, size or date.
                if (Listing::kindCharacter(listing) != Listing::fileKind) continue;
                const std::string name = listing.field("DOSNAME").getText(3);
                // A listed name with no file in the folder is reported as missing. A found file is
                // marked claimed, so it is not reported again as unlisted.
                auto file = files.find(name);
                if (file == files.end()) {
                    findings.insert(listingName + " missing " + name);
                    continue;
                }
                file->second.claimed = true;
                // The size is rounded up to whole kilobytes: 3000 bytes give (3000 + 1023) / 1024
                // = 3, 1024 gives 1, and 1025 gives 2.
                if (listing.field("SIZE").getInteger() != static_cast<long>((file->second.size + 1023) / 1024))
                    findings.insert(listingName + " size " + name);
                if (listing.field("DATE").getText() != file->second.date) findings.insert(listingName + " date " + name);
            }
            guard.close();
            // Files that no record of this listing named are reported as unlisted.
            for (const auto& [name, file] : files)
                if (!file.claimed) findings.insert(listingName + " unlisted " + name);
        }
        areaGuard.close();
    }
    // A set ignores order and merges duplicates, so each documented fault has to appear once and
    // nothing else may.
    EXPECT_EQ(findings, (std::set<std::string>{
                            "FILES001.DBF missing GONE.ZIP", "FILES001.DBF missing LOST.TXT",
                            "FILES001.DBF size CHECKERS.ZIP", "FILES001.DBF date DEMOTEXT.DOC",
                            "FILES001.DBF unlisted EXTRA.TXT", "FILES001.DBF unlisted NEWUP.ZIP",
                            "FILES001.DBF unlisted NODIZ.ZIP", "FILES004.DBF unreadable",
                            "FILES004.DBF missing OLDGAME.ZIP", "FILES004.DBF missing OLDTOOL.ZIP",
                            "UTILS001.DBF unlisted PACKER.ZIP", "UTILS003.DBF unlisted CDINFO.TXT",
                        }));
}

TEST_F(DemoInstallation, DrivesMapToTheInstallationAndTheCdRom) {
    // hostPath maps D: to the relative link folder dosdevices/d:, keeping the rest of the path and
    // turning backslashes into slashes.
    EXPECT_EQ(hostPath("D:\\PROGRAMS\\EDIT.EXE"), "dosdevices/d:/PROGRAMS/EDIT.EXE");
    // Following that link has to reach the installation's CDROM folder. C: likewise has to reach
    // the installation itself.
    EXPECT_TRUE(fs::equivalent(hostPath("D:\\PROGRAMS\\EDIT.EXE"), "CDROM/PROGRAMS/EDIT.EXE"));
    EXPECT_TRUE(fs::equivalent(hostPath("C:\\FILES\\UPLOADS\\"), "FILES/UPLOADS"));
    // A DOS name in any letter case finds notes.txt, which is stored in lower case.
    EXPECT_TRUE(fileExists("c:\\files\\uploads\\Notes.Txt"));
    EXPECT_TRUE(fs::is_regular_file("FILES/UPLOADS/notes.txt"));
    // The archive disk's drive E: has no mapping, so neither its root nor its folder exists.
    EXPECT_FALSE(folderExists("E:\\"));
    EXPECT_FALSE(folderExists("E:\\ARCHIVE\\"));
}

TEST_F(DemoInstallation, TheCdIndexListsTheCdFilesFolderByFolder) {
    DataBase catalog("C:\\MDC\\CTL\\_MDC.DBF");
    OpenTable catalogGuard(catalog);
    std::vector<std::string> discs;
    for (; !catalog.eof(); catalog.skip())
        discs.push_back(catalog.field("DRIVELTR").getText(3) + "|" + catalog.field("DISKNUM").getText(3) + "|" +
                        catalog.field("NDXFILE").getText(3));
    catalogGuard.close();
    // The catalog lists disc 2 before disc 1. Disc 2 has no index file, which the next line
    // checks.
    EXPECT_EQ(discs, (std::vector<std::string>{"D|2|CD000002.DBF", "D|1|CD000001.DBF"}));
    EXPECT_FALSE(fileExists("C:\\MDC\\DISKINFO\\CD000002.DBF"));

    DataBase index("C:\\MDC\\DISKINFO\\CD000001.DBF");
    OpenTable guard(index);
    std::vector<std::string> folders;   // each folder's run, in order
    std::set<std::string> indexed;
    for (; !index.eof(); index.skip()) {
        const std::string folder = index.field("PATH").getText(3);
        const std::string path = "D:" + folder + index.field("FILENAME").getText(3);
        SCOPED_TRACE(path);
        // A folder is added only when it differs from the one before. If a folder came back after
        // another one, it would appear twice and fail the comparison, so the index has to keep
        // each folder's files together.
        if (folders.empty() || folders.back() != folder) folders.push_back(folder);
        FileFinder finder;
        // The exact path must be found (false means found), and the index's size and date must
        // match the file on the CD.
        ASSERT_FALSE(finder.findFirst(path));
        EXPECT_EQ(static_cast<std::uint64_t>(index.field("SIZE").getInteger()), finder.size());
        EXPECT_EQ(index.field("DATE").getText(), formatDate(finder.date()));
        // Each indexed file is turned into a path relative to the link. It is then compared with
        // the files under CDROM, so the index has to cover the CD exactly, with nothing extra and
        // nothing left out.
        indexed.insert(fs::path(hostPath(path)).lexically_relative("dosdevices/d:").string());
    }
    guard.close();
    EXPECT_EQ(folders, (std::vector<std::string>{"\\", "\\PROGRAMS\\", "\\UTILS\\"}));

    std::set<std::string> onCd;
    for (const auto& entry : fs::recursive_directory_iterator("CDROM"))
        if (entry.is_regular_file()) onCd.insert(entry.path().lexically_relative("CDROM").string());
    EXPECT_EQ(indexed, onCd);
}

TEST_F(DemoInstallation, ArchivesCarryFileIdDizAndTheArchiverCommandUnpacksThem) {
    for (const char* zip : {"FILES/UPLOADS/ARCHIE.ZIP", "FILES/UPLOADS/CHECKERS.ZIP", "FILES/UPLOADS/OLDSTUFF.ZIP",
                            "FILES/UPLOADS/NEWUP.ZIP", "FILES/UPLOADS/NODIZ.ZIP", "UTILS/ARC/ZIPTOOL.ZIP",
                            "UTILS/ARC/SHRINK.ZIP", "UTILS/ARC/PACKER.ZIP", "GAMES/ARCADE/MUNCHER.ZIP",
                            "GAMES/BOARD/CHESS.ZIP"}) {
        SCOPED_TRACE(zip);
        ProgramRun list = runProgram("unzip", {"-Z1", zip});
        ASSERT_EQ(list.exitCode, 0) << list.errors;
        const std::vector<std::string> members = linesOf(list.output);
        // The member name is compared exactly, in upper case. Only NODIZ.ZIP may lack it.
        const bool hasDiz = std::find(members.begin(), members.end(), "FILE_ID.DIZ") != members.end();
        EXPECT_EQ(hasDiz, std::string(zip) != "FILES/UPLOADS/NODIZ.ZIP") << list.output;
    }

    // The template as the program fills it: quoted absolute paths, the work
    // folder with its separator, one member or a pattern for all of them.
    DataBase archivers("CTL\\_XARC");
    OpenTable guard(archivers);
    // The first record of _XARC is ZIP's, as the control table test shows.
    const std::string command = archivers.field("COMMAND").getText(3);
    guard.close();
    // Each run starts from an empty WORK/RUN. The placeholders are filled once each: the zip path
    // quoted and absolute, the destination with a trailing slash, and the members as given. The
    // shell's exit status is ignored, so the result is judged only by what lands in the folder.
    auto unpack = [&](const std::string& zip, const std::string& members) {
        fs::remove_all("WORK/RUN");
        fs::create_directory("WORK/RUN");
        std::string line = replaced(command, "%SOURCE%", shellQuoted(fs::absolute(zip).string()));
        line = replaced(line, "%DESTPATH%", shellQuoted(fs::absolute("WORK/RUN").string() + "/"));
        line = replaced(line, "%DESTFILE%", members);
        runProgram("/bin/sh", {"-c", line + " > /dev/null 2>&1"});
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator("WORK/RUN")) names.insert(entry.path().filename().string());
        return names;
    };
    EXPECT_EQ(unpack("FILES/UPLOADS/ARCHIE.ZIP", shellQuoted("FILE_ID.DIZ")), std::set<std::string>{"FILE_ID.DIZ"});
    EXPECT_EQ(readFile("WORK/RUN/FILE_ID.DIZ"),
              "Archie file finder 2.1\r\nSearches the file lists of every area\r\n"
              "by name or by words of the description.\r\n");
    // Asking NODIZ.ZIP for FILE_ID.DIZ must leave the folder empty.
    EXPECT_EQ(unpack("FILES/UPLOADS/NODIZ.ZIP", shellQuoted("FILE_ID.DIZ")), std::set<std::string>{});
    EXPECT_EQ(unpack("FILES/UPLOADS/NODIZ.ZIP", shellQuoted("*")), (std::set<std::string>{"LICENSE", "README.TXT"}));
    // An empty member list unpacks every member.
    EXPECT_EQ(unpack("FILES/UPLOADS/ARCHIE.ZIP", ""),
              (std::set<std::string>{"ARCHIE.DOC", "ARCHIE.EXE", "FILE_ID.DIZ"}));
    fs::remove_all("WORK/RUN");
}

TEST_F(DemoInstallation, HelpIsMoreThanAPageOfLinesThatFitTheScreen) {
    const std::vector<std::string> lines = linesOf(readFile("HELP/VRK.HLP"));
    // The help must be more than 23 lines, and no line may exceed 78 characters. The size counts
    // any CR left on a line.
    EXPECT_GT(lines.size(), 23u);
    for (const std::string& line : lines) EXPECT_LE(line.size(), 78u) << line;
    // Each topic is searched as a substring of the whole text, so "/C " with its blank does not
    // match inside longer options.
    const std::string help = readFile("HELP/VRK.HLP");
    for (const char* topic : {"Enter", "F5", "F6", "Q, Esc", "/A:", "/D:", "/SNEW", "/SOLD", "/C ", "/I ", "/R ",
                              "--home", "--help", "--version"})
        EXPECT_NE(help.find(topic), std::string::npos) << topic;
}

// An independent reader sees the tables as our layer wrote them.
TEST_F(DemoInstallation, AnIndependentReaderReadsTheTables) {
    // dbfread shows the logical values as T and F, and the field list with each field's type,
    // width and decimals.
    EXPECT_EQ(oracleOutput("dbf_dump.py", {"dbfread", "CTL/_DNAMES.DBF"}),
              "fields DISKNAME:C:20:0 DRIVELETTE:C:1:0 ONLINE:L:1:0 CDROM:L:1:0 DISKNUMBER:N:3:0\n"
              " |FIXED DISK|C|T|F|0\n"
              " |DEMO CD|D|T|T|1\n"
              " |ARCHIVE DISK|E|F|F|0\n");
    // The second reader, "dbf", has to decode the box characters and accented letters of the game
    // listing into the same Unicode text.
    const std::vector<std::string> games = linesOf(oracleOutput("dbf_dump.py", {"dbf", "DIRFILES/1/GAMES001.DBF"}));
    EXPECT_EQ(games, (std::vector<std::string>{
                         "fields ENTRYTYPE:N:2:0 DOSNAME:C:12:0 SIZE:N:4:0 DATE:D:8:0 DESCRIPTIO:C:76:0 DLCOUNT:N:5:0",
                         " |0||||\u2554\u2550\u2550\u2550 Arcade games \u2550\u2550\u2550\u2557|",
                         " |1|INVADERS.EXE|7|19940606|Space invaders \u00abdeluxe\u00bb                       John Smith|50",
                         " |1|MUNCHER.ZIP|8|19950303|Muncher - eat the dots, flee the ghosts       Jos\u00e9 Garc\u00eda|33",
                         " |2||||Gr\u00fcn edition with 20 mazes.|",
                         " |1|RACER.EXE|8|19950707|Caf\u00e9 racer                                    Mary Jones|8",
                     }));
    const std::vector<std::string> uploads = linesOf(oracleOutput("dbf_dump.py", {"dbfread", "DIRFILES/1/FILES001.DBF"}));
    // 22 lines are the fields line plus the 21 records of the upload listing. Index 15 is the 15th
    // record, the deleted one, and index 14 is the hidden one with entry type -1.
    ASSERT_EQ(uploads.size(), 22u);
    EXPECT_EQ(uploads[15], "*|1|OLDSTUFF.ZIP|1|19940909|Old stuff nobody wants.                       Old Uploader|2");
    EXPECT_EQ(uploads[14], " |-1|HIDDEN.TXT|1|19950505|Hidden notes for the sysop                    Sysop|1");
}

TEST_F(DemoInstallation, FilesCarryTheirFixedDates) {
    struct stat st {};
    ASSERT_EQ(stat("FILES/UPLOADS/NEWUP.ZIP", &st), 0);
    // Date takes day, month and year in that order. The builder sets fixed modification times,
    // including a leap day, and localDate reads them back as local dates.
    EXPECT_EQ(localDate(st.st_mtime), (Date{14, 2, 2003}));
    ASSERT_EQ(stat("DIRFILES/1/FILES001.DBF", &st), 0);
    EXPECT_EQ(localDate(st.st_mtime), (Date{1, 6, 1999}));
    ASSERT_EQ(stat("GAMES/BOARD/GO.EXE", &st), 0);
    EXPECT_EQ(localDate(st.st_mtime), (Date{29, 2, 1996}));
}

// Table headers carry the day they were written; everything else is the
// same, byte for byte and date for date, whenever the demo is built.
TEST(DemoBuilder, BuildsTheSameDemoEveryTime) {
    TempDir dir;
    // Two builds into new folders give two trees that should match.
    ASSERT_EQ(runProgram(kVrkdemo, {(dir / "one").string()}).exitCode, 0);
    ASSERT_EQ(runProgram(kVrkdemo, {(dir / "two").string()}).exitCode, 0);
    std::size_t compared = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir / "one")) {
        const fs::path relative = entry.path().lexically_relative(dir / "one");
        const fs::path twin = dir / "two" / relative;
        SCOPED_TRACE(relative.string());
        // Links are compared by their target text, not followed.
        if (entry.is_symlink()) {
            EXPECT_EQ(fs::read_symlink(entry.path()), fs::read_symlink(twin));
            continue;
        }
        ASSERT_EQ(entry.is_directory(), fs::is_directory(twin));
        if (entry.is_directory()) continue;
        std::string one = readFile(entry.path()), two = readFile(twin);
        // Bytes 1 to 3 of a dBASE header hold the last update date, so they are masked in both
        // copies. That leaves the build day as the only allowed difference.
        if (relative.extension() == ".DBF") {
            one.replace(1, 3, "ymd");
            two.replace(1, 3, "ymd");
        }
        EXPECT_EQ(one, two);
        // Modification times must also match, not only contents.
        EXPECT_EQ(fs::last_write_time(entry.path()), fs::last_write_time(twin));
        ++compared;
    }
    // More than 50 files must have been compared, so a walk that found too few files would fail.
    EXPECT_GT(compared, 50u);
}

TEST(DemoBuilder, RefusesAFolderThatIsNotEmptyOrNotAFolder) {
    TempDir dir;
    dir.writeFile("busy/KEEP.TXT", "x");
    ProgramRun run = runProgram(kVrkdemo, {(dir / "busy").string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors, "vrkdemo: " + (dir / "busy").string() + " exists and is not empty; give a new or empty folder.\n");
    // The refused folder still holds only its one file, so nothing was written into it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "busy"), fs::directory_iterator()), 1);

    run = runProgram(kVrkdemo, {(dir / "busy/KEEP.TXT").string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors, "vrkdemo: " + (dir / "busy/KEEP.TXT").string() + " exists and is not a folder.\n");

    // Without arguments, the builder exits with status 2 and prints its usage.
    run = runProgram(kVrkdemo, {});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.errors.find("usage: vrkdemo DIR"), std::string::npos);

    // A new folder, its parents included, is made.
    run = runProgram(kVrkdemo, {(dir / "new/demo").string()});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    // A folder that did not exist, along with its missing parent, is created and filled.
    EXPECT_TRUE(fs::is_regular_file(dir / "new/demo/CTL/_GSET.DBF"));
}

TEST(DemoBuilder, SaysSoWhenZipIsMissing) {
    TempDir dir;
    // PATH holds no usable folder, so zip cannot be found. The builder's path contains a slash, so
    // env runs it without searching PATH.
    ProgramRun run = runProgram("env", {"PATH=/nonexistent", kVrkdemo, (dir / "demo").string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors, "vrkdemo: The program zip was not found; install it (Debian package zip).\n");
}

}  // namespace
