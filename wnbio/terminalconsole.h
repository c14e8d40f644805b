// The terminal backend for interactive runs: the 80x25 screen and the
// keyboard over an ncursesw terminal. terminalconsole.cpp is the only file
// that includes curses; everything else uses Screen and Keyboard.
#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <optional>

#include "wnbio/console.h"
#include "wnbio/keydecoder.h"

// The terminal taken over for one console: curses set up on the given
// descriptors, and put back on every way out (destructor, signals, exit).
class TerminalSession;

// The cells in memory; refresh sends the cells that changed since the last
// refresh, then places and shapes the cursor. The screen is drawn at the
// terminal's top left; while the terminal is smaller than 80x25 it shows a
// message instead and the cells wait for it to grow again.
class TerminalScreen : public CellScreen {
public:
    explicit TerminalScreen(TerminalSession& session);
    ~TerminalScreen() override;

    // Cells that keep changing are also sent on their own, so that a long
    // operation's progress shows without waiting for a key read.
    void write(std::string_view text) override;
    void writeTeletype(std::string_view text) override;
    bool writeChars(int x1, int y1, int x2, int y2, const std::uint8_t* buffer) override;
    bool writeCells(int x1, int y1, int x2, int y2, const std::uint8_t* buffer) override;
    bool scrollUp(int x1, int y1, int x2, int y2, int lines, std::uint8_t attribute) override;

    void refresh() override;
    void suspendFullScreen() override;
    void resumeFullScreen() override;

    // The terminal changed its size: the whole screen is drawn again, or,
    // while the terminal is smaller than 80x25, the size message.
    void terminalResized();
    bool fitsTerminal() const { return fits_; }

private:
    struct Palette;

    void cellsChanged();
    void sendChangedCells();
    void sendCursor();
    void showSizeMessage();
    void forgetShown();

    TerminalSession& session_;
    std::unique_ptr<Palette> palette_;
    // The cells as the terminal shows them since the last refresh.
    std::array<std::uint8_t, screenColumns * screenRows * 2> shown_{};
    bool shownValid_ = false;
    int shownVisibility_ = -1;
    bool fits_ = true;
    // When the cells first changed after the last refresh.
    std::optional<std::chrono::steady_clock::time_point> changedSince_;
};

// Keys from the terminal's bytes through a KeyDecoder that knows the
// terminal description's keys and those of the common terminals.
class TerminalKeyboard : public Keyboard {
public:
    TerminalKeyboard(TerminalSession& session, TerminalScreen& screen);

    unsigned readKey(bool noWait = false) override;
    unsigned peekKey() override;
    void flush() override;

private:
    bool decodeKey(int waitMs);
    int nextByte(int waitMs);
    void checkTerminalOpen();

    TerminalSession& session_;
    TerminalScreen& screen_;
    KeyDecoder decoder_;
};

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
