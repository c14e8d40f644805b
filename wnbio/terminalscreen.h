// Terminal backend: screen output. The 80x25 cells are kept in memory and
// their changes sent to the terminal through curses (in terminalscreen.cpp;
// this header keeps curses' types out).
#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wnbbase/longwait.h"
#include "wnbio/screen.h"

class TerminalSession;
enum class CursorLook;

// The text cut into lines of at most width characters, at blanks where it
// can be (a word longer than a line is cut).
std::vector<std::string> wrapAtBlanks(std::string_view text, int width);

// The cells in memory; refresh sends the cells that changed since the last
// refresh, then places and shapes the cursor. The screen is drawn at the
// terminal's top left; while the terminal is smaller than 80x25 it shows a
// message instead and the cells wait for it to grow again.
//
// Changes are sent in batches, so that a dialog goes out in one piece and a
// redraw sends only the cells that differ; but whatever was drawn is on the
// terminal before the program waits on anything: the keyboard refreshes
// before it waits for a key, the file services announce their long waits
// (see longwait.h), the full screen is handed to another program only after
// a refresh, and the screen's end sends what is left. Nobody above needs to
// call refresh.
class TerminalScreen : public CellScreen {
public:
    explicit TerminalScreen(TerminalSession& session);
    // Sends what is still held back.
    ~TerminalScreen() override;

    // Cells that keep changing are also sent on their own, so that a long
    // operation's progress shows while it goes on.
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
    // The cells as the terminal shows them since the last refresh, the rows
    // in screen order.
    std::array<std::uint8_t, screenColumns * screenRows * 2> shown_{};
    bool shownValid_ = false;
    std::optional<CursorLook> shownLook_;
    bool fits_ = true;
    // When the cells first changed after the last refresh.
    std::optional<std::chrono::steady_clock::time_point> changedSince_;
    LongWaitListener longWait_;
};
