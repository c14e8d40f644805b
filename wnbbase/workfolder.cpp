#include "wnbbase/workfolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "wnbbase/descriptor.h"
#include "wnbbase/dospath.h"
#include "wnbbase/errors.h"

namespace {

// The names in an open folder ("." and ".." left out), read through a
// descriptor of its own so that the caller's stays open.
std::vector<std::string> namesIn(int folderFd) {
    std::vector<std::string> names;
    int own = dup(folderFd);
    if (own < 0) return names;
    DIR* folder = fdopendir(own);
    if (folder == nullptr) {
        close(own);
        return names;
    }
    while (dirent* entry = readdir(folder)) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    closedir(folder);
    std::sort(names.begin(), names.end());
    return names;
}

// A subfolder, opened without following a link in its place. An archiver
// may have left it without access for its owner; it is ours, so access is
// given back first.
int openSubfolder(int parentFd, const std::string& name) {
    fchmodat(parentFd, name.c_str(), S_IRWXU, 0);
    return openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

int removeContents(int folderFd) {
    int firstError = 0;
    auto note = [&firstError](int err) {
        if (firstError == 0) firstError = err;
    };
    for (const std::string& name : namesIn(folderFd)) {
        struct stat st;
        if (fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) note(errno);
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            Descriptor sub(openSubfolder(folderFd, name));
            if (!sub.isOpen()) {
                note(errno);
                continue;
            }
            if (int err = removeContents(sub.get())) note(err);
            if (unlinkat(folderFd, name.c_str(), AT_REMOVEDIR) != 0) note(errno);
        } else if (unlinkat(folderFd, name.c_str(), 0) != 0) {
            note(errno);
        }
    }
    return firstError;
}

void addUsage(int folderFd, std::uint64_t stopAfter, FolderUsage& usage) {
    for (const std::string& name : namesIn(folderFd)) {
        if (stopAfter != 0 && usage.entries > stopAfter) return;
        struct stat st;
        if (fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        ++usage.entries;
        // What the disk really holds: a sparse file takes little of it.
        usage.bytes += static_cast<std::uint64_t>(st.st_blocks) * 512;
        if (!S_ISDIR(st.st_mode)) continue;
        Descriptor sub(openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (sub.isOpen()) addUsage(sub.get(), stopAfter, usage);
    }
}

std::string withSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

}  // namespace

WorkFolder::WorkFolder(std::string_view parentFolder) {
    const std::string shown(parentFolder);
    if (parentFolder.empty()) throw MessageError("No folder is named for work files.");
    std::string pattern = withSlash(absoluteHostPath(parentFolder)) + "vireka-XXXXXX";
    // mkdtemp makes the folder with access for this user only.
    if (mkdtemp(pattern.data()) == nullptr)
        throw MessageError("Cannot make a work folder in " + shown + ": " + SystemError().text());
    path_ = withSlash(pattern);
}

WorkFolder::~WorkFolder() {
    emptyFolder(path_);
    rmdir(path_.c_str());
}

std::string WorkFolder::subfolder(std::string_view name) const {
    std::string path = path_ + std::string(name);
    if (mkdir(path.c_str(), S_IRWXU) != 0 && errno != EEXIST)
        throw MessageError("Cannot make the folder " + path + ": " + SystemError().text());
    return withSlash(path);
}

int emptyFolder(const std::string& hostFolder) {
    Descriptor folder(open(hostFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.isOpen()) return errno;
    return removeContents(folder.get());
}

std::vector<std::string> removeNonPlainFiles(const std::string& hostFolder) {
    std::vector<std::string> removed;
    Descriptor folder(open(hostFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.isOpen()) return removed;
    for (const std::string& name : namesIn(folder.get())) {
        struct stat st;
        if (fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) continue;
        if (S_ISREG(st.st_mode) && st.st_nlink == 1) {
            fchmodat(folder.get(), name.c_str(), (st.st_mode & 07777) | S_IRUSR | S_IWUSR, 0);
            continue;
        }
        if (unlinkat(folder.get(), name.c_str(), 0) == 0) removed.push_back(name);
    }
    return removed;
}

FolderUsage folderUsage(const std::string& hostFolder, std::uint64_t stopAfter) {
    FolderUsage usage;
    Descriptor folder(open(hostFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.isOpen()) addUsage(folder.get(), stopAfter, usage);
    return usage;
}

std::uint64_t freeDiskBytes(const std::string& hostPath) {
    struct statvfs info;
    if (statvfs(hostPath.c_str(), &info) != 0) return 0;
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}
