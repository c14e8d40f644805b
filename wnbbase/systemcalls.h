// The program's system calls: one wrapper for each, with the rule it keeps.
// Nothing else in the program calls the system, but the terminal backend
// (tools/check-system-calls.sh fails the build otherwise), so each rule
// holds everywhere. Paths are host paths (hostPath makes them from DOS-style
// ones). Every wrapper returns 0 or the error number: errno is never left
// for the caller to read. The wrappers of calls that may wait long (fsync,
// reading a folder, waiting for a program, sleeping) announce the wait
// first (longwait.h), so that what was drawn is on the screen during it.
#pragma once

#include <fcntl.h>       // the O_ flags the callers pass to open
#include <sys/stat.h>    // struct stat and its S_IS* tests
#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "wnbbase/descriptor.h"

// One name of a folder, with its type as the folder gives it (DT_REG,
// DT_DIR, DT_LNK, DT_UNKNOWN, ...).
struct FolderEntry {
    std::string name;
    unsigned char type;
};

namespace sys {

// --- Descriptors ---------------------------------------------------------------

// open(2). O_CLOEXEC is always added: a program started meanwhile (an
// archiver) must never inherit a descriptor, and with it a lock. EINTR is
// retried (opening a FIFO or a device can wait).
int open(const std::string& path, int flags, Descriptor& file, mode_t mode = 0);

// mkostemp(3): a new file from a pattern ending in XXXXXX, which becomes
// its name. O_CLOEXEC as for open.
int mkostemp(std::string& pattern, Descriptor& file);

// open(2) with O_TMPFILE: a new file in the folder that has no name, so
// that nobody sees it before it is complete and it is gone when the
// program dies first. EOPNOTSUPP (or EISDIR, EINVAL on older kernels)
// where the file system cannot make one.
int openUnnamed(const std::string& folder, Descriptor& file);

// linkat(2) of an open file under a name: gives a file opened by
// openUnnamed its name. Never replaces (EEXIST).
int linkOpenFile(int fd, const std::string& path);

// close(2). Never retried, not even after EINTR: Linux has released the
// descriptor by then, and a retry could close one opened meanwhile. The
// error a delayed write brings is reported.
int close(int fd) noexcept;

// pread(2) until `size` bytes are read or the file ends; `got` tells how
// many were (fewer only at the end of the file). EINTR is retried and short
// reads are continued.
int pread(int fd, std::uint64_t offset, void* data, std::size_t size, std::size_t& got);

// read(2) from the file position, as pread.
int read(int fd, void* data, std::size_t size, std::size_t& got);

// pwrite(2) of all `size` bytes. EINTR is retried and short writes are
// completed; a write that takes no byte of a non-empty rest fails at once
// with EIO instead of being tried again for ever; nothing to write makes no
// call.
int pwrite(int fd, std::uint64_t offset, const void* data, std::size_t size);

// write(2) at the file position (at the end, for a file opened with
// O_APPEND), as pwrite.
int write(int fd, const void* data, std::size_t size);

// copy_file_range(2) from the file position of `from` to that of `to`,
// until the end of `from`; `copied` tells how many bytes were. EINTR is
// retried. EXDEV, EINVAL, ENOSYS or EOPNOTSUPP with nothing copied: the
// kernel cannot copy between these files, and read and write must.
int copyFileRange(int from, int to, std::uint64_t& copied);

// fsync(2). EINTR is retried; any other failure is reported and never
// retried: the kernel may have dropped the pages it could not write, and a
// second fsync would report success.
int fsync(int fd);

// sync_file_range(2) with SYNC_FILE_RANGE_WRITE: starts writing the changed
// pages of the byte range to disk and returns without waiting for them, so
// that a later fsync has less to wait for. It makes nothing durable; only
// fsync does, and fsync reports what could not be written.
int startWriteBack(int fd, std::uint64_t offset, std::uint64_t length);

// ftruncate(2). EINTR is retried.
int ftruncate(int fd, std::uint64_t length);

// fcntl(2) F_OFD_SETLK: a write lock on a byte range, held by the open file
// description. Never waits: EAGAIN or EACCES when another description holds
// an overlapping lock (also one of this process); closing another
// descriptor of the file does not release it.
int lockRange(int fd, std::uint64_t start, std::uint64_t length);
// fcntl(2) F_OFD_GETLK: whether another open file description holds a lock
// on the byte range that would keep lockRange off. Asks without locking,
// so a descriptor opened only for reading can ask.
int rangeLockedByOther(int fd, std::uint64_t start, std::uint64_t length, bool& held);

// isatty(3): whether the descriptor is a terminal; any failure is "no".
bool isatty(int fd) noexcept;

// The descriptors of the standard streams.
inline constexpr int standardInput = 0;
inline constexpr int standardOutput = 1;
inline constexpr int standardError = 2;

// --- File information ----------------------------------------------------------
// These are not interrupted by signals and are never retried.

// fstat(2).
int fstat(int fd, struct stat& st);
// stat(2): follows links.
int stat(const std::string& path, struct stat& st);
// lstat(2): a link is described itself.
int lstat(const std::string& path, struct stat& st);
// fstatat(2) of a name in an open folder: follows links.
int fstatat(int folderFd, const std::string& name, struct stat& st);
// fstatat(2) with AT_SYMLINK_NOFOLLOW: a link is described itself.
int lstatat(int folderFd, const std::string& name, struct stat& st);
// statvfs(2): the bytes free for an ordinary user on the path's file system.
int freeBytes(const std::string& path, std::uint64_t& bytes);

// --- Folders -------------------------------------------------------------------

// The names of an open folder ("." and ".." left out), read from its start
// through a descriptor of its own (fcntl F_DUPFD_CLOEXEC, lseek, fdopendir,
// readdir, closedir), so that the caller's stays open where it was. A
// reading cut short by an error reports the error, never a shorter list.
int readFolder(int folderFd, std::vector<FolderEntry>& entries);

// mkdir(2); the mode is reduced by the umask.
int mkdir(const std::string& path, mode_t mode);
// rmdir(2): an empty folder only.
int rmdir(const std::string& path);
// mkdtemp(3): a new folder (mode 0700) from a pattern ending in XXXXXX,
// which becomes its name.
int mkdtemp(std::string& pattern);
// access(2): whether this user could do what mode asks (W_OK, X_OK...) to
// the path.
int access(const std::string& path, int mode);
// chdir(2): the folder every relative path starts from.
int chdir(const std::string& path);
// getcwd(3): the current folder.
int currentFolder(std::string& path);
// openat(2) of a folder inside an open one, with O_DIRECTORY and O_NOFOLLOW:
// a link in its place is not followed (ELOOP or ENOTDIR).
int openFolderAt(int folderFd, const std::string& name, Descriptor& folder);
// unlinkat(2) of a name in an open folder: a file (or link), or with
// `folder` an empty folder.
int unlinkat(int folderFd, const std::string& name, bool folder = false);

// --- Names ---------------------------------------------------------------------

// rename(2): replaces an existing target in one step.
int rename(const std::string& from, const std::string& to);
// renameat2(2) with RENAME_NOREPLACE: never replaces, EEXIST on an existing
// target; EINVAL or ENOSYS where the file system cannot promise that.
int renameNoReplace(const std::string& from, const std::string& to);
// link(2): a second name; never replaces either (EEXIST).
int link(const std::string& from, const std::string& to);
// unlink(2): removes one name of a file.
int unlink(const std::string& path);
// symlink(2): a link at `path` that leads to `target`.
int symlink(const std::string& target, const std::string& path);

// --- Permissions and times ------------------------------------------------------

// chmod(2) and fchmod(2), and fchmodat(2) of a name in an open folder
// (which follows a link: callers look at the name first).
int chmod(const std::string& path, mode_t mode);
int fchmod(int fd, mode_t mode);
int fchmodat(int folderFd, const std::string& name, mode_t mode);
// utimensat(2) and futimens(2): last-access and last-write times, in that
// order; utimensat follows links.
int utimensat(const std::string& path, const timespec (&times)[2]);
int futimens(int fd, const timespec (&times)[2]);

// --- Processes and time -----------------------------------------------------------

// posix_spawnp(3): runs a program (looked for through PATH when its name
// holds no '/') with the words as its arguments, no shell in between, and
// its standard input from /dev/null, so that a question it asks can never
// hang the run.
int spawn(const std::vector<std::string>& words, pid_t& pid);
// waitpid(2) until the process ends; EINTR is retried. The exit status the
// process gave, -1 when a signal ended it.
int waitpid(pid_t pid, int& exitStatus);

// clock_nanosleep(2) on the real-time clock until the moment; EINTR is
// retried, so that a signal does not cut the wait short.
void sleepUntil(const timespec& moment);

// How the command processor is started for another program (an archiver).
struct ShellStart {
    std::string folder;                 // its current folder
    bool discardOutput = false;         // standard output and error to /dev/null
    std::uint64_t largestFile = 0;      // RLIMIT_FSIZE for it; 0: none
};

// posix_spawn(3) of /bin/sh -c with the command line: standard input from
// /dev/null, a process group of its own (so that it can be stopped with
// everything it started), every signal at its default action and none
// blocked, whatever this program catches or blocks. The limit on written
// file size is set (setrlimit(2)) for the moment of the spawn only, which
// the process takes over; the program runs on one thread, so that nothing
// of its own is written meanwhile.
int spawnShell(const std::string& commandLine, const ShellStart& start, pid_t& pid);
// pidfd_open(2): a descriptor that becomes readable when the process ends.
int processDescriptor(pid_t pid, Descriptor& fd);
// poll(2) for one descriptor to become readable, for at most the
// milliseconds given (-1: no end). A signal ends the wait early (0 all the
// same): callers look again.
int waitReadable(int fd, int milliseconds);
// waitid(2) with WNOHANG and WNOWAIT: `ended` tells whether the process has
// ended. It is left to be collected, so its number (and its group's) stays
// its own until collect() is called.
int hasEnded(pid_t pid, bool& ended);
// waitpid(2) until the process ends, with its raw wait status; EINTR is
// retried.
int collect(pid_t pid, int& status);
// kill(2) of every process of a process group.
int killGroup(pid_t group, int signal);
// clock_nanosleep(2) for a while; a signal may end it early.
void sleepFor(long milliseconds);

}  // namespace sys
