// Terminal backend: the terminal taken over for one console. Curses is set
// up on the console's descriptors here and put back on every way out
// (the session's end, signals, exit). The terminal backend's .cpp files
// (terminalsession, terminalscreen, terminalkeyboard) are the only ones
// that include curses; this header keeps its types out.
#pragma once

#include <cstdio>
#include <string>

struct screen;

class TerminalSession {
public:
    // Raises MessageError when the descriptors are not a terminal, the
    // terminal type is unknown, or the terminal is smaller than 80x25 (then
    // nothing is drawn).
    TerminalSession(int inputFd, int outputFd);
    ~TerminalSession() { end(); }
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    int inputFd() const { return inputFd_; }
    bool utf8() const { return utf8_; }

    // Hands the terminal back in its ordinary mode; the next screen update
    // takes it over again.
    void suspend();

private:
    void configure();
    void end();

    int inputFd_;
    bool utf8_ = false;
    FILE* input_ = nullptr;
    FILE* output_ = nullptr;
    struct screen* screen_ = nullptr;
};

// The string capability of the terminal description, or null when it has none.
const char* terminalCapability(const char* name);

// The line that tells that the terminal is too small.
std::string terminalTooSmallText(int width, int height);
