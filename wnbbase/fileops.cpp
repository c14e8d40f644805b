#include "wnbbase/fileops.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "wnbbase/descriptor.h"
#include "wnbbase/dospath.h"

namespace {

// A path with a NUL character can name no file; the C library would cut it.
int resolve(std::string_view dosPath, std::string& host) {
    if (dosPath.find('\0') != std::string_view::npos) return EINVAL;
    host = hostPath(dosPath);
    return 0;
}

std::string folderOf(const std::string& hostPath) {
    std::size_t slash = hostPath.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : hostPath.substr(0, slash);
}

// Only files are removed, renamed or replaced: a folder gives EISDIR, and a
// device ("NUL" is /dev/null), pipe or socket EPERM. Links count as files.
int requireFileKind(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return EPERM;
    return 0;
}

int requireFile(const std::string& host) {
    struct stat st;
    if (lstat(host.c_str(), &st) != 0) return errno;
    return requireFileKind(st);
}

// A target may be missing; an existing one must be a file as well.
int requireReplaceableTarget(const std::string& host) {
    int err = requireFile(host);
    return err == ENOENT ? 0 : err;
}

bool isReadOnly(const struct stat& st) { return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

// Makes a rename in the folder durable; a folder that cannot be synced
// changes nothing about the rename itself.
void syncFolderOf(const std::string& host) {
    int fd = open(folderOf(host).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// Writes all of the data, however many calls that takes.
int writeAll(int fd, const char* data, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        ssize_t put = write(fd, data + done, size - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<std::size_t>(put);
    }
    return 0;
}

int copyData(int from, int to) {
    std::vector<char> buffer(1 << 18);
    for (;;) {
        ssize_t got = read(from, buffer.data(), buffer.size());
        if (got == 0) return 0;
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (int err = writeAll(to, buffer.data(), static_cast<std::size_t>(got))) return err;
    }
}

// Fills the temporary copy: data, permission bits and times of the source,
// flushed to disk.
int fillCopy(int source, const struct stat& sourceStat, Descriptor& copy) {
    if (int err = copyData(source, copy.get())) return err;
    if (fchmod(copy.get(), sourceStat.st_mode & 0777) != 0) return errno;
    const timespec times[2] = {sourceStat.st_atim, sourceStat.st_mtim};
    if (futimens(copy.get(), times) != 0) return errno;
    if (fsync(copy.get()) != 0) return errno;
    return copy.close();
}

}  // namespace

bool fileExists(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) return false;
    HostPathLookup found = lookUpHostPath(path);
    if (found.state != FileState::unknown) return found.state == FileState::present;
    struct stat st;
    return stat(found.path.c_str(), &st) == 0;
}

bool isReadOnlyFile(std::string_view path) {
    std::string host;
    struct stat st;
    return resolve(path, host) == 0 && stat(host.c_str(), &st) == 0 && isReadOnly(st);
}

bool folderExists(std::string_view path) {
    std::string host;
    struct stat st;
    return resolve(path, host) == 0 && stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int removeFile(std::string_view path) {
    std::string host;
    if (int err = resolve(path, host)) return err;
    struct stat st;
    if (lstat(host.c_str(), &st) != 0) return errno;
    if (int err = requireFileKind(st)) return err;
    if (!S_ISLNK(st.st_mode) && isReadOnly(st)) return EACCES;
    return unlink(host.c_str()) == 0 ? 0 : errno;
}

int renameFile(std::string_view from, std::string_view to) {
    std::string source, target;
    if (int err = resolve(from, source)) return err;
    if (int err = resolve(to, target)) return err;
    if (int err = requireFile(source)) return err;
    if (target == source) {
        // The new name is the file's own name in other letters: the file
        // takes the letters given (a name identical on disk stays EEXIST).
        std::size_t slash = source.rfind('/');
        target = source.substr(0, slash == std::string::npos ? 0 : slash + 1) + splitDosPath(to).name;
    }
    if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        syncFolderOf(target);
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without RENAME_NOREPLACE: link fails on an existing
    // target just as well.
    if (link(source.c_str(), target.c_str()) != 0) return errno;
    if (unlink(source.c_str()) != 0) {
        int err = errno;
        unlink(target.c_str());
        return err;
    }
    syncFolderOf(target);
    return 0;
}

int replaceFile(std::string_view from, std::string_view to) {
    std::string source, target;
    if (int err = resolve(from, source)) return err;
    if (int err = resolve(to, target)) return err;
    if (int err = requireFile(source)) return err;
    if (int err = requireReplaceableTarget(target)) return err;
    if (rename(source.c_str(), target.c_str()) != 0) return errno;
    syncFolderOf(target);
    return 0;
}

int copyFile(std::string_view sourcePath, std::string_view targetPath) {
    std::string source, target;
    if (int err = resolve(sourcePath, source)) return err;
    if (int err = resolve(targetPath, target)) return err;

    // O_NONBLOCK keeps a FIFO of that name from stalling the open (it is
    // then refused as no file); it means nothing for a regular file.
    Descriptor in(open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (in.get() < 0) return errno;
    struct stat sourceStat;
    if (fstat(in.get(), &sourceStat) != 0) return errno;
    if (S_ISDIR(sourceStat.st_mode)) return EISDIR;
    if (!S_ISREG(sourceStat.st_mode)) return EPERM;

    if (int err = requireReplaceableTarget(target)) return err;
    struct stat targetStat;
    if (stat(target.c_str(), &targetStat) == 0 && isReadOnly(targetStat)) return EACCES;

    // A hidden name: a folder search running meanwhile does not list it.
    std::string temporary = folderOf(target) + "/.vrkcopy-XXXXXX";
    Descriptor out(mkostemp(temporary.data(), O_CLOEXEC));
    if (out.get() < 0) return errno;
    int err = fillCopy(in.get(), sourceStat, out);
    if (err == 0 && rename(temporary.c_str(), target.c_str()) != 0) err = errno;
    if (err != 0) {
        unlink(temporary.c_str());
        return err;
    }
    syncFolderOf(target);
    return 0;
}

int makeFolder(std::string_view path, mode_t mode) {
    std::string host;
    if (int err = resolve(path, host)) return err;
    return mkdir(host.c_str(), mode) == 0 ? 0 : errno;
}

int removeFolder(std::string_view path) {
    std::string host;
    if (int err = resolve(path, host)) return err;
    return rmdir(host.c_str()) == 0 ? 0 : errno;
}

int getFileStamps(std::string_view path, FileStamps& stamps) {
    std::string host;
    if (int err = resolve(path, host)) return err;
    struct stat st;
    if (stat(host.c_str(), &st) != 0) return errno;
    stamps.lastAccess = st.st_atim;
    stamps.lastWrite = st.st_mtim;
    return 0;
}

int setFileStamps(std::string_view path, const FileStamps& stamps) {
    std::string host;
    if (int err = resolve(path, host)) return err;
    const timespec times[2] = {stamps.lastAccess, stamps.lastWrite};
    return utimensat(AT_FDCWD, host.c_str(), times, 0) == 0 ? 0 : errno;
}

int copyPermissions(std::string_view from, std::string_view to) {
    std::string source, target;
    if (int err = resolve(from, source)) return err;
    if (int err = resolve(to, target)) return err;
    struct stat st;
    if (stat(source.c_str(), &st) != 0) return errno;
    return chmod(target.c_str(), st.st_mode & 07777) == 0 ? 0 : errno;
}

namespace {
constexpr std::size_t outputBufferSize = 1 << 16;
}  // namespace

int OutputFile::create(std::string_view path) {
    std::string host;
    if ((error_ = resolve(path, host)) != 0) return error_;
    file_.reset(open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666));
    error_ = file_.isOpen() ? 0 : errno;
    buffer_.clear();
    return error_;
}

int OutputFile::write(std::string_view data) {
    if (error_ != 0) return error_;
    if (!file_.isOpen()) return error_ = EBADF;
    buffer_.append(data);
    return buffer_.size() >= outputBufferSize ? flush() : 0;
}

int OutputFile::flush() {
    error_ = writeAll(file_.get(), buffer_.data(), buffer_.size());
    buffer_.clear();
    return error_;
}

int OutputFile::close() {
    if (error_ == 0 && file_.isOpen()) flush();
    const int closed = file_.close();
    if (error_ == 0) error_ = closed;
    return error_;
}
