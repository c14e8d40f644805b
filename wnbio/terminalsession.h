// Terminal backend: the terminal taken over for one console. Curses is set
// up on the console's descriptors here and put back on every way out
// (the session's end, signals, exit). The terminal backend's .cpp files
// (terminalsession, terminalscreen, terminalkeyboard) are the only ones
// that include curses; this header keeps its types out.
#pragma once

#include <cstdio>
#include <string>

struct screen;

// How the cursor shows: insert mode is told from overwrite mode by the block.
enum class CursorLook { hidden, underline, block };

class TerminalSession {
public:
    // Raises MessageError when the descriptors are not a terminal, the
    // terminal type is unknown or cannot place the cursor, or the terminal
    // is smaller than 80x25 (then nothing is drawn).
    TerminalSession(int inputFd, int outputFd);
    ~TerminalSession() { end(true); }
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    int inputFd() const { return inputFd_; }
    bool utf8() const { return utf8_; }

    // Shows the cursor so with the next screen update. Underline and block
    // are told apart by the terminal's cursor-style sequence where it has
    // one (the operator's own cursor comes back at the end), else by the
    // cursor's visibility modes. Some terminals cannot hide the cursor.
    void setCursorLook(CursorLook look);
    // Sends the cursor style set since the last update; called after each
    // update.
    void sendCursorStyle();
    bool canHideCursor() const { return canHideCursor_; }

    // Hands the terminal back in its ordinary mode; the next screen update
    // takes it over again.
    void suspend();

private:
    void configure();
    // clearScreen: on a terminal without an alternate screen, what was
    // drawn is cleared away, so that the shell goes on on a clean screen.
    void end(bool clearScreen);
    // The cursor-style sequence for a DECSCUSR style number (0 the
    // terminal's own); empty where the terminal has none.
    std::string cursorStyle(int style) const;
    void restoreCursorStyle();
    void armEmergencyRestore();

    int inputFd_;
    bool utf8_ = false;
    FILE* input_ = nullptr;
    FILE* output_ = nullptr;
    struct screen* screen_ = nullptr;
    bool canHideCursor_ = false;
    bool hasAlternateScreen_ = false;
    // A cursor style has been set since the session began or resumed.
    bool cursorStyled_ = false;
    std::string pendingCursorStyle_;
};

// The string capability of the terminal description, or null when it has none.
const char* terminalCapability(const char* name);

// The line that tells that the terminal is too small.
std::string terminalTooSmallText(int width, int height);
