/*
 * Builds the session, then the screen on it, then the keyboard on both, and installs screen and
 * keyboard; the members are destroyed in reverse order.
 */
#include "wnbio/terminalconsole.h"

#include "wnbio/terminalsession.h"

TerminalConsole::TerminalConsole(int inputFd, int outputFd)
    : session_(std::make_unique<TerminalSession>(inputFd, outputFd)),
      screen_(std::make_unique<TerminalScreen>(*session_)),
      keyboard_(std::make_unique<TerminalKeyboard>(*session_, *screen_)) {
    install(*screen_, *keyboard_);
}

TerminalConsole::~TerminalConsole() = default;
