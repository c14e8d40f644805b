#include "wnbio/terminalsignals.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

// Termination signals end the program with their default action, crash
// signals with whatever handled them before (the default, or a sanitizer's
// report); both only after the terminal is put back.
constexpr int restoredSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t restoredSignalCount = std::size(restoredSignals);

// What is needed to put the terminal back from a signal handler: the
// terminal's modes from before, and the bytes prepared in advance.
struct Rescue {
    int fd = -1;
    termios modes{};
    std::array<char, 512> bytes{};
    std::size_t length = 0;
    volatile std::sig_atomic_t armed = 0;
    std::array<struct sigaction, restoredSignalCount> previous{};
    std::array<bool, restoredSignalCount> installed{};
    bool active = false;
};

Rescue rescue;

void restoreTerminalNow() {
    if (!rescue.armed) return;
    rescue.armed = 0;
    const char* bytes = rescue.bytes.data();
    std::size_t left = rescue.length;
    while (left > 0) {
        ssize_t written = ::write(rescue.fd, bytes, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        bytes += written;
        left -= static_cast<std::size_t>(written);
    }
    tcsetattr(rescue.fd, TCSANOW, &rescue.modes);
}

void restoreTerminalOnSignal(int signal) {
    // A previous action that returns lets the interrupted code go on.
    const int savedErrno = errno;
    restoreTerminalNow();
    for (std::size_t i = 0; i < restoredSignalCount; ++i)
        if (restoredSignals[i] == signal) sigaction(signal, &rescue.previous[i], nullptr);
    // Delivered again as soon as this handler returns, now to the previous
    // action.
    raise(signal);
    errno = savedErrno;
}

void installSignalHandlers() {
    for (std::size_t i = 0; i < restoredSignalCount; ++i) {
        struct sigaction previous {};
        sigaction(restoredSignals[i], nullptr, &previous);
        // A signal ignored on purpose (nohup) stays ignored.
        rescue.installed[i] = previous.sa_handler != SIG_IGN;
        if (!rescue.installed[i]) continue;
        rescue.previous[i] = previous;
        struct sigaction action {};
        action.sa_handler = restoreTerminalOnSignal;
        sigfillset(&action.sa_mask);
        sigaction(restoredSignals[i], &action, nullptr);
    }
}

}  // namespace

RestoredSignalsHeld::RestoredSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : restoredSignals) sigaddset(&held, signal);
    sigprocmask(SIG_BLOCK, &held, &previous_);
}

RestoredSignalsHeld::~RestoredSignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

namespace emergencyRestore {

bool inUse() { return rescue.active; }

void install(int outputFd) {
    rescue.fd = outputFd;
    tcgetattr(outputFd, &rescue.modes);
    static bool exitHookRegistered = false;
    if (!exitHookRegistered) {
        // A program that calls exit while the full screen is up still gets
        // its terminal back.
        std::atexit([] { restoreTerminalNow(); });
        exitHookRegistered = true;
    }
    installSignalHandlers();
    rescue.active = true;
}

void arm(std::string_view bytes) {
    rescue.length = std::min(bytes.size(), rescue.bytes.size());
    std::memcpy(rescue.bytes.data(), bytes.data(), rescue.length);
    rescue.armed = 1;
}

void disarm() { rescue.armed = 0; }

void restoreModes() { tcsetattr(rescue.fd, TCSANOW, &rescue.modes); }

void uninstall() {
    for (std::size_t i = 0; i < restoredSignalCount; ++i)
        if (rescue.installed[i]) sigaction(restoredSignals[i], &rescue.previous[i], nullptr);
    rescue.installed.fill(false);
    rescue.active = false;
}

}  // namespace emergencyRestore
