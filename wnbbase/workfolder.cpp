/*
 * Makes a private work folder by filling a name pattern under the parent folder with mkdtemp, and
 * at its end empties and removes that folder. Each folder walk opens the folder once, lists its
 * names in byte order through namesIn, and examines each name with lstatat relative to that
 * descriptor, so a link is never taken for a folder and never followed. removeContents and
 * addUsage go down into subfolders by recursion; removeNonPlainFiles stays in one folder. Failures
 * inside a walk are noted or skipped, not raised, so one bad entry does not stop the others.
 */
#include "wnbbase/workfolder.h"

#include <algorithm>

#include "wnbbase/descriptor.h"
#include "wnbbase/dospath.h"
#include "wnbbase/errors.h"
#include "wnbbase/fileops.h"
#include "wnbbase/systemcalls.h"

namespace {

// The names in an open folder, in byte order; none when it cannot be read.
std::vector<std::string> namesIn(int folderFd) {
    std::vector<FolderEntry> entries;
    sys::readFolder(folderFd, entries);
    std::vector<std::string> names;
    for (FolderEntry& entry : entries) names.push_back(std::move(entry.name));
    // Sorting fixes the order of removal and gives removeNonPlainFiles its byte-ordered result.
    std::sort(names.begin(), names.end());
    return names;
}

int openFolder(const std::string& hostFolder, Descriptor& folder) {
    return sys::open(hostFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW, folder);
}

// A subfolder, opened without following a link in its place. An archiver
// may have left it without access for its owner; it is ours, so access is
// given back first.
int openSubfolder(int parentFd, const std::string& name, Descriptor& folder) {
    // S_IRWXU sets the mode to exactly 0700. Its failure is not checked here: openFolderAt then
    // fails and reports the error.
    sys::fchmodat(parentFd, name, S_IRWXU);
    return sys::openFolderAt(parentFd, name, folder);
}

int removeContents(int folderFd) {
    // Removal goes on past failures so that as much as possible goes, and only the first error
    // number is returned.
    int firstError = 0;
    auto note = [&firstError](int error) {
        if (firstError == 0) firstError = error;
    };
    for (const std::string& name : namesIn(folderFd)) {
        struct stat st;
        if (int error = sys::lstatat(folderFd, name, st)) {
            // ENOENT means the name went away between listing and lookup, so nothing is left to
            // remove.
            if (error != ENOENT) note(error);
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            Descriptor sub;
            if (int error = openSubfolder(folderFd, name, sub)) {
                note(error);
                continue;
            }
            // If emptying fails, the unlinkat below fails as well, but note keeps only the earlier
            // error.
            if (int error = removeContents(sub.get())) note(error);
            if (int error = sys::unlinkat(folderFd, name, true)) note(error);
        } else if (int error = sys::unlinkat(folderFd, name)) {
            note(error);
        }
    }
    return firstError;
}

void addUsage(int folderFd, std::uint64_t stopAfter, FolderUsage& usage) {
    for (const std::string& name : namesIn(folderFd)) {
        // This is checked before each name, so this level stops and the callers stop at their next
        // name. Example: stopAfter 10 ends with 11 entries counted.
        if (stopAfter != 0 && usage.entries > stopAfter) return;
        struct stat st;
        if (sys::lstatat(folderFd, name, st) != 0) continue;
        ++usage.entries;
        // What the disk really holds: a sparse file takes little of it.
        usage.bytes += static_cast<std::uint64_t>(st.st_blocks) * 512;
        if (!S_ISDIR(st.st_mode)) continue;
        Descriptor sub;
        // Unlike openSubfolder, no access is given back here, so a subfolder that cannot be opened
        // counts only as its own entry.
        if (sys::openFolderAt(folderFd, name, sub) == 0) addUsage(sub.get(), stopAfter, usage);
    }
}

std::string withSlash(std::string path) {
    // An empty path becomes "/".
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

}  // namespace

namespace {

std::string parentHostPath(std::string_view parentFolder) {
    if (parentFolder.empty()) throw MessageError("No folder is named for work files.");
    return withSlash(absoluteHostPath(parentFolder));
}

[[noreturn]] void cannotMakeIn(std::string_view parentFolder, int error) {
    throw MessageError("Cannot make a work folder in " + std::string(parentFolder) + ": " + SystemError(error).text());
}

}  // namespace

WorkFolder::WorkFolder(std::string_view parentFolder) {
    // mkdtemp replaces the XXXXXX in place, so pattern then names the new folder. For example, a
    // host parent /tmp/ gives /tmp/vireka- followed by six characters.
    std::string pattern = parentHostPath(parentFolder) + "vireka-XXXXXX";
    // The folder is made with access for this user only.
    if (int error = sys::mkdtemp(pattern)) cannotMakeIn(parentFolder, error);
    path_ = withSlash(pattern);
}

void WorkFolder::checkParent(std::string_view parentFolder) {
    // The error number from canMakeFilesIn goes through cannotMakeIn, so the message matches the
    // constructor's.
    if (int error = canMakeFilesIn(parentHostPath(parentFolder))) cannotMakeIn(parentFolder, error);
}

WorkFolder::~WorkFolder() {
    // Failures of both steps are dropped. rmdir fails if anything inside could not be removed, and
    // the folder then stays.
    emptyFolder(path_);
    sys::rmdir(path_);
}

std::string WorkFolder::subfolder(std::string_view name) const {
    const std::string path = path_ + std::string(name);
    // EEXIST is accepted, so asking twice for the same name gives the same path.
    if (int error = sys::mkdir(path, S_IRWXU); error != 0 && error != EEXIST)
        throw MessageError("Cannot make the folder " + path + ": " + SystemError(error).text());
    return withSlash(path);
}

int emptyFolder(const std::string& hostFolder) {
    Descriptor folder;
    if (int error = openFolder(hostFolder, folder)) return error;
    return removeContents(folder.get());
}

std::vector<std::string> removeNonPlainFiles(const std::string& hostFolder) {
    std::vector<std::string> removed;
    Descriptor folder;
    // A folder that cannot be opened gives an empty list.
    if (openFolder(hostFolder, folder) != 0) return removed;
    for (const std::string& name : namesIn(folder.get())) {
        struct stat st;
        // Names that cannot be examined, and all subfolders, are left as they are.
        if (sys::lstatat(folder.get(), name, st) != 0 || S_ISDIR(st.st_mode)) continue;
        // A regular file with a single name stays. Owner read and write are added to its
        // permission bits, and the other bits are kept.
        if (S_ISREG(st.st_mode) && st.st_nlink == 1) {
            sys::fchmodat(folder.get(), name, (st.st_mode & 07777) | S_IRUSR | S_IWUSR);
            continue;
        }
        // Only names that were actually unlinked are reported.
        if (sys::unlinkat(folder.get(), name) == 0) removed.push_back(name);
    }
    return removed;
}

FolderUsage folderUsage(const std::string& hostFolder, std::uint64_t stopAfter) {
    FolderUsage usage;
    Descriptor folder;
    // A folder that cannot be opened counts as empty.
    if (openFolder(hostFolder, folder) == 0) addUsage(folder.get(), stopAfter, usage);
    return usage;
}

std::uint64_t freeDiskBytes(const std::string& hostPath) {
    std::uint64_t bytes = 0;
    // A failure reads as no free space.
    return sys::freeBytes(hostPath, bytes) == 0 ? bytes : 0;
}
