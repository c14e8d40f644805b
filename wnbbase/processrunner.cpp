#include "wnbbase/processrunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>

#include "wnbbase/descriptor.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Signals that the program itself may catch, ignore or block (the terminal
// backend does): the command gets each with its default action.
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
        if (int err = posix_spawnattr_setpgroup(&attributes_, 0)) return err;
        if (int err = posix_spawnattr_setsigmask(&attributes_, &none)) return err;
        if (int err = posix_spawnattr_setsigdefault(&attributes_, &defaulted)) return err;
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

    // Standard input from /dev/null (a question can never wait for an
    // answer), the output as asked, the folder as the current one.
    int prepare(const std::string& folder, ProcessOutput output) {
        if (int err = posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0)) return err;
        if (output == ProcessOutput::discarded) {
            if (int err = posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0))
                return err;
            if (int err = posix_spawn_file_actions_adddup2(&actions_, STDOUT_FILENO, STDERR_FILENO)) return err;
        }
        return posix_spawn_file_actions_addchdir_np(&actions_, folder.c_str());
    }
    const posix_spawn_file_actions_t* get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

// The limit on written file size is taken over from the process that
// spawns: it is lowered for the moment of the spawn only (the program runs
// on one thread, so nothing of its own is written meanwhile) and then put
// back, which the unchanged hard limit allows.
class ChildFileSizeLimit {
public:
    explicit ChildFileSizeLimit(std::uint64_t bytes) {
        if (bytes == 0 || getrlimit(RLIMIT_FSIZE, &previous_) != 0) return;
        rlimit lowered = previous_;
        lowered.rlim_cur = std::min<rlim_t>(static_cast<rlim_t>(bytes), previous_.rlim_max);
        active_ = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
        error_ = active_ ? 0 : errno;
    }
    ~ChildFileSizeLimit() {
        if (active_) setrlimit(RLIMIT_FSIZE, &previous_);
    }
    ChildFileSizeLimit(const ChildFileSizeLimit&) = delete;
    ChildFileSizeLimit& operator=(const ChildFileSizeLimit&) = delete;

    int error() const { return error_; }

private:
    rlimit previous_{};
    bool active_ = false;
    int error_ = 0;
};

int spawnShell(std::string_view commandLine, const std::string& folder, ProcessOutput output,
               std::uint64_t fileBytes, pid_t& pid) {
    SpawnAttributes attributes;
    FileActions actions;
    if (int err = attributes.prepare()) return err;
    if (int err = actions.prepare(folder, output)) return err;
    std::string command(commandLine);
    char shell[] = "sh";
    char option[] = "-c";
    char* argv[] = {shell, option, command.data(), nullptr};
    // What this program wrote so far comes before what the command writes.
    std::fflush(nullptr);
    ChildFileSizeLimit limit(fileBytes);
    if (limit.error()) return limit.error();
    return posix_spawn(&pid, "/bin/sh", actions.get(), attributes.get(), argv, environ);
}

// Stops the process and everything in its group, then collects it.
int stopAndCollect(pid_t pid) {
    kill(-pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

bool endedByFileSize(int status) {
    if (WIFSIGNALED(status)) return WTERMSIG(status) == SIGXFSZ;
    // The shell reports a command that a signal ended as 128 + the signal.
    return WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGXFSZ;
}

int exitStatusOf(int status) {
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 0;
}

// Waits until the process has ended or the next moment given, whichever is
// first: on its process descriptor where the system has them, else by short
// sleeps that grow longer while it runs.
class EndWaiter {
public:
    // The C library's wrapper for pidfd_open lacks C linkage in some versions.
    explicit EndWaiter(pid_t pid) : pidFd_(static_cast<int>(syscall(SYS_pidfd_open, pid, 0))) {}

    void waitUntil(std::optional<Clock::time_point> until) {
        milliseconds wait = milliseconds(-1);
        if (until) wait = std::max(milliseconds(0), std::chrono::ceil<milliseconds>(*until - Clock::now()));
        if (pidFd_.isOpen()) {
            pollfd ready{pidFd_.get(), POLLIN, 0};
            poll(&ready, 1, static_cast<int>(std::min<long long>(wait.count(), 1 << 30)));
            return;
        }
        if (wait.count() < 0 || wait > sleep_) wait = sleep_;
        sleep_ = std::min(sleep_ * 2, milliseconds(50));
        timespec pause{0, static_cast<long>(wait.count()) * 1000000};
        nanosleep(&pause, nullptr);
    }

private:
    Descriptor pidFd_;
    milliseconds sleep_{1};
};

std::optional<Clock::time_point> earliest(std::optional<Clock::time_point> a, std::optional<Clock::time_point> b) {
    if (!a) return b;
    if (!b) return a;
    return std::min(*a, *b);
}

ProcessResult waitForEnd(pid_t pid, const ProcessLimits& limits) {
    const Clock::time_point start = Clock::now();
    std::optional<Clock::time_point> deadline;
    if (limits.runTime.count() > 0) deadline = start + limits.runTime;
    std::optional<Clock::time_point> nextCheck;
    if (limits.overLimit) nextCheck = start + std::max(limits.checkInterval, milliseconds(1));

    EndWaiter waiter(pid);
    for (;;) {
        int status = 0;
        pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid) {
            // Whatever it left running in its group ends with it.
            kill(-pid, SIGKILL);
            if (endedByFileSize(status)) return {ProcessEnd::fileTooLarge, exitStatusOf(status), 0};
            return {ProcessEnd::finished, exitStatusOf(status), 0};
        }
        if (ended < 0 && errno != EINTR) return {ProcessEnd::finished, 0, 0};
        const Clock::time_point now = Clock::now();
        if (deadline && now >= *deadline) {
            int last = stopAndCollect(pid);
            return {ProcessEnd::timedOut, exitStatusOf(last), 0};
        }
        if (nextCheck && now >= *nextCheck) {
            if (limits.overLimit()) {
                int last = stopAndCollect(pid);
                return {ProcessEnd::overLimit, exitStatusOf(last), 0};
            }
            nextCheck = now + std::max(limits.checkInterval, milliseconds(1));
        }
        waiter.waitUntil(earliest(deadline, nextCheck));
    }
}

}  // namespace

std::string shellQuoted(std::string_view value) {
    std::string quoted = "'";
    for (char c : value) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

ProcessResult runCommandLine(std::string_view commandLine, const std::string& hostFolder,
                             const ProcessLimits& limits, ProcessOutput output) {
    pid_t pid = 0;
    if (int err = spawnShell(commandLine, hostFolder, output, limits.fileBytes, pid))
        return {ProcessEnd::notStarted, 0, err};
    return waitForEnd(pid, limits);
}
