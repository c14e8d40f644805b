/*
 * Tests how archivers are driven when descriptions are taken from uploads. fillCommandTemplate
 * fills command templates and archiveExtension picks the table key from a file name. The
 * ExtractDescriptionTest fixture builds an ArchiverCommands and a WorkFolder and reads the
 * archiver table; its extract helper runs a DescriptionExtractor on one file under FILES and
 * records whether that run reported problems. Other tests pass hostile names, links, climbing
 * members, bombs and hangs through the extractor or straight through runArchiver with
 * UnpackLimits, and check the console lines and what is left on disk.
 */
#include "maintenance/archivers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "maintenance/description.h"
#include "listingfixture.h"
#include "support/archives.h"
#include "support/program.h"
#include "support/screentest.h"
#include "support/tables.h"
#include "support/tempdir.h"
#include "wnbbase/workfolder.h"

namespace fs = std::filesystem;

namespace {

TEST(CommandTemplate, EachPlaceholderOnceQuotedAndNothingElse) {
    // The values are, in order, the source archive, the destination folder and the destination
    // file, as the first case maps them to %SOURCE%, %DESTPATH% and %DESTFILE%.
    const CommandValues values{"/bbs/files/a b.zip", "/bbs/work/", "FILE_ID.DIZ"};
    const struct {
        const char* commandTemplate;
        std::string command;
    } cases[] = {
        {"unzip -o %SOURCE% %DESTFILE% -d %DESTPATH%", "unzip -o '/bbs/files/a b.zip' 'FILE_ID.DIZ' -d '/bbs/work/'"},
        {"x %SOURCE% %SOURCE%", "x '/bbs/files/a b.zip' %SOURCE%"},
        {"7zz e -o%DESTPATH% %SOURCE%", "7zz e -o'/bbs/work/' '/bbs/files/a b.zip'"},
        {"copy %source% %DESTPATH%", "copy %source% '/bbs/work/'"},
        {"no placeholders", "no placeholders"},
        {"%SOURCE%DESTPATH%", "'/bbs/files/a b.zip'DESTPATH%"},
    };
    // Each case in turn: a second %SOURCE% stays as typed, lower case %source% is no placeholder,
    // -o%DESTPATH% is filled in place, and in %SOURCE%DESTPATH% only SOURCE matches, because its
    // closing % was consumed, so DESTPATH% stays literal.
    for (const auto& c : cases) EXPECT_EQ(fillCommandTemplate(c.commandTemplate, values), c.command) << c.commandTemplate;

    // A value that holds a placeholder's name is not filled in again.
    EXPECT_EQ(fillCommandTemplate("a %SOURCE% b %DESTPATH%", {"/f/%DESTPATH%.zip", "/w/", ""}),
              "a '/f/%DESTPATH%.zip' b '/w/'");
    // A single quote inside a value closes the quoting, is escaped, and reopens it: it's becomes
    // 'it'\''s'.
    EXPECT_EQ(fillCommandTemplate("a %SOURCE%", {"/f/it's.zip", "", ""}), "a '/f/it'\\''s.zip'");
}

// SRC.TAR.GZ gives TAR.GZ, not GZ. A name with no dot, or with nothing after its dot, gives an
// empty extension.
TEST(CommandTemplate, TheExtensionIsEverythingAfterTheFirstDot) {
    EXPECT_EQ(archiveExtension("NEWUP.ZIP"), "ZIP");
    EXPECT_EQ(archiveExtension("SRC.TAR.GZ"), "TAR.GZ");
    EXPECT_EQ(archiveExtension("README"), "");
    EXPECT_EQ(archiveExtension("README."), "");
}

// A FILE_ID.DIZ as uploaders write them: code page characters, CR LF, a
// line too long for one description line, a blank line, and a line that
// leaves a carry of 44 characters.
const std::string descriptionText =
    "Gr\x81n Tool 2.0 \xAE" "deluxe\xAF\r\n"
    "Finds the files of every area by name or by words of their descriptions, fast.\r\n"
    "\r\n" +
    std::string(40, 'A') + " " + std::string(44, 'B') + "\r\n"
    "Freeware.\r\n";

// The reflow keeps code page bytes as they are and splits the long second line at a space. The
// carry before the blank line becomes its own line, with a trailing space, and no empty line is
// kept. The 85-character line splits at its space into 40 A's and 44 B's.
const std::vector<std::string> descriptionLines = {
    "Gr\x81n Tool 2.0 \xAE" "deluxe\xAF",
    "Finds the files of every area by name or by",
    "words of their descriptions, fast. ",   // the carry before the blank line
    std::string(40, 'A'),
    std::string(44, 'B'),
    "Freeware."};

class ExtractDescriptionTest : public ::testing::Test {
protected:
    void SetUp() override {
        writeArchiverTable();
        fs::create_directories("WORK");
        fs::create_directories("FILES");
        work = std::make_unique<WorkFolder>("WORK\\");
        commands = std::make_unique<ArchiverCommands>();
    }

    // The description of FILES\<name>, or "(none)".
    std::string extract(const std::string& name, const UnpackLimits& limits = UnpackLimits::forDescription()) {
        // The extractor gets the fixture's commands, the work folder's path and the limits for
        // this one call.
        DescriptionExtractor extractor(*commands, work->path(), limits);
        std::unique_ptr<std::istream> text = extractor.extractDescription("FILES\\", name);
        // Problems are taken after every call, so the problems field only reflects the most recent
        // extract.
        problems = extractor.takeProblems();
        if (!text) return "(none)";
        std::ostringstream all;
        all << text->rdbuf();
        return all.str();
    }
    // The console collects each "Executing:" line and each one-line problem the extractor prints.
    std::string output() const { return console.screen.output; }

    // A file named PWNED anywhere below the folder but in the work folder.
    bool pwnedOutsideWorkFolder(const fs::path& top) const {
        // The folder from parent_path of the work path is skipped, together with everything under
        // it through disable_recursion_pending. Files the archiver rightly unpacked there are
        // therefore not counted.
        const fs::path inside = fs::path(work->path()).parent_path();
        for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it) {
            if (it->path() == inside) {
                it.disable_recursion_pending();
                continue;
            }
            if (it->path().filename().string().starts_with("PWNED")) return true;
        }
        return false;
    }

    TempDir home{true};
    LineModeConsole console;
    std::unique_ptr<WorkFolder> work;
    std::unique_ptr<ArchiverCommands> commands;
    bool problems = false;
};

TEST_F(ExtractDescriptionTest, EveryArchiverGivesTheDescriptionInEitherLetterCase) {
    // Four archivers with two spellings of the member make eight archives, named UP or LOW plus
    // the kind's extension. README without a dot and TOOL.EXE sit beside the description as
    // decoys.
    for (ArchiveKind kind : {ArchiveKind::zip, ArchiveKind::sevenZip, ArchiveKind::arj, ArchiveKind::lha}) {
        for (const char* member : {"FILE_ID.DIZ", "file_id.diz"}) {
            const std::string name = std::string(member[0] == 'F' ? "UP" : "LOW") + "." + extensionOf(kind);
            makeArchive(kind, "FILES/" + name, {{"README", "no dot"}, {member, descriptionText}, {"TOOL.EXE", "MZ"}});
            const std::string text = extract(name);
            EXPECT_EQ(text, descriptionText) << name;
            std::istringstream in(text);
            EXPECT_EQ(reflowDescription(in), descriptionLines) << name;
            EXPECT_FALSE(problems) << name;
            // An empty work folder after each archive shows the extractor removes what it
            // unpacked.
            EXPECT_TRUE(fs::is_empty(work->path())) << name << ": nothing stays for the next archive";
        }
    }
}

TEST_F(ExtractDescriptionTest, NothingWithoutArchiverDescriptionOrWorkingArchiver) {
    // Three cases give no description: a ZIP without FILE_ID.DIZ, a text file and a file that only
    // has a ZIP name.
    makeArchive(ArchiveKind::zip, "FILES/NODIZ.ZIP", {{"README.TXT", "text"}});
    home.writeFile("FILES/README.TXT", "not an archive");
    home.writeFile("FILES/BROKEN.ZIP", "not a zip at all");
    EXPECT_EQ(extract("NODIZ.ZIP"), "(none)");
    EXPECT_EQ(extract("README.TXT"), "(none)");
    EXPECT_EQ(extract("BROKEN.ZIP"), "(none)");
    EXPECT_FALSE(problems) << "an archiver's own failure is no problem of the run";

    const std::string workPath = work->path();
    // Only the two .ZIP files run unzip; README.TXT has no archiver for its extension, so nothing
    // is executed for it. Both commands discard the archiver's own output.
    EXPECT_EQ(output(), "\nExecuting: unzip -o -j -C -qq '" + (home / "FILES/NODIZ.ZIP").string() +
                            "' 'FILE_ID.DIZ' -d '" + workPath + "' > /dev/null 2>&1"
                            "\nExecuting: unzip -o -j -C -qq '" + (home / "FILES/BROKEN.ZIP").string() +
                            "' 'FILE_ID.DIZ' -d '" + workPath + "' > /dev/null 2>&1")
        << "nothing is run for a text file";

    // A ZIP command naming a program that does not exist. ArchiverCommands is built again so the
    // rewritten table is the one used.
    writeTable(std::string(Archivers::fileName), Archivers::fields, {{"ZIP", "no-such-archiver %SOURCE% %DESTPATH%"}});
    commands = std::make_unique<ArchiverCommands>();
    EXPECT_EQ(extract("NODIZ.ZIP"), "(none)") << "an archiver that is not installed";
}

// Archive names are values for the shell, never code: each archive is
// opened as the plain file it is, and nothing else happens.
TEST_F(ExtractDescriptionTest, HostileNamesAreJustNames) {
    // Each name carries shell syntax: quotes, command substitution, backticks, a leading dash,
    // separators.
    for (const std::string name : {"x';touch PWNED;'.zip", "$(touch PWNED).zip", "`touch PWNED`.zip", "-rf.zip",
                                    "a b;c&d|e.zip"}) {
        makeArchive(ArchiveKind::zip, "FILES/" + name, {{"FILE_ID.DIZ", "Name: " + name + "\r\n"}});
        // Reading back the DIZ with the name inside it shows the archive was opened under exactly
        // that name.
        EXPECT_EQ(extract(name), "Name: " + name + "\r\n");
        EXPECT_TRUE(fs::exists("FILES/" + name));
    }
    EXPECT_FALSE(pwnedOutsideWorkFolder(home.path()));
    EXPECT_FALSE(fs::exists("/PWNED"));
}

TEST_F(ExtractDescriptionTest, ALinkedDescriptionIsNeverRead) {
    home.writeFile("secret.txt", "root:x:0:0:root:/root:/bin/bash\r\n");
    for (ArchiveKind kind : {ArchiveKind::zip, ArchiveKind::sevenZip}) {
        const std::string name = "LINKED." + extensionOf(kind);
        // The member's third value is a path it links to, here the secret file outside FILES.
        makeArchive(kind, "FILES/" + name, {{"FILE_ID.DIZ", "", (home / "secret.txt").string()}});
        EXPECT_EQ(extract(name), "(none)") << name;
        EXPECT_TRUE(problems);
        EXPECT_NE(output().find("\n" + name + ": its FILE_ID.DIZ is a link, a device or a pipe; not read."),
                  std::string::npos)
            << output();
    }
}

// A member named ../../x lands in the work folder (or nowhere), never
// above it.
TEST_F(ExtractDescriptionTest, MembersNeverLandOutsideTheWorkFolder) {
    // Python's zipfile writes the climbing member names as given, so the archive holds relative
    // and absolute names that point above the work folder.
    const std::string script =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
        "for name in ['../../PWNED', '../PWNED.DIZ', '/tmp/PWNED-abs', 'FILE_ID.DIZ']:\n"
        "    z.writestr(name, 'Climbing ' + name + '\\r\\n')\n";
    ProgramRun made = runProgram("/usr/bin/python3", {"-c", script, "FILES/CLIMB.ZIP"});
    ASSERT_EQ(made.exitCode, 0) << made.errors;
    // The description run extracts only FILE_ID.DIZ and yields its text.
    EXPECT_EQ(extract("CLIMB.ZIP"), "Climbing FILE_ID.DIZ\r\n");

    // Then every member is unpacked, with "*" as the destination file, the first archiver command
    // for Debian and the viewer's limits. The run must finish unstopped while nothing lands
    // outside the work folder or at the absolute path.
    const UnpackResult all = runArchiver(
        fillCommandTemplate(debianArchivers[0].command, {(home / "FILES/CLIMB.ZIP").string(), work->path(), "*"}),
        work->path(), UnpackLimits::forViewer(), ProcessOutput::discarded, "CLIMB.ZIP");
    EXPECT_FALSE(all.stopped()) << all.problem;
    EXPECT_FALSE(pwnedOutsideWorkFolder(home.path()));
    EXPECT_FALSE(fs::exists("/tmp/PWNED-abs"));
}

// A small archive that unpacks to much more, or to very many files, or an
// archiver that never ends: each is stopped, told in one line, and the
// work folder is emptied for the next archive.
TEST_F(ExtractDescriptionTest, BombsAndHangsAreStoppedWithOneLineEach) {
    // 8 MB of spaces compress to less than 64 KB, as the assert below checks, so only the unpacked
    // size exceeds the 1 MB per file that the message names.
    makeArchive(ArchiveKind::zip, "FILES/BOMB.ZIP", {{"FILE_ID.DIZ", std::string(8 * 1024 * 1024, ' ')}});
    ASSERT_LT(fs::file_size("FILES/BOMB.ZIP"), 64u * 1024);
    UnpackLimits limits = UnpackLimits::forDescription();
    EXPECT_EQ(extract("BOMB.ZIP", limits), "(none)");
    EXPECT_TRUE(problems);
    EXPECT_NE(output().find("\nBOMB.ZIP: the archiver was stopped: a file it unpacked is larger than 1 MB."),
              std::string::npos)
        << output();

    std::vector<ArchiveMember> many;
    for (int i = 0; i < 40; ++i) many.push_back({"M" + std::to_string(i) + ".TXT", "x"});
    makeArchive(ArchiveKind::zip, "FILES/MANY.ZIP", many);
    UnpackLimits few = UnpackLimits::forViewer();
    few.entries = 10;
    // The shell loop ignores MANY.ZIP, whose name only labels the message. It writes up to 100
    // files 10 ms apart, which gives the limit of 10 entries time to stop it, and fewer than 100
    // files remain.
    const UnpackResult run = runArchiver(
        "for i in $(seq 1 100); do echo x > f$i; sleep 0.01; done", work->path(), few, ProcessOutput::discarded,
        "MANY.ZIP");
    EXPECT_EQ(run.problem, "MANY.ZIP: the archiver was stopped: it unpacked more than 10 files.");
    EXPECT_LT(folderUsage(work->path()).entries, 100u);

    // An archiver that sleeps 30 seconds against a run time of 1 second must be stopped, and the
    // message reports that second.
    writeTable(std::string(Archivers::fileName), Archivers::fields, {{"ZIP", "sleep 30"}});
    commands = std::make_unique<ArchiverCommands>();
    limits.runTime = std::chrono::seconds(1);
    EXPECT_EQ(extract("BOMB.ZIP", limits), "(none)");
    EXPECT_TRUE(problems);
    EXPECT_NE(output().find("\nBOMB.ZIP: the archiver was stopped after 1 second."), std::string::npos) << output();
}

}  // namespace
