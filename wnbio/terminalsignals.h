// Terminal backend: the way back from signals and exits. While the full
// screen is up, a termination or crash signal, or a call of exit, first puts
// the terminal back (its modes from before, and bytes prepared in advance
// that end colours, show the cursor and leave the full screen), then ends
// the program as it would have ended anyway. No curses here: a signal
// handler may only make async-signal-safe calls (write, tcsetattr,
// sigaction, raise).
#pragma once

#include <signal.h>

#include <string_view>

// Holds the termination and crash signals back for its lifetime, so that
// none of them ends the program while the terminal is half taken over or
// half given back; they are delivered when the guard goes.
class RestoredSignalsHeld {
public:
    RestoredSignalsHeld();
    ~RestoredSignalsHeld();
    RestoredSignalsHeld(const RestoredSignalsHeld&) = delete;
    RestoredSignalsHeld& operator=(const RestoredSignalsHeld&) = delete;

private:
    sigset_t previous_;
};

// One terminal at a time is looked after; call these with the signals held.
namespace emergencyRestore {

// A terminal is looked after (between install and uninstall).
bool inUse();
// Remembers the modes of the terminal on outputFd and installs the signal
// handlers (a signal ignored on purpose, as under nohup, stays ignored).
void install(int outputFd);
// From now on a signal or exit writes these bytes before the modes go back.
void arm(std::string_view bytes);
void disarm();
// Puts the remembered modes back at once.
void restoreModes();
// Puts the signal handlers from before back.
void uninstall();

}  // namespace emergencyRestore
