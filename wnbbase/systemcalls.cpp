/*
 * Wraps the system calls that the file services and the process runner use, so that each returns 0
 * or an error number instead of -1 with errno. Where wanted, it retries calls that a signal
 * interrupted, and it opens descriptors close-on-exec. Reads and writes loop until all the bytes
 * have moved or the file ends. Calls that may block long call beforeLongWait first, so output held
 * back is seen during the wait. Starting a command builds spawn attributes, file actions and a
 * temporary file size limit, all undone when spawnShell returns. The process is then watched with
 * hasEnded, its group stopped with killGroup, and only after that reaped with collect.
 */
#include "wnbbase/systemcalls.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <cerrno>
#include <string>

#include "wnbbase/longwait.h"

// The environment handed unchanged to every spawned program.
extern char** environ;

namespace sys {

namespace {

// The result of a call that returns 0 or -1 with errno.
int outcome(int result) { return result == 0 ? 0 : errno; }

// Calls until the call is not interrupted; its last result.
template <typename Call>
auto retryingInterrupted(Call call) {
    for (;;) {
        auto result = call();
        // A negative result with EINTR means a signal interrupted the call before it did anything.
        // Any other result, including 0 or -1 with another errno, is returned as is, with errno
        // still set for the caller.
        if (result >= 0 || errno != EINTR) return result;
    }
}

// The loop of pread and read: `transfer(done)` moves the bytes from `done`
// on and returns what it moved, 0 at the end of the file.
template <typename Transfer>
int transferIn(std::size_t size, std::size_t& got, Transfer transfer) {
    got = 0;
    while (got < size) {
        const ssize_t n = retryingInterrupted([&] { return transfer(got); });
        if (n < 0) return errno;
        // The end of the file stops the loop early with success, and got tells how much came.
        // Reading 100 bytes from a 60-byte file returns 0 with got = 60.
        if (n == 0) return 0;
        got += static_cast<std::size_t>(n);
    }
    return 0;
}

// The loop of pwrite and write.
template <typename Transfer>
int transferOut(std::size_t size, Transfer transfer) {
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = retryingInterrupted([&] { return transfer(done); });
        if (n < 0) return errno;
        // A write that moves nothing would otherwise loop forever, so it is reported as an I/O
        // error.
        if (n == 0) return EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// A write lock on the byte range, as the lock calls describe it.
struct flock writeLockOn(std::uint64_t start, std::uint64_t length) {
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(start);
    // A length of 0 covers from start to the end of the file and beyond, as fcntl locks read it.
    range.l_len = static_cast<off_t>(length);
    range.l_pid = 0;   // required of open-file-description locks
    return range;
}

}  // namespace

int open(const std::string& path, int flags, Descriptor& file, mode_t mode) {
    // O_CLOEXEC is added to every open here, so that no descriptor reaches a command started
    // later. mode matters only when the flags create a file.
    const int fd = retryingInterrupted([&] { return ::open(path.c_str(), flags | O_CLOEXEC, mode); });
    if (fd < 0) return errno;
    file.reset(fd);
    return 0;
}

int mkostemp(std::string& pattern, Descriptor& file) {
    // mkostemp replaces the trailing XXXXXX of pattern in place, so the caller gets the chosen
    // name back.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    file.reset(fd);
    return 0;
}

int openUnnamed(const std::string& folder, Descriptor& file) {
    // O_TMPFILE makes a file with no name in the folder; linkOpenFile can give it one later.
    return open(folder, O_TMPFILE | O_RDWR, file, 0600);
}

int linkOpenFile(int fd, const std::string& path) {
    // Through the descriptor's entry in /proc: linking by the descriptor
    // itself (AT_EMPTY_PATH) is allowed to privileged processes only.
    const std::string entry = "/proc/self/fd/" + std::to_string(fd);
    // AT_SYMLINK_FOLLOW links the open file that the /proc entry points at, not the entry itself.
    return outcome(::linkat(AT_FDCWD, entry.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW));
}

int close(int fd) noexcept { return outcome(::close(fd)); }

int pread(int fd, std::uint64_t offset, void* data, std::size_t size, std::size_t& got) {
    auto* bytes = static_cast<char*>(data);
    return transferIn(size, got, [&](std::size_t done) {
        // The offset advances with done, so a short pread goes on where it stopped. The
        // descriptor's own position is left unchanged.
        return ::pread(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
    });
}

int read(int fd, void* data, std::size_t size, std::size_t& got) {
    auto* bytes = static_cast<char*>(data);
    // Uses and advances the descriptor's own position, unlike pread.
    return transferIn(size, got, [&](std::size_t done) { return ::read(fd, bytes + done, size - done); });
}

int pwrite(int fd, std::uint64_t offset, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    return transferOut(size, [&](std::size_t done) {
        return ::pwrite(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
    });
}

int write(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    return transferOut(size, [&](std::size_t done) { return ::write(fd, bytes + done, size - done); });
}

int copyFileRange(int from, int to, std::uint64_t& copied) {
    copied = 0;
    constexpr std::size_t piece = std::size_t{1} << 30;
    for (;;) {
        // Null offsets copy from each descriptor's current position and advance it, in pieces of
        // at most 1 GiB, until the source reports its end. copied keeps the total even when a
        // later piece fails.
        const ssize_t n = retryingInterrupted([&] { return ::copy_file_range(from, nullptr, to, nullptr, piece, 0); });
        if (n < 0) return errno;
        if (n == 0) return 0;
        copied += static_cast<std::uint64_t>(n);
    }
}

int fsync(int fd) {
    // Called before the flush, which can take long, so output held back is shown during it.
    beforeLongWait();
    return outcome(retryingInterrupted([&] { return ::fsync(fd); }));
}

int startWriteBack(int fd, std::uint64_t offset, std::uint64_t length) {
    // This only starts writing the dirty pages of the range and returns without waiting. A length
    // of 0 means through the end of the file.
    return outcome(::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(length),
                                     SYNC_FILE_RANGE_WRITE));
}

int ftruncate(int fd, std::uint64_t length) {
    return outcome(retryingInterrupted([&] { return ::ftruncate(fd, static_cast<off_t>(length)); }));
}

int lockRange(int fd, std::uint64_t start, std::uint64_t length) {
    struct flock range = writeLockOn(start, length);
    // F_OFD_SETLK fails at once instead of waiting when the range is held elsewhere. The lock
    // belongs to the open file description, so separately opened descriptors of this same process
    // also conflict.
    return outcome(::fcntl(fd, F_OFD_SETLK, &range));
}

int rangeLockedByOther(int fd, std::uint64_t start, std::uint64_t length, bool& held) {
    struct flock range = writeLockOn(start, length);
    const int error = outcome(::fcntl(fd, F_OFD_GETLK, &range));
    // held stays false when the query itself fails. Otherwise the call rewrites range with a
    // conflicting lock, or sets l_type to F_UNLCK when there is none.
    held = error == 0 && range.l_type != F_UNLCK;
    return error;
}

bool isatty(int fd) noexcept { return ::isatty(fd) == 1; }

int fstat(int fd, struct stat& st) { return outcome(::fstat(fd, &st)); }

int stat(const std::string& path, struct stat& st) { return outcome(::stat(path.c_str(), &st)); }

int lstat(const std::string& path, struct stat& st) { return outcome(::lstat(path.c_str(), &st)); }

int fstatat(int folderFd, const std::string& name, struct stat& st) {
    return outcome(::fstatat(folderFd, name.c_str(), &st, 0));
}

int lstatat(int folderFd, const std::string& name, struct stat& st) {
    // With AT_SYMLINK_NOFOLLOW, a symbolic link is described itself, not its target.
    return outcome(::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW));
}

int freeBytes(const std::string& path, std::uint64_t& bytes) {
    struct statvfs info;
    if (::statvfs(path.c_str(), &info) != 0) return errno;
    // f_bavail counts the blocks free to unprivileged users, in units of f_frsize: 1000 blocks of
    // 4096 bytes give 4096000.
    bytes = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
    return 0;
}

int readFolder(int folderFd, std::vector<FolderEntry>& entries) {
    entries.clear();
    beforeLongWait();
    // The listing works on a duplicate, so that closedir cannot close the caller's descriptor. The
    // duplicate shares the file offset, so it is rewound to list from the start each time.
    const int own = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return errno;
    if (::lseek(own, 0, SEEK_SET) != 0) {
        const int error = errno;
        ::close(own);
        return error;
    }
    // Once fdopendir succeeds, the DIR owns own, and closedir closes it.
    DIR* folder = ::fdopendir(own);
    if (!folder) {
        const int error = errno;
        ::close(own);
        return error;
    }
    // readdir tells its end from its failure only by errno.
    errno = 0;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name(entry->d_name);
        // d_type may be DT_UNKNOWN on file systems that do not fill it in. Entries come in
        // whatever order the file system gives.
        if (name != "." && name != "..") entries.push_back({std::string(name), entry->d_type});
    }
    // A nonzero errno here means readdir failed; entries then holds what was read before the
    // failure.
    const int error = errno;
    ::closedir(folder);
    return error;
}

int mkdir(const std::string& path, mode_t mode) { return outcome(::mkdir(path.c_str(), mode)); }

int rmdir(const std::string& path) { return outcome(::rmdir(path.c_str())); }

// mkdtemp creates the folder and writes the chosen name back into pattern.
int mkdtemp(std::string& pattern) { return ::mkdtemp(pattern.data()) ? 0 : errno; }

int access(const std::string& path, int mode) { return outcome(::access(path.c_str(), mode)); }

int chdir(const std::string& path) { return outcome(::chdir(path.c_str())); }

int currentFolder(std::string& path) {
    // With a null buffer and a size of 0, getcwd allocates one of the needed size, which is freed
    // after copying.
    char* current = ::getcwd(nullptr, 0);
    if (!current) return errno;
    path = current;
    ::free(current);
    return 0;
}

int openFolderAt(int folderFd, const std::string& name, Descriptor& folder) {
    // O_NOFOLLOW with O_DIRECTORY refuses a symbolic link as the last name, so only a real folder
    // under folderFd is opened.
    const int fd = retryingInterrupted(
        [&] { return ::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
    if (fd < 0) return errno;
    folder.reset(fd);
    return 0;
}

int unlinkat(int folderFd, const std::string& name, bool folder) {
    // AT_REMOVEDIR removes an empty folder; without it, only names that are not folders are
    // removed.
    return outcome(::unlinkat(folderFd, name.c_str(), folder ? AT_REMOVEDIR : 0));
}

int rename(const std::string& from, const std::string& to) { return outcome(::rename(from.c_str(), to.c_str())); }

int renameNoReplace(const std::string& from, const std::string& to) {
    // RENAME_NOREPLACE fails with EEXIST instead of replacing an existing target, in one step.
    return outcome(::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE));
}

int link(const std::string& from, const std::string& to) { return outcome(::link(from.c_str(), to.c_str())); }

int unlink(const std::string& path) { return outcome(::unlink(path.c_str())); }

int symlink(const std::string& target, const std::string& path) {
    return outcome(::symlink(target.c_str(), path.c_str()));
}

int chmod(const std::string& path, mode_t mode) { return outcome(::chmod(path.c_str(), mode)); }

int fchmod(int fd, mode_t mode) { return outcome(::fchmod(fd, mode)); }

int fchmodat(int folderFd, const std::string& name, mode_t mode) {
    return outcome(::fchmodat(folderFd, name.c_str(), mode, 0));
}

int utimensat(const std::string& path, const timespec (&times)[2]) {
    return outcome(::utimensat(AT_FDCWD, path.c_str(), times, 0));
}

int futimens(int fd, const timespec (&times)[2]) { return outcome(::futimens(fd, times)); }

int spawn(const std::vector<std::string>& words, pid_t& pid) {
    if (words.empty()) return EINVAL;
    // posix_spawnp takes writable char* arguments, so the words are copied to leave the caller's
    // strings unchanged.
    std::vector<std::string> copies = words;
    std::vector<char*> argv;
    for (std::string& word : copies) argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (int error = posix_spawn_file_actions_init(&actions)) return error;
    // Standard input comes from /dev/null, and output and error are inherited. posix_spawnp
    // searches PATH for the first word.
    int error = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (error == 0) error = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

int waitpid(pid_t pid, int& exitStatus) {
    beforeLongWait();
    int status = 0;
    if (retryingInterrupted([&] { return ::waitpid(pid, &status, 0); }) < 0) return errno;
    // A process that a signal ended reports -1.
    exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return 0;
}

void sleepUntil(const timespec& moment) {
    beforeLongWait();
    // The moment is absolute, so an interrupted sleep restarts with the same moment and still ends
    // then.
    while (::clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &moment, nullptr) == EINTR) {
    }
}

namespace {

// Signals that the program itself may catch, ignore or block (the terminal
// backend does): a command started gets each with its default action.
constexpr int defaultedSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE, SIGALRM, SIGTERM, SIGUSR1, SIGUSR2,
                                    SIGCHLD, SIGTSTP, SIGTTIN, SIGTTOU, SIGXFSZ, SIGXCPU, SIGWINCH};

class SpawnAttributes {
public:
    SpawnAttributes() { posix_spawnattr_init(&attributes_); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    // A process group of its own, default signal actions, nothing blocked.
    int prepare() {
        sigset_t none, defaulted;
        sigemptyset(&none);
        sigemptyset(&defaulted);
        for (int signal : defaultedSignals) sigaddset(&defaulted, signal);
        // Group 0 makes the child the leader of a new group whose id is its pid, so killGroup(pid,
        // ...) reaches it and all it starts.
        if (int error = posix_spawnattr_setpgroup(&attributes_, 0)) return error;
        if (int error = posix_spawnattr_setsigmask(&attributes_, &none)) return error;
        if (int error = posix_spawnattr_setsigdefault(&attributes_, &defaulted)) return error;
        // The mask, defaults and group set above take effect only with these flags.
        return posix_spawnattr_setflags(&attributes_,
                                        POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    const posix_spawnattr_t* get() const { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

class FileActions {
public:
    FileActions() { posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;

    int prepare(const ShellStart& start) {
        if (int error = posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0)) return error;
        if (start.discardOutput) {
            if (int error = posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0)) return error;
            // Standard error becomes a copy of the /dev/null output, in the child only.
            if (int error = posix_spawn_file_actions_adddup2(&actions_, 1, 2)) return error;
        }
        // The folder change happens in the child before exec, after /dev/null is opened, so this
        // program's folder stays as it was.
        return posix_spawn_file_actions_addchdir_np(&actions_, start.folder.c_str());
    }
    const posix_spawn_file_actions_t* get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

// Lowers the limit on written file size for the guard's lifetime; the
// unchanged hard limit lets it be put back.
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::uint64_t bytes) {
        if (bytes == 0 || ::getrlimit(RLIMIT_FSIZE, &previous_) != 0) return;
        rlimit lowered = previous_;
        // The limit is set in this process because the child inherits it at spawn. It is capped at
        // the hard limit, since a soft limit above it is refused, and 0 leaves the limit
        // untouched.
        lowered.rlim_cur = std::min<rlim_t>(static_cast<rlim_t>(bytes), previous_.rlim_max);
        active_ = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
        error_ = active_ ? 0 : errno;
    }
    ~FileSizeLimit() {
        // The soft limit is put back only if it was lowered.
        if (active_) ::setrlimit(RLIMIT_FSIZE, &previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    int error() const { return error_; }

private:
    rlimit previous_{};
    bool active_ = false;
    int error_ = 0;
};

}  // namespace

int spawnShell(const std::string& commandLine, const ShellStart& start, pid_t& pid) {
    SpawnAttributes attributes;
    FileActions actions;
    if (int error = attributes.prepare()) return error;
    if (int error = actions.prepare(start)) return error;
    std::string command = commandLine;
    // The arguments must be writable char arrays, hence copies on the stack.
    char shell[] = "sh";
    char option[] = "-c";
    char* argv[] = {shell, option, command.data(), nullptr};
    // What this program wrote so far comes before what the command writes.
    std::fflush(nullptr);
    // The limit is lowered after every step that can fail early, just around posix_spawn, and
    // comes back when limit leaves scope at return.
    FileSizeLimit limit(start.largestFile);
    if (limit.error()) return limit.error();
    // /bin/sh is given by path, not searched for in PATH.
    return ::posix_spawn(&pid, "/bin/sh", actions.get(), attributes.get(), argv, environ);
}

int processDescriptor(pid_t pid, Descriptor& fd) {
    // The C library's wrapper for pidfd_open lacks C linkage in some versions.
    const long opened = ::syscall(SYS_pidfd_open, pid, 0);
    // Where the system lacks pidfd_open, this fails, and EndWaiter falls back to short sleeps.
    if (opened < 0) return errno;
    fd.reset(static_cast<int>(opened));
    return 0;
}

int waitReadable(int fd, int milliseconds) {
    pollfd ready{fd, POLLIN, 0};
    // A process descriptor becomes readable when the process ends. A timeout and an interrupt both
    // return 0, so the caller checks again, and a negative timeout waits with no limit.
    if (::poll(&ready, 1, milliseconds) < 0 && errno != EINTR) return errno;
    return 0;
}

int hasEnded(pid_t pid, bool& ended) {
    siginfo_t info{};
    // WNOWAIT looks without collecting: the ended process stays a zombie, so its pid and group id
    // cannot be reused until collect. WNOHANG returns at once, and si_pid stays 0, as info{} sets
    // it, while the process still runs.
    if (retryingInterrupted([&] { return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT); }) < 0)
        return errno;
    ended = info.si_pid == pid;
    return 0;
}

int collect(pid_t pid, int& status) {
    // Reaps the process; status is the raw wait status that the W macros read.
    if (retryingInterrupted([&] { return ::waitpid(pid, &status, 0); }) < 0) return errno;
    return 0;
}

// A negative pid sends the signal to every process in the group whose id is group.
int killGroup(pid_t group, int signal) { return outcome(::kill(-group, signal)); }

void sleepFor(long milliseconds) {
    // Splits milliseconds into seconds and nanoseconds: 1250 gives 1 s and 250000000 ns. A signal
    // cuts the sleep short, and it is not restarted.
    const timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1000000};
    ::clock_nanosleep(CLOCK_MONOTONIC, 0, &pause, nullptr);
}

}  // namespace sys
