// Terminal backend: screen output. The 80x25 cells are kept in memory and
// their changes sent to the terminal through curses (in terminalscreen.cpp;
// this header keeps curses' types out).
#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <optional>

#include "wnbio/screen.h"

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
