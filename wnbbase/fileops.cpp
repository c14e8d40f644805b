#include "wnbbase/fileops.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "wnbbase/dospath.h"
#include "wnbbase/longwait.h"
#include "wnbbase/systemcalls.h"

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
    if (int err = sys::lstat(host, st)) return err;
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
    Descriptor folder;
    if (sys::open(folderOf(host), O_RDONLY | O_DIRECTORY, folder) == 0) sys::fsync(folder.get());
}

// Copies the data of `from` over `to`, both from their start, and cuts `to`
// at its end: in the kernel where it can (no pass through memory here),
// else through a buffer.
int copyData(int from, int to) {
    std::uint64_t copied = 0;
    const int err = sys::copyFileRange(from, to, copied);
    const bool unsupported = err == EXDEV || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP;
    if (err == 0) return sys::ftruncate(to, copied);
    if (copied > 0 || !unsupported) return err;
    std::vector<char> buffer(1 << 18);
    for (std::uint64_t at = 0;;) {
        std::size_t got = 0;
        if (int err = sys::pread(from, at, buffer.data(), buffer.size(), got)) return err;
        if (int err = sys::pwrite(to, at, buffer.data(), got)) return err;
        at += got;
        if (got < buffer.size()) return sys::ftruncate(to, at);
    }
}

// A new name by link and unlink; the new name goes again when the old one
// cannot be removed.
int moveByLink(const std::string& source, const std::string& target) {
    if (int err = sys::link(source, target)) return err;
    const int err = sys::unlink(source);
    if (err != 0) sys::unlink(target);
    return err;
}

// Opens a plain file for reading. O_NONBLOCK keeps a FIFO of that name
// from stalling the open (it is then refused as no file); it means nothing
// for a regular file.
int openPlainFile(const std::string& host, Descriptor& file, struct stat& st) {
    if (int err = sys::open(host, O_RDONLY | O_NONBLOCK, file)) return err;
    if (int err = sys::fstat(file.get(), st)) return err;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    return S_ISREG(st.st_mode) ? 0 : EPERM;
}

// Fills the copy: data, permission bits and times of the source; flushed
// to disk when `sync` says.
int fillCopy(int source, const struct stat& sourceStat, CopyAccess access, int copy, bool sync) {
    if (int err = copyData(source, copy)) return err;
    mode_t mode = sourceStat.st_mode & 0777;
    if (access == CopyAccess::ownWritable) mode |= S_IRUSR | S_IWUSR;
    if (int err = sys::fchmod(copy, mode)) return err;
    const timespec times[2] = {sourceStat.st_atim, sourceStat.st_mtim};
    if (int err = sys::futimens(copy, times)) return err;
    return sync ? sys::fsync(copy) : 0;
}

// A complete copy of the source in the target's folder that has no name
// yet (where the file system cannot make unnamed files: under a hidden
// name, given back in `named`, which the caller removes on a failure).
int writeCopyBeside(int source, const struct stat& sourceStat, const std::string& target, CopyAccess access,
                    bool sync, Descriptor& copy, std::string& named) {
    int err = sys::openUnnamed(folderOf(target), copy);
    if (err == EOPNOTSUPP || err == EISDIR || err == EINVAL) {
        named = folderOf(target) + "/.vrkcopy-XXXXXX";
        err = sys::mkostemp(named, copy);
        if (err != 0) named.clear();
    }
    if (err != 0) return err;
    return fillCopy(source, sourceStat, access, copy.get(), sync);
}

// Gives the copy made by writeCopyBeside the name `target`; never replaces.
int nameCopy(const Descriptor& copy, const std::string& named, const std::string& target) {
    if (named.empty()) return sys::linkOpenFile(copy.get(), target);
    if (int err = sys::link(named, target)) return err;
    sys::unlink(named);
    return 0;
}

// A name beside the target for a complete copy on its way over the target.
int nameCopyBeside(const Descriptor& copy, std::string& named, const std::string& target) {
    if (!named.empty()) return 0;
    static unsigned counter = 0;
    for (;;) {
        named = folderOf(target) + "/.vrkcopy-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
        const int err = sys::linkOpenFile(copy.get(), named);
        if (err != EEXIST) {
            if (err != 0) named.clear();
            return err;
        }
    }
}

// Removes a file; a read-only one only when the caller allows it.
int removeFileChecked(std::string_view path, bool refuseReadOnly) {
    std::string host;
    if (int err = resolve(path, host)) return err;
    struct stat st;
    if (int err = sys::lstat(host, st)) return err;
    if (int err = requireFileKind(st)) return err;
    if (refuseReadOnly && !S_ISLNK(st.st_mode) && isReadOnly(st)) return EACCES;
    return sys::unlink(host);
}

}  // namespace

bool fileExists(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) return false;
    HostPathLookup found = lookUpHostPath(path);
    if (found.state != FileState::unknown) return found.state == FileState::present;
    struct stat st;
    return sys::stat(found.path, st) == 0;
}

bool isReadOnlyFile(std::string_view path) {
    std::string host;
    struct stat st;
    return resolve(path, host) == 0 && sys::stat(host, st) == 0 && isReadOnly(st);
}

bool folderExists(std::string_view path) {
    std::string host;
    struct stat st;
    return resolve(path, host) == 0 && sys::stat(host, st) == 0 && S_ISDIR(st.st_mode);
}

int removeFile(std::string_view path) { return removeFileChecked(path, true); }

int removeWorkFile(std::string_view path) { return removeFileChecked(path, false); }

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
    int err = sys::renameNoReplace(source, target);
    // A file system without RENAME_NOREPLACE: link fails on an existing
    // target just as well.
    if (err == EINVAL || err == ENOSYS) err = moveByLink(source, target);
    if (err != 0) return err;
    syncFolderOf(target);
    return 0;
}

int replaceFile(std::string_view from, std::string_view to) {
    std::string source, target;
    if (int err = resolve(from, source)) return err;
    if (int err = resolve(to, target)) return err;
    if (int err = requireFile(source)) return err;
    if (int err = requireReplaceableTarget(target)) return err;
    if (int err = sys::rename(source, target)) return err;
    syncFolderOf(target);
    return 0;
}

namespace {

// The source of a copy, opened, and the target's host path.
struct CopyEnds {
    Descriptor in;
    struct stat sourceStat;
    std::string target;
};

int openCopyEnds(std::string_view sourcePath, std::string_view targetPath, CopyEnds& ends) {
    beforeLongWait();
    std::string source;
    if (int err = resolve(sourcePath, source)) return err;
    if (int err = resolve(targetPath, ends.target)) return err;
    return openPlainFile(source, ends.in, ends.sourceStat);
}

}  // namespace

int copyFile(std::string_view sourcePath, std::string_view targetPath, CopyAccess access) {
    CopyEnds ends;
    if (int err = openCopyEnds(sourcePath, targetPath, ends)) return err;
    const std::string& target = ends.target;
    if (int err = requireReplaceableTarget(target)) return err;
    struct stat targetStat;
    if (sys::stat(target, targetStat) == 0 && isReadOnly(targetStat)) return EACCES;

    // The copy has no name until it is complete, so a run that dies
    // meanwhile leaves nothing behind; it then passes a hidden name on its
    // way over the target, which a folder search does not list.
    Descriptor out;
    std::string temporary;
    int err = writeCopyBeside(ends.in.get(), ends.sourceStat, target, access, true, out, temporary);
    if (err == 0) err = nameCopyBeside(out, temporary, target);
    if (err == 0) err = sys::rename(temporary, target);
    if (err != 0) {
        if (!temporary.empty()) sys::unlink(temporary);
        return err;
    }
    syncFolderOf(target);
    return 0;
}

int copyFileAsNew(std::string_view sourcePath, std::string_view targetPath, CopyAccess access) {
    CopyEnds ends;
    if (int err = openCopyEnds(sourcePath, targetPath, ends)) return err;
    Descriptor out;
    std::string temporary;
    int err = writeCopyBeside(ends.in.get(), ends.sourceStat, ends.target, access, false, out, temporary);
    if (err == 0) err = nameCopy(out, temporary, ends.target);
    if (err != 0 && !temporary.empty()) sys::unlink(temporary);
    return err;
}

int fillFromFile(std::string_view sourcePath, const Descriptor& target, CopyAccess access) {
    beforeLongWait();
    std::string source;
    if (int err = resolve(sourcePath, source)) return err;
    Descriptor in;
    struct stat sourceStat;
    if (int err = openPlainFile(source, in, sourceStat)) return err;
    return fillCopy(in.get(), sourceStat, access, target.get(), false);
}

int linkFile(std::string_view from, std::string_view to) {
    std::string source, target;
    if (int err = resolve(from, source)) return err;
    if (int err = resolve(to, target)) return err;
    struct stat st;
    if (int err = sys::lstat(source, st)) return err;
    if (!S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? EISDIR : EPERM;
    if (int err = sys::link(source, target)) return err;
    syncFolderOf(target);
    return 0;
}

bool isSameFile(std::string_view a, std::string_view b) {
    std::string first, second;
    struct stat one, other;
    return resolve(a, first) == 0 && resolve(b, second) == 0 && sys::stat(first, one) == 0 &&
           sys::stat(second, other) == 0 && one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

int compareFiles(std::string_view a, std::string_view b, bool& same) {
    std::string oneHost, otherHost;
    if (int err = resolve(a, oneHost)) return err;
    if (int err = resolve(b, otherHost)) return err;
    Descriptor first, second;
    struct stat st;
    if (int err = openPlainFile(oneHost, first, st)) return err;
    if (int err = openPlainFile(otherHost, second, st)) return err;
    constexpr std::size_t blockSize = 1 << 18;
    std::vector<char> one(blockSize), other(blockSize);
    for (;;) {
        std::size_t gotOne = 0, gotOther = 0;
        if (int err = sys::read(first.get(), one.data(), blockSize, gotOne)) return err;
        if (int err = sys::read(second.get(), other.data(), blockSize, gotOther)) return err;
        if (gotOne != gotOther || !std::equal(one.begin(), one.begin() + static_cast<long>(gotOne), other.begin())) {
            same = false;
            return 0;
        }
        if (gotOne < blockSize) {
            same = true;
            return 0;
        }
    }
}

int makeFolder(std::string_view path, mode_t mode) {
    std::string host;
    if (int err = resolve(path, host)) return err;
    return sys::mkdir(host, mode);
}

int removeFolder(std::string_view path) {
    std::string host;
    if (int err = resolve(path, host)) return err;
    return sys::rmdir(host);
}

int getFileStamps(std::string_view path, FileStamps& stamps) {
    std::string host;
    if (int err = resolve(path, host)) return err;
    struct stat st;
    if (int err = sys::stat(host, st)) return err;
    stamps.lastAccess = st.st_atim;
    stamps.lastWrite = st.st_mtim;
    return 0;
}

int setFileStamps(std::string_view path, const FileStamps& stamps) {
    std::string host;
    if (int err = resolve(path, host)) return err;
    const timespec times[2] = {stamps.lastAccess, stamps.lastWrite};
    return sys::utimensat(host, times);
}

bool opensForWriting(std::string_view path) {
    std::string host;
    Descriptor file;
    return resolve(path, host) == 0 && sys::open(host, O_RDWR, file) == 0;
}

int canMakeFilesIn(std::string_view folder) {
    std::string host;
    if (int error = resolve(folder, host)) return error;
    return sys::access(host, W_OK | X_OK);
}

int openForAppending(std::string_view path, Descriptor& file) {
    std::string host;
    if (int err = resolve(path, host)) return err;
    return sys::open(host, O_WRONLY | O_CREAT | O_APPEND, file, 0666);
}

int appendDurably(std::string_view path, std::string_view data) {
    std::string host;
    if (int err = resolve(path, host)) return err;
    struct stat st;
    const bool created = sys::stat(host, st) != 0;
    Descriptor file;
    if (int err = sys::open(host, O_WRONLY | O_CREAT | O_APPEND, file, 0666)) return err;
    if (int err = sys::write(file.get(), data.data(), data.size())) return err;
    if (int err = sys::fsync(file.get())) return err;
    if (created) syncFolderOf(host);
    return file.close();
}

int copyPermissions(std::string_view from, std::string_view to) {
    std::string source, target;
    if (int err = resolve(from, source)) return err;
    if (int err = resolve(to, target)) return err;
    struct stat st;
    if (int err = sys::stat(source, st)) return err;
    return sys::chmod(target, st.st_mode & 07777);
}

namespace {

constexpr std::size_t outputBufferSize = 1 << 16;

// The hidden temporary file beside a host path: a folder search or a
// monitor looking for the file does not take it for the file.
int makeTemporaryBeside(const std::string& hostPath, std::string& temporary, Descriptor& file) {
    const std::size_t slash = hostPath.rfind('/');
    const std::string name = slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
    temporary = folderOf(hostPath) + "/." + name + ".XXXXXX";
    return sys::mkostemp(temporary, file);
}

int fillWholeFile(Descriptor& file, const std::string& hostPath, std::string_view data) {
    struct stat existing;
    const mode_t mode = sys::stat(hostPath, existing) == 0 ? existing.st_mode & 07777 : 0644;
    if (int err = sys::write(file.get(), data.data(), data.size())) return err;
    if (int err = sys::fchmod(file.get(), mode)) return err;
    if (int err = sys::fsync(file.get())) return err;
    return file.close();
}

}  // namespace

int writeHostFileWhole(const std::string& hostPath, std::string_view data) {
    std::string temporary;
    Descriptor file;
    if (int err = makeTemporaryBeside(hostPath, temporary, file)) return err;
    int err = fillWholeFile(file, hostPath, data);
    if (err == 0) err = sys::rename(temporary, hostPath);
    if (err != 0) {
        sys::unlink(temporary);
        return err;
    }
    syncFolderOf(hostPath);
    return 0;
}

int probeHostFileWrite(const std::string& hostPath) {
    if (hostPath.empty() || hostPath.back() == '/') return EISDIR;
    struct stat existing;
    if (sys::stat(hostPath, existing) == 0 && S_ISDIR(existing.st_mode)) return EISDIR;
    std::string temporary;
    Descriptor file;
    if (int err = makeTemporaryBeside(hostPath, temporary, file)) return err;
    return sys::unlink(temporary);
}

int OutputFile::create(std::string_view path) {
    std::string host;
    if ((error_ = resolve(path, host)) != 0) return error_;
    file_.reset();
    error_ = sys::open(host, O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY, file_, 0666);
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
    error_ = sys::write(file_.get(), buffer_.data(), buffer_.size());
    buffer_.clear();
    return error_;
}

int OutputFile::close() {
    if (error_ == 0 && file_.isOpen()) flush();
    const int closed = file_.close();
    if (error_ == 0) error_ = closed;
    return error_;
}

int readPlainFile(std::string_view path, std::size_t maxBytes, std::string& contents) {
    std::string host;
    if (int err = resolve(path, host)) return err;
    Descriptor in;
    if (int err = sys::open(host, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, in)) return err;
    struct stat st;
    if (int err = sys::fstat(in.get(), st)) return err;
    if (!S_ISREG(st.st_mode)) return EPERM;
    if (st.st_nlink > 1) return EMLINK;
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) return EFBIG;
    // Reading stops one byte past the size the file had when it was opened:
    // a file that is still growing is not read without end.
    std::string read(static_cast<std::size_t>(st.st_size) + 1, '\0');
    std::size_t got = 0;
    if (int err = sys::read(in.get(), read.data(), read.size(), got)) return err;
    if (got > maxBytes) return EFBIG;
    read.resize(got);
    contents = std::move(read);
    return 0;
}
