// The terminal backend for interactive runs: the 80x25 screen and the
// keyboard over an ncursesw terminal. Its files, one per concern:
// terminalsession (taking the terminal over and giving it back),
// terminalsignals (the way back from signals and exits), terminalglyphs and
// terminalpalette (characters and colours as pure tables), terminalscreen
// (output) and terminalkeyboard (input; keydecoder turns bytes into keys).
// Only terminalsession.cpp, terminalscreen.cpp and terminalkeyboard.cpp
// include curses; everything else uses Screen and Keyboard.
#pragma once

#include <memory>

#include "wnbio/console.h"
#include "wnbio/terminalkeyboard.h"
#include "wnbio/terminalscreen.h"

class TerminalSession;

class TerminalConsole : public Console {
public:
    // Takes over the terminal on the given descriptors. Raises MessageError
    // when they are not a terminal, the terminal type is unknown, or the
    // terminal is smaller than 80x25 (then nothing is drawn).
    explicit TerminalConsole(int inputFd = 0, int outputFd = 1);
    ~TerminalConsole() override;

    TerminalScreen& screen() { return *screen_; }
    TerminalKeyboard& keyboard() { return *keyboard_; }

private:
    std::unique_ptr<TerminalSession> session_;
    std::unique_ptr<TerminalScreen> screen_;
    std::unique_ptr<TerminalKeyboard> keyboard_;
};
