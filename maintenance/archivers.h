// The archivers of the installation (CTL\_XARC.DBF) and how one of them is
// run: its command template filled with values the shell cannot misread,
// run in a private work folder under limits, and what it left there made
// safe to read.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "wnbbase/processrunner.h"

class DataBase;

// Templates that work with the archivers the project's own scripts install
// from Debian (unzip, 7zip, arj, lhasa); the demo installation lists them.
// Each unpacks without member folders, overwrites without asking and finds
// FILE_ID.DIZ in either letter case; "*" as %DESTFILE% unpacks every member.
//  - unzip: -j drops member folders, -C ignores case, -qq is quiet.
//  - 7zz: e drops member folders, -ssc- ignores case.
//  - arj and lhasa match names in their own letter case, so the lower-case
//    spelling follows the placeholder; lhasa's i drops member folders.
struct ArchiverTemplate {
    std::string_view extension;
    std::string_view command;
};
inline constexpr ArchiverTemplate debianArchivers[] = {
    {"ZIP", "unzip -o -j -C -qq %SOURCE% %DESTFILE% -d %DESTPATH%"},
    {"7Z", "7zz e -y -ssc- -o%DESTPATH% %SOURCE% %DESTFILE%"},
    {"ARJ", "arj e -y %SOURCE% %DESTPATH% %DESTFILE% file_id.diz"},
    {"LZH", "lhasa xfiqw=%DESTPATH% %SOURCE% %DESTFILE% file_id.diz"},
};

// The folder named by TEMPDIR, in which each run that unpacks archives makes
// its private work folder; raises MessageError when TEMPDIR is empty.
std::string workFolderParent();

// The extension of a file name as the archiver table knows it: everything
// after the name's first dot, empty when it has none.
std::string archiveExtension(std::string_view fileName);

// Goes from the first record of the open archiver table to the first one
// whose EXTENSION, blanks removed, equals the extension ignoring case;
// false when there is none.
bool locateArchiver(DataBase& archivers, std::string_view extension);

// The archiver table read once, for a run that looks up many files.
class ArchiverCommands {
public:
    // Opens, reads and closes CTL\_XARC.DBF; the table layer's failures
    // pass on.
    ArchiverCommands();
    // COMMAND of the first record for the extension, blanks removed at both
    // ends; nothing when the extension has none.
    std::optional<std::string> find(std::string_view extension) const;

private:
    std::vector<std::pair<std::string, std::string>> commands_;   // extension, command
};

// The values of a command template's placeholders: the archive, the folder
// to unpack into and the member (or members) to unpack.
struct CommandValues {
    std::string source;            // "%SOURCE%"
    std::string destinationPath;   // "%DESTPATH%"
    std::string destinationFile;   // "%DESTFILE%"
};

// The template with the first "%SOURCE%", "%DESTPATH%" and "%DESTFILE%" (exact
// case) each replaced by its value quoted for the shell; a placeholder that
// does not occur is skipped. Only the template's own text is searched, so
// a value that holds a placeholder's name (a file called "%DESTPATH%.ZIP")
// stays as it is.
std::string fillCommandTemplate(std::string_view commandTemplate, const CommandValues& values);

// The command processor's words for " > NUL": the archiver's own output,
// its messages included, is discarded.
constexpr std::string_view discardedOutput = " > /dev/null 2>&1";

// How much one archiver run may write and how long it may take.
struct UnpackLimits {
    std::uint64_t fileBytes = 0;     // the largest file it may write
    std::uint64_t folderBytes = 0;   // all it unpacks together (also at most half the free space)
    std::uint64_t entries = 0;       // files and folders it unpacks
    std::chrono::seconds runTime{0};

    // For one FILE_ID.DIZ.
    static UnpackLimits forDescription();
    // For a whole archive shown by the archive viewer.
    static UnpackLimits forViewer();
};

// What one archiver run came to.
struct UnpackResult {
    ProcessResult process;
    // Empty when the run ended by itself; else one line telling why it was
    // stopped or could not start, naming the archive.
    std::string problem;

    bool stopped() const { return !problem.empty(); }
};

// Runs the filled command in the folder (a host path ending with '/') under
// the limits. What it leaves there may be links, devices or pipes: read
// only through readPlainFile, or after removeNonPlainFiles.
UnpackResult runArchiver(const std::string& command, const std::string& folder, const UnpackLimits& limits,
                         ProcessOutput output, std::string_view archiveName);
