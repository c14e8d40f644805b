// The 80x25 text screen: abstract operations, the cell-array base that the
// backends share, saved states and images, and the desktop.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

constexpr int screenColumns = 80;
constexpr int screenRows = 25;

// The characters that teletype output interprets: CR, LF, BS and BEL.
inline bool isTeletypeControl(char c) { return c == '\r' || c == '\n' || c == '\b' || c == '\a'; }

// Cursor shapes.
constexpr std::uint16_t cursorUnderline = 0x0607;
constexpr std::uint16_t cursorBlock = 0x0007;
constexpr std::uint16_t cursorHidden = 0x2000;

// Text-mode colours used across the library.
enum Colour : int {
    black = 0, blue = 1, green = 2, cyan = 3, red = 4, magenta = 5, brown = 6,
    lightGrey = 7, darkGrey = 8, yellow = 14, white = 15
};

// Colours, cursor position and cursor shape, saved and restored around
// every drawing routine.
struct ScreenState {
    std::uint8_t attribute = 0x0F;
    std::uint16_t cursorShape = cursorUnderline;
    std::uint16_t cursorRow = 0;
    std::uint16_t cursorColumn = 0;
};

// The whole screen: its state and the 2000 cells, character then attribute.
struct ScreenImage {
    ScreenState state;
    std::array<std::uint8_t, screenColumns * screenRows * 2> cells{};
};

// foreground | background << 4 | flag1 | flag2
std::uint8_t makeAttr(int foreground, int background, int flag1 = 0, int flag2 = 0);

// A rectangle x1, y1, x2, y2, inclusive, that lies on the screen.
bool isValidRect(int x1, int y1, int x2, int y2);

class Screen {
public:
    virtual ~Screen() = default;

    // Operations built on the platform operations below.
    virtual void setForeground(int colour);
    virtual void setBackground(int colour);
    // bg -1 keeps the current background; the attribute is restored afterwards.
    virtual void writeColored(std::string_view text, int fg, int bg = -1);
    virtual void writeCharColored(char c, int fg, int bg = -1);
    virtual void saveState(ScreenState& state);
    virtual void restoreState(const ScreenState& state);
    virtual void pressAnyKey();
    virtual bool clear(int x1, int y1, int x2, int y2);
    virtual bool copyRegion(int x1, int y1, int x2, int y2, int x, int y);
    // Background pattern and title line; no title keeps the line shown before.
    virtual void drawDesktop(std::optional<std::string_view> title = std::nullopt);
    virtual void newLine(int n = 1);
    // A line of its own: a new line, then the text as teletype output (in a
    // batch run, a line of standard output).
    void writeLine(std::string_view text) {
        newLine();
        writeTeletype(text);
    }

    // Platform operations.
    virtual void carriageReturn() = 0;
    virtual void lineFeed(int n = 1) = 0;
    // Writes at the cursor (continuing on the next row past column 79); the
    // cursor then stays on its row at (column + length) mod 80.
    virtual void write(std::string_view text) = 0;
    // Teletype output: CR, LF, BS and BEL are interpreted, the screen scrolls.
    virtual void writeTeletype(std::string_view text) = 0;
    virtual void setCursor(int x, int y) = 0;
    virtual int cursorX() = 0;
    virtual int cursorY() = 0;
    virtual void setCursorShape(std::uint16_t shape) = 0;
    virtual std::uint16_t cursorShape() = 0;
    virtual bool readChars(int x1, int y1, int x2, int y2, std::uint8_t* buffer) = 0;
    virtual bool writeChars(int x1, int y1, int x2, int y2, const std::uint8_t* buffer) = 0;
    virtual bool readCells(int x1, int y1, int x2, int y2, std::uint8_t* buffer) = 0;
    virtual bool writeCells(int x1, int y1, int x2, int y2, const std::uint8_t* buffer) = 0;
    virtual bool scrollUp(int x1, int y1, int x2, int y2, int lines, std::uint8_t attribute) = 0;

    // Line mode (batch runs): nothing is drawn; output windows and teletype
    // output go to standard output as plain lines.
    virtual bool isLineMode() const { return false; }
    // Sends what has been drawn to the display at once (the terminal
    // backend sends the changed cells). The backend does so itself before
    // every wait (a key, a long wait of the file services, another
    // program, the end), so callers never need to.
    virtual void refresh() {}
    // Another program is about to use the terminal (an archiver): the
    // terminal backend hands the terminal back in its ordinary mode until
    // resumeFullScreen, which draws the whole screen again.
    virtual void suspendFullScreen() {}
    virtual void resumeFullScreen() {}

    std::uint8_t attribute = 0x0F;
    std::uint8_t savedAttribute = 0x0F;

private:
    std::string titleLine_;
};

// The screen as an array of cells in memory with a cursor. Every backend is
// one: the memory backend shows it to tests, the terminal backend sends its
// changes to the terminal, line mode keeps it unseen.
class CellScreen : public Screen {
public:
    CellScreen();

    void carriageReturn() override;
    void lineFeed(int n = 1) override;
    void write(std::string_view text) override;
    void writeTeletype(std::string_view text) override;
    void setCursor(int x, int y) override;
    int cursorX() override { return column_; }
    int cursorY() override { return row_; }
    void setCursorShape(std::uint16_t shape) override;
    std::uint16_t cursorShape() override { return shape_; }
    bool readChars(int x1, int y1, int x2, int y2, std::uint8_t* buffer) override;
    bool writeChars(int x1, int y1, int x2, int y2, const std::uint8_t* buffer) override;
    bool readCells(int x1, int y1, int x2, int y2, std::uint8_t* buffer) override;
    bool writeCells(int x1, int y1, int x2, int y2, const std::uint8_t* buffer) override;
    bool scrollUp(int x1, int y1, int x2, int y2, int lines, std::uint8_t attribute) override;

    std::uint8_t charAt(int x, int y) const { return cells_[index(x, y)]; }
    std::uint8_t attrAt(int x, int y) const { return cells_[index(x, y) + 1]; }

protected:
    // Where a cell's character is kept; its attribute follows. The rows
    // are kept as a ring, so that scrolling the whole screen (which every
    // new line of a batch run's output does) moves no cells.
    int index(int x, int y) const {
        const int row = y + topRow_;
        return ((row < screenRows ? row : row - screenRows) * screenColumns + x) * 2;
    }
    void putChar(int x, int y, std::uint8_t c);
    // One row down, scrolling the screen on the last row; teletype output
    // uses it so that its line ends are not taken for lineFeed calls.
    void advanceLine();

    std::array<std::uint8_t, screenColumns * screenRows * 2> cells_;
    int topRow_ = 0;   // the place of row 0 in the ring
    int column_ = 0;
    int row_ = 0;
    std::uint16_t shape_ = cursorUnderline;
};

// The current screen; installed by a console backend (see console.h).
extern Screen* theScreen;

void saveScreen(ScreenImage& image);
void restoreScreen(const ScreenImage& image);

// Leaves the full screen for the guard's lifetime (see suspendFullScreen).
class FullScreenSuspension {
public:
    FullScreenSuspension() { theScreen->suspendFullScreen(); }
    ~FullScreenSuspension() { theScreen->resumeFullScreen(); }
    FullScreenSuspension(const FullScreenSuspension&) = delete;
    FullScreenSuspension& operator=(const FullScreenSuspension&) = delete;
};

// Keeps the screen state of the caller and puts it back on every way out.
class ScreenStateGuard {
public:
    ScreenStateGuard() { theScreen->saveState(state_); }
    ~ScreenStateGuard() { theScreen->restoreState(state_); }
    ScreenStateGuard(const ScreenStateGuard&) = delete;
    ScreenStateGuard& operator=(const ScreenStateGuard&) = delete;

private:
    ScreenState state_;
};
