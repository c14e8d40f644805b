/*
 * Tests that importing a folder reads each archive's FILE_ID.DIZ through an external archiver into
 * a per-run work folder under WORK, replaces the description of an entry already listed, turns a
 * new-file entry into a file entry and appends new archives. An area run reports each problem on
 * one line and goes on to the next directory, and an empty TEMPDIR setting fails with a clear
 * message. output() swaps the run's paths for fixed words so whole command lines can be compared.
 */
#include "maintenance/importfiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "catalog/listing.h"
#include "maintenance/batchdriver.h"
#include "listingfixture.h"
#include "support/archives.h"

namespace fs = std::filesystem;

namespace {

// Pads the line to one past the description width and appends the owner, so the owner starts at a
// fixed column.
std::string entryText(const std::string& line, const std::string& owner) {
    return line + std::string(Listing::descriptionLineWidth + 1 - line.size(), ' ') + owner;
}

class ImportFilesTest : public ListingFixture {
protected:
    void SetUp() override {
        ListingFixture::SetUp();
        writeArchiverTable();
        fs::create_directories("WORK");
    }

    // An archive in the folder, dated at noon of 14 February 2003.
    void archive(ArchiveKind kind, const std::string& path, const std::vector<ArchiveMember>& members) {
        makeArchive(kind, path, members);
        setDate(path, 2003, 2, 14);
    }
    // Rounds up to whole kilobytes: 1025 bytes gives (1025 + 1023) / 1024 = 2.
    static std::string kilobytes(const std::string& path) { return std::to_string((fs::file_size(path) + 1023) / 1024); }

    // The output with the paths of this run's folders as words.
    std::string output(const BatchConsole& console) const {
        // The work folder ends in six random characters, so it is replaced after the home path has
        // become <home>.
        std::string text = std::regex_replace(console.output(), std::regex(home.path().string()), "<home>");
        return std::regex_replace(text, std::regex("<home>/WORK/vireka-[A-Za-z0-9]{6}/"), "<work>/");
    }
};

// The unzip options extract without overwrite prompts, drop stored folders, match names regardless
// of case and keep quiet.
const std::string zipCommand = "unzip -o -j -C -qq ";

TEST_F(ImportFilesTest, ArchivesWithADescriptionAreListedOrGetItReplaced) {
    // listed.zip has a lower-case name and lower-case file_id.diz, yet it still replaces the
    // description of LISTED.ZIP. NODIZ.ZIP has no description, so it is run but not imported, and
    // README.TXT is no archive, so it is not run at all.
    archive(ArchiveKind::zip, "FILES/UP/NEW.ZIP", {{"FILE_ID.DIZ", "New upload\r\nsecond line\r\n"}, {"NEW.EXE", "MZ"}});
    archive(ArchiveKind::zip, "FILES/UP/listed.zip", {{"file_id.diz", "Replaced text\r\n"}});
    archive(ArchiveKind::zip, "FILES/UP/NODIZ.ZIP", {{"README", "no description"}});
    archive(ArchiveKind::sevenZip, "FILES/UP/TOOL.7Z", {{"FILE_ID.DIZ", "A 7-Zip tool\r\n"}});
    archive(ArchiveKind::arj, "FILES/UP/OLD.ARJ", {{"FILE_ID.DIZ", "An ARJ oldie\r\n"}});
    archive(ArchiveKind::lha, "FILES/UP/PACK.LZH", {{"FILE_ID.DIZ", "An LHA pack\r\n"}});
    archive(ArchiveKind::zip, "FILES/UP/-rf.zip", {{"FILE_ID.DIZ", "Only a name\r\n"}});
    archive(ArchiveKind::zip, "FILES/UP/WAITING.ZIP", {{"FILE_ID.DIZ", "Was waiting\r\n"}});
    makeFile("FILES/UP/README.TXT", 100, 2003, 2, 14);
    writeListing(1, {{"0", "", "", "", "Header"},
                     {"1", "LISTED.ZIP", "99", "19950101", entryText("Old text", "Mary Jones"), "7"},
                     {"2", "", "", "", "old second line"},
                     {"0", "", "", "", "The end"},
                     {"4", "WAITING.ZIP", "1", "19990101", "", "0"}});

    BatchConsole console;
    FileImporter importer(catalog);
    EXPECT_TRUE(importFiles(importer, catalog, "FILES", 1));

    // A listed archive keeps its size, date, count and owner; a new-file
    // entry becomes a file entry; new archives come last, in folder order,
    // with their size, their date with its century and no download count.
    EXPECT_EQ(listing(1), (Lines{" |0||||Header|",
                                 " |1|LISTED.ZIP|99|19950101|" + entryText("Replaced text", "Mary Jones") + "|7",
                                 " |2||||old second line|",
                                 " |0||||The end|",
                                 " |1|WAITING.ZIP|1|19990101|Was waiting|0",
                                 " |1|-rf.zip|" + kilobytes("FILES/UP/-rf.zip") + "|20030214|Only a name|",
                                 " |1|NEW.ZIP|" + kilobytes("FILES/UP/NEW.ZIP") + "|20030214|New upload|",
                                 " |2||||second line|",
                                 " |1|OLD.ARJ|" + kilobytes("FILES/UP/OLD.ARJ") + "|20030214|An ARJ oldie|",
                                 " |1|PACK.LZH|" + kilobytes("FILES/UP/PACK.LZH") + "|20030214|An LHA pack|",
                                 " |1|TOOL.7Z|" + kilobytes("FILES/UP/TOOL.7Z") + "|20030214|A 7-Zip tool|"}));
    EXPECT_EQ(oracleTable("dbfread", (home / "DIRFILES/1/FILES001.DBF").string()).size(), 11u);

    // Archives are run in byte order of their names: -rf.zip first and listed.zip last, after
    // every upper-case name. Each path is quoted in full.
    const std::string up = "'<home>/dosdevices/c:/FILES/UP/";
    const std::string dizTo = "' 'FILE_ID.DIZ' -d '<work>/UNPACK/' > /dev/null 2>&1";
    EXPECT_EQ(output(console),
              "\nImporting: C:\\FILES\\UP\\"
              "\nExecuting: " + zipCommand + up + "-rf.zip" + dizTo +
              "\nImporting: -rf.zip"
              "\nExecuting: " + zipCommand + up + "NEW.ZIP" + dizTo +
              "\nImporting: NEW.ZIP"
              "\nExecuting: " + zipCommand + up + "NODIZ.ZIP" + dizTo +
              "\nExecuting: arj e -y " + up + "OLD.ARJ' '<work>/UNPACK/' 'FILE_ID.DIZ' file_id.diz > /dev/null 2>&1"
              "\nImporting: OLD.ARJ"
              "\nExecuting: lhasa xfiqw='<work>/UNPACK/' " + up + "PACK.LZH' 'FILE_ID.DIZ' file_id.diz > /dev/null 2>&1"
              "\nImporting: PACK.LZH"
              "\nExecuting: 7zz e -y -ssc- -o'<work>/UNPACK/' " + up + "TOOL.7Z' 'FILE_ID.DIZ' > /dev/null 2>&1"
              "\nImporting: TOOL.7Z"
              "\nExecuting: " + zipCommand + up + "WAITING.ZIP" + dizTo +
              "\nImporting: WAITING.ZIP"
              "\nExecuting: " + zipCommand + up + "listed.zip" + dizTo +
              "\nImporting: listed.zip");
}

// Each problem is one line and the run goes on: a bomb is stopped, a name
// the listing cannot hold is not run at all, an unreadable folder leaves
// its listing exactly as it was. Nothing outside the run's own work folder
// is touched, and that folder is gone afterwards.
TEST_F(ImportFilesTest, AnAreaRunReportsEachProblemAndGoesOn) {
    archive(ArchiveKind::zip, "FILES/UP/ONE.ZIP", {{"FILE_ID.DIZ", "One\r\n"}});
    // A 4 MB description, far past the 64 KB file limit set below, so the archiver is stopped.
    archive(ArchiveKind::zip, "FILES/GAMES/BOMB.ZIP", {{"FILE_ID.DIZ", std::string(4 * 1024 * 1024, ' ')}});
    archive(ArchiveKind::zip, "FILES/GAMES/LONGFILENAME.ZIP", {{"FILE_ID.DIZ", "Long\r\n"}});
    archive(ArchiveKind::zip, "FILES/GAMES/GOOD.ZIP", {{"FILE_ID.DIZ", "Good\r\n"}});
    makeFile("FILES/GAMES/LONGFILENAME.TXT", 10, 2003, 2, 14);
    // A file the operator left in WORK must survive the run; the check at the end shows this.
    home.writeFile("WORK/operator.txt", "left by the operator");
    // Directory 3 lies on drive D:, which has no dosdevices entry, so its listing bytes are kept
    // to check that they are unchanged.
    const std::string discListing = fileBytes(listingPath(3));

    BatchConsole console;
    {
        UnpackLimits limits = UnpackLimits::forDescription();
        limits.fileBytes = 64 * 1024;
        FileImporter importer(catalog, limits);
        // The run counts as failed because at least one directory's import is not complete, but
        // every directory is still visited.
        EXPECT_FALSE(runOnDirectories(
            0, [&] { return catalog.directoryCount("FILES"); },
            [&](long number) { return importFiles(importer, catalog, "FILES", number).complete(); }));
    }
    EXPECT_EQ(listing(1).back(), " |1|ONE.ZIP|1|20030214|One|");
    // Only GOOD.ZIP is imported: the bomb was stopped, and LONGFILENAME.ZIP has a 12-character
    // base name plus extension that the listing cannot hold.
    EXPECT_EQ(listing(2), (Lines{" |0||||Header|", " |1|GOOD.ZIP|1|20030214|Good|"}));
    EXPECT_EQ(fileBytes(listingPath(3)), discListing);
    EXPECT_FALSE(fs::exists("DIRFILES/3/FILES003.$$$"));

    const std::string text = output(console);
    for (const char* line : {"\nBOMB.ZIP: the archiver was stopped: a file it unpacked is larger than 64 KB.",
                             "\nLONGFILENAME.ZIP: name too long for the listing; not imported.",
                             "\nImporting: D:\\CD\\\nDirectory D:\\CD\\ cannot be read: drive D: has no dosdevices entry "
                             "(<home>/dosdevices/d: is missing). "
                             "Listing left unchanged."})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    // No command line holds that name followed by its closing quote, so no archiver was ever run
    // on it.
    EXPECT_EQ(text.find("LONGFILENAME.ZIP' "), std::string::npos) << "nothing is run for it";

    // The run's own work folder is gone, and the operator's file is all that is left.
    EXPECT_EQ(namesIn("WORK"), std::vector<std::string>{"operator.txt"});
}

TEST_F(ImportFilesTest, AnEmptyTempDirIsAClearError) {
    // The settings are written with an empty TEMPDIR, so building an importer must throw
    // MessageError before any import starts.
    writeSettingsTables(false, "", "");
    readConfiguration();
    try {
        FileImporter importer(catalog);
        FAIL() << "an importer without a work folder";
    } catch (const MessageError& failure) {
        EXPECT_EQ(failure.text(), "CTL\\_TEMPDIR.DBF names no folder for work files (TEMPDIR is empty).");
    }
}

}  // namespace
