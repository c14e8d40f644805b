#include "wnbbase/processrunner.h"

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <optional>

#include "wnbbase/descriptor.h"
#include "wnbbase/systemcalls.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Stops the process and everything in its group, then collects it; its
// last wait status.
int stopAndCollect(pid_t pid) {
    sys::killGroup(pid, SIGKILL);
    int status = 0;
    sys::collect(pid, status);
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
    explicit EndWaiter(pid_t pid) { sys::processDescriptor(pid, processFd_); }

    void waitUntil(std::optional<Clock::time_point> until) {
        milliseconds wait = milliseconds(-1);
        if (until) wait = std::max(milliseconds(0), std::chrono::ceil<milliseconds>(*until - Clock::now()));
        if (processFd_.isOpen()) {
            sys::waitReadable(processFd_.get(), static_cast<int>(std::min<long long>(wait.count(), 1 << 30)));
            return;
        }
        if (wait.count() < 0 || wait > sleep_) wait = sleep_;
        sleep_ = std::min(sleep_ * 2, milliseconds(50));
        sys::sleepFor(static_cast<long>(wait.count()));
    }

private:
    Descriptor processFd_;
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
        bool ended = false;
        if (sys::hasEnded(pid, ended) != 0) return {ProcessEnd::finished, 0, 0};
        if (ended) {
            // Whatever it left running in its group ends with it; the process
            // is collected only after that, so the group cannot be another's.
            const int status = stopAndCollect(pid);
            if (endedByFileSize(status)) return {ProcessEnd::fileTooLarge, exitStatusOf(status), 0};
            return {ProcessEnd::finished, exitStatusOf(status), 0};
        }
        const Clock::time_point now = Clock::now();
        if (deadline && now >= *deadline) return {ProcessEnd::timedOut, exitStatusOf(stopAndCollect(pid)), 0};
        if (nextCheck && now >= *nextCheck) {
            if (limits.overLimit()) return {ProcessEnd::overLimit, exitStatusOf(stopAndCollect(pid)), 0};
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
    const sys::ShellStart start{hostFolder, output == ProcessOutput::discarded, limits.fileBytes};
    pid_t pid = 0;
    if (int error = sys::spawnShell(std::string(commandLine), start, pid)) return {ProcessEnd::notStarted, 0, error};
    return waitForEnd(pid, limits);
}
