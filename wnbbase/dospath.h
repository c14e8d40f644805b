// The one place where DOS-style paths become host paths: backslashes,
// drive letters through the installation's dosdevices/ folder, letter case
// of existing components, and the names that tables may supply.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "wnbbase/systemcalls.h"

// The host path for a DOS-style path.
//  - '\' and '/' both separate components; a trailing separator is kept.
//  - "X:" (any case) starts at the installation's "dosdevices/x:" entry, so
//    "D:\FILES\" is "dosdevices/d:/FILES/" and "D:FOO" is "D:\FOO"; a drive
//    without an entry leads to a path that does not exist.
//  - A leading separator without a drive starts at the host root; any other
//    path stays relative to the current (installation) folder.
//  - ".." never climbs above the drive's root, the host root or the
//    installation folder; "." and empty components are dropped.
//  - Each existing component gets its name on disk: the exact name when it
//    exists, else the lowest name (byte order) equal to it ignoring ASCII
//    case; a component that does not exist, and everything below it, keeps
//    the case it was given.
//  - "NUL" (any case) as the last component is /dev/null.
//  - An empty path stays empty: it names no file.
// A path holding a NUL character raises MessageError. Folder listings and
// the folder parts of paths already resolved are kept, and used again only
// while the folders they depend on show no change, so that resolving many
// names of one folder costs about one system call each.
std::string hostPath(std::string_view dosPath);

// hostPath made absolute: a relative one is put below the current folder.
// For paths handed to another program, which may run in another folder.
std::string absoluteHostPath(std::string_view dosPath);

// An absolute host path below the current folder as a path relative to it;
// any other path as it is.
std::string pathFromCurrentFolder(const std::string& hostPath);

// What resolving a path found out about the file it names, so that asking
// whether it exists needs no second look: present (there, and no link),
// absent (not there in any letter case), or unknown (only a stat tells).
enum class FileState { present, absent, unknown };

struct HostPathLookup {
    std::string path;   // as hostPath gives it
    FileState state = FileState::unknown;
};

// hostPath, with what the look-up of the last component found.
HostPathLookup lookUpHostPath(std::string_view dosPath);

// The names of a folder as one reading gave them, shared by the reader and
// the folder listings that hostPath keeps.
using FolderNames = std::shared_ptr<const std::vector<FolderEntry>>;

// Reads the names of the open host folder afresh ("." and ".." left out),
// for a folder search, which must see the folder as it is now. The names
// are also kept for the case-blind look-ups of hostPath in that folder, so
// that it need not read the folder again. The descriptor stays open and
// its own. Returns 0 or the error number.
int readFolderEntries(int folderFd, std::string_view hostFolder, FolderNames& entries);

// How a drive letter reaches the host: through the installation's entry
// dosdevices/x: (a link or a folder). A drive whose entry is missing, or
// is a link whose target is missing (a disk not mounted), leads nowhere.
struct DriveMapping {
    enum State { mapped, noEntry, targetMissing };
    State state = mapped;
    std::string entry;    // the entry's absolute host path
    std::string target;   // what a link entry leads to, as it says
};
DriveMapping driveMapping(char letter);

// A DOS-style path cut after its last separator (or after "X:"): the folder
// part keeps its separator ("C:\TEMP\", "C:", "" for the current folder),
// the name part is the rest ("*.*", "FILE.TXT", "" after a trailing '\').
struct DosPathParts {
    std::string folder;
    std::string name;
};
DosPathParts splitDosPath(std::string_view dosPath);

// True when a name taken from a table (DOSNAME, DFILE, DIRFILE) can be used
// as one path component: not empty, no '/', '\\', ':' or NUL, not "." or "..".
bool isPlainFileName(std::string_view name);

// Raises MessageError naming the file when isPlainFileName is false.
void requirePlainFileName(std::string_view name);
