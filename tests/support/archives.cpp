/*
 * Builds test archives by writing each member into a fresh staging folder and then running the
 * external archiver through /bin/sh from inside that folder, so members are added under their bare
 * names. quoted wraps each name and the archive path for the shell, and archiverCommand picks the
 * command line for each kind. makeArchive ties these together and checks the result. extensionOf
 * maps each kind to its upper-case extension.
 */
#include "support/archives.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "support/program.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

// Wraps the value in single quotes for the shell and turns each embedded quote into '\'' (close,
// escaped quote, reopen), so it's becomes 'it'\''s'.
std::string quoted(const std::string& value) {
    std::string text = "'";
    for (char c : value) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

// The archiver's command line, run inside the staging folder.
std::string archiverCommand(ArchiveKind kind, const std::string& archive, const std::string& names) {
    switch (kind) {
    case ArchiveKind::zip:
        return "zip -q -X -y " + archive + " " + names;
    case ArchiveKind::sevenZip:
        return "7zz a -bd -bso0 -snl " + archive + " " + names;
    case ArchiveKind::arj:
        return "arj a -y " + archive + " " + names + " > /dev/null";
    case ArchiveKind::lha:
        return "jlha a " + archive + " " + names + " > /dev/null";
    }
    // Reached only for a value outside the four enumerators, and gives an empty command.
    return {};
}

}  // namespace

void makeArchive(ArchiveKind kind, const std::string& archivePath, const std::vector<ArchiveMember>& members) {
    TempDir stage;
    std::string names;
    for (const ArchiveMember& member : members) {
        const fs::path file = stage / member.name;
        // A member with a link target becomes a symbolic link instead of a file, and its contents
        // are then not written.
        if (member.linkTarget.empty())
            std::ofstream(file, std::ios::binary) << member.contents;
        else
            fs::create_symlink(member.linkTarget, file);
        // Each name gets a leading space, so two members give " 'A' 'B'", which follows the
        // archive path directly in the command.
        names += " " + quoted(member.name);
    }
    // The path is made absolute because the command first changes into the staging folder, where a
    // relative path would point somewhere else.
    const std::string archive = quoted(fs::absolute(archivePath).string());
    const std::string command =
        "cd " + quoted(stage.path().string()) + " && " + archiverCommand(kind, archive, names);
    // The shell is needed for the cd, the && and the redirections in the arj and lha commands.
    ProgramRun run = runProgram("/bin/sh", {"-c", command});
    // A zero exit code is not enough: the archive file must also exist. Any output and errors go
    // into the message.
    if (run.exitCode != 0 || !fs::exists(archivePath))
        throw std::runtime_error("cannot make " + archivePath + ": " + run.output + run.errors);
}

std::string extensionOf(ArchiveKind kind) {
    switch (kind) {
    case ArchiveKind::zip:
        return "ZIP";
    case ArchiveKind::sevenZip:
        return "7Z";
    case ArchiveKind::arj:
        return "ARJ";
    case ArchiveKind::lha:
        return "LZH";
    }
    return {};
}
