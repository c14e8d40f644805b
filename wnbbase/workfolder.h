// A private folder for the files of one run (what archivers unpack, work
// tables): made inside a given folder with a name of its own and access for
// this user only, removed with everything in it at the end. Nothing outside
// it is ever removed, and two operators sharing the parent folder never see
// each other's files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What a folder holds, counted through its subfolders (links are counted
// as entries and never followed).
struct FolderUsage {
    std::uint64_t bytes = 0;     // of the files
    std::uint64_t entries = 0;   // files, folders, links and the like
};

class WorkFolder {
public:
    // A new folder (mode 0700) inside the DOS-style folder given. Raises
    // MessageError naming the folder when it is empty or no folder can be
    // made in it.
    explicit WorkFolder(std::string_view parentFolder);
    // Raises the MessageError the constructor would raise for the parent
    // folder, without making anything in it (for a dry run).
    static void checkParent(std::string_view parentFolder);
    // Removes the folder with everything in it; failures are ignored.
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    // The folder's absolute host path, ending with '/'.
    const std::string& path() const { return path_; }
    // The folder of that name inside this one (made when missing), as an
    // absolute host path ending with '/'; raises MessageError when it
    // cannot be made.
    std::string subfolder(std::string_view name) const;

private:
    std::string path_;
};

// Removes everything inside the host folder: files, links (never what they
// point to) and subfolders with their contents, whatever their permission
// bits; the folder itself stays. Returns 0 or the first error number.
int emptyFolder(const std::string& hostFolder);

// Removes from the host folder every entry that is not a plain file: links,
// devices, pipes, sockets, and files with more than one name (a hard link
// to a file elsewhere). Subfolders stay. The files that stay get read and
// write access for their owner. Returns the names removed, in byte order.
std::vector<std::string> removeNonPlainFiles(const std::string& hostFolder);

// What the host folder holds; the count stops early once the entries
// exceed stopAfter (0: never), which is all a limit needs to know.
FolderUsage folderUsage(const std::string& hostFolder, std::uint64_t stopAfter = 0);

// The bytes free for this user on the file system of the host path; 0 when
// that cannot be told.
std::uint64_t freeDiskBytes(const std::string& hostPath);
