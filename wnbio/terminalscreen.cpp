#include "wnbio/terminalscreen.h"

// curses' function-like macros (clear, refresh, ...) would clash with the
// Screen operations of the same names.
#define NCURSES_NOMACROS
#include <curses.h>

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "wnbio/terminalglyphs.h"
#include "wnbio/terminalpalette.h"
#include "wnbio/terminalsession.h"

namespace {

// Changed cells wait at most this long for a refresh while drawing goes on
// (progress of a long operation shows without a key read).
constexpr auto refreshInterval = std::chrono::milliseconds(50);

static_assert(TerminalColour::red == COLOR_RED && TerminalColour::blue == COLOR_BLUE &&
                  TerminalColour::yellow == COLOR_YELLOW && TerminalColour::cyan == COLOR_CYAN,
              "the palette's colour numbers are curses' numbers");

// The character can be written in the locale's character set and takes one cell.
bool isDisplayable(char32_t character) {
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    auto wide = static_cast<wchar_t>(character);
    return std::wcrtomb(bytes, wide, &state) != static_cast<std::size_t>(-1) && wcwidth(wide) == 1;
}

}  // namespace

// The glyph and look of every byte and attribute, worked out once for the
// terminal and the locale.
struct TerminalScreen::Palette {
    struct Glyph {
        wchar_t character;
        attr_t attributes;
    };

    Palette();
    static Glyph cursesGlyph(std::uint8_t byte);
    short pairFor(short foreground, short background);

    std::array<Glyph, 256> glyphs{};
    std::array<attr_t, 256> attributes{};
    std::array<short, 256> pairs{};
    // The pair made for each curses foreground (16) and background (8).
    std::array<short, 16 * 8> madePairs{};
    short nextPair = 1;
};

TerminalScreen::Palette::Palette() {
    for (unsigned byte = 0; byte < 256; ++byte) glyphs[byte] = cursesGlyph(static_cast<std::uint8_t>(byte));

    const int colours = has_colors() ? COLORS : 0;
    for (unsigned attribute = 0; attribute < 256; ++attribute) {
        const CellLook look = cellLook(static_cast<std::uint8_t>(attribute), colours);
        attributes[attribute] = (look.bold ? A_BOLD : A_NORMAL) | (look.blink ? A_BLINK : A_NORMAL) |
                                (look.reverse ? A_REVERSE : A_NORMAL);
        if (colours > 0) pairs[attribute] = pairFor(look.foreground, look.background);
    }
}

TerminalScreen::Palette::Glyph TerminalScreen::Palette::cursesGlyph(std::uint8_t byte) {
    const TerminalGlyph glyph = glyphFor(byte, isDisplayable);
    if (glyph.source != TerminalGlyph::Source::lineDrawing)
        return {static_cast<wchar_t>(glyph.character), A_NORMAL};
    // acs_map holds the terminal's line-drawing character, or an ASCII
    // stand-in where the terminal has none.
    const chtype art = NCURSES_ACS(static_cast<char>(glyph.character));
    return {static_cast<wchar_t>(art & A_CHARTEXT), art & A_ATTRIBUTES};
}

// Colour pairs are made as the combinations come up. A terminal with only 64
// pairs cannot make all 64 combinations of 8 colours besides pair 0, which
// is its own default colours: white on black takes pair 0 there.
short TerminalScreen::Palette::pairFor(short foreground, short background) {
    if (foreground == COLOR_WHITE && background == COLOR_BLACK && COLOR_PAIRS <= 64) return 0;
    short& pair = madePairs[static_cast<std::size_t>(background * 16 + foreground)];
    if (pair == 0 && nextPair < COLOR_PAIRS) {
        init_pair(nextPair, foreground, background);
        pair = nextPair++;
    }
    return pair;
}

std::vector<std::string> wrapAtBlanks(std::string_view text, int width) {
    std::vector<std::string> lines;
    const auto room = static_cast<std::size_t>(std::max(width, 1));
    while (!text.empty()) {
        std::size_t cut = room;
        if (text.size() <= room) {
            cut = text.size();
        } else if (std::size_t blank = text.substr(0, room + 1).rfind(' '); blank != std::string_view::npos && blank > 0) {
            cut = blank;
        }
        std::string_view line = text.substr(0, cut);
        while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
        lines.emplace_back(line);
        text.remove_prefix(cut);
        while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    }
    return lines;
}

TerminalScreen::TerminalScreen(TerminalSession& session)
    : session_(session), palette_(std::make_unique<Palette>()), longWait_([this] {
          if (changedSince_) refresh();
      }) {}

TerminalScreen::~TerminalScreen() { refresh(); }

void TerminalScreen::write(std::string_view text) {
    CellScreen::write(text);
    cellsChanged();
}

void TerminalScreen::writeTeletype(std::string_view text) {
    CellScreen::writeTeletype(text);
    cellsChanged();
}

bool TerminalScreen::writeChars(int x1, int y1, int x2, int y2, const std::uint8_t* buffer) {
    bool written = CellScreen::writeChars(x1, y1, x2, y2, buffer);
    cellsChanged();
    return written;
}

bool TerminalScreen::writeCells(int x1, int y1, int x2, int y2, const std::uint8_t* buffer) {
    bool written = CellScreen::writeCells(x1, y1, x2, y2, buffer);
    cellsChanged();
    return written;
}

bool TerminalScreen::scrollUp(int x1, int y1, int x2, int y2, int count, std::uint8_t fill) {
    bool scrolled = CellScreen::scrollUp(x1, y1, x2, y2, count, fill);
    cellsChanged();
    return scrolled;
}

// Drawing that finishes quickly (a dialog opening) is sent in one piece by
// the next key read, never half drawn; drawing that goes on (a long
// operation's progress) is sent once it has gone on for refreshInterval.
void TerminalScreen::cellsChanged() {
    auto now = std::chrono::steady_clock::now();
    if (!changedSince_)
        changedSince_ = now;
    else if (now - *changedSince_ >= refreshInterval)
        refresh();
}

void TerminalScreen::refresh() {
    changedSince_.reset();
    if (!fits_) return;
    sendChangedCells();
    sendCursor();
    doupdate();
    session_.sendCursorStyle();
}

void TerminalScreen::sendChangedCells() {
    const std::size_t rowBytes = screenColumns * 2;
    for (int y = 0; y < screenRows; ++y) {
        // shown_ keeps the rows in screen order, the cells in their ring.
        const std::uint8_t* shownRow = &shown_[static_cast<std::size_t>(y) * rowBytes];
        const std::uint8_t* row = &cells_[static_cast<std::size_t>(index(0, y))];
        if (shownValid_ && std::memcmp(shownRow, row, rowBytes) == 0) continue;
        for (int x = 0; x < screenColumns; ++x) {
            const std::size_t i = static_cast<std::size_t>(index(x, y));
            const std::size_t shownAt = static_cast<std::size_t>(2 * x);
            if (shownValid_ && shownRow[shownAt] == cells_[i] && shownRow[shownAt + 1] == cells_[i + 1]) continue;
            const auto& glyph = palette_->glyphs[cells_[i]];
            std::uint8_t attribute = cells_[i + 1];
            wchar_t text[2] = {glyph.character, L'\0'};
            cchar_t cell;
            setcchar(&cell, text, glyph.attributes | palette_->attributes[attribute], palette_->pairs[attribute],
                     nullptr);
            mvwadd_wch(stdscr, y, x, &cell);
        }
    }
    for (int y = 0; y < screenRows; ++y)
        std::memcpy(&shown_[static_cast<std::size_t>(y) * rowBytes], &cells_[static_cast<std::size_t>(index(0, y))],
                    rowBytes);
    shownValid_ = true;
}

void TerminalScreen::sendCursor() {
    const CursorLook look = shape_ == cursorHidden  ? CursorLook::hidden
                            : shape_ == cursorBlock ? CursorLook::block
                                                    : CursorLook::underline;
    if (look != shownLook_) {
        session_.setCursorLook(look);
        shownLook_ = look;
    }
    // A cursor that cannot be hidden waits in the bottom right corner, away
    // from the entry it would otherwise stand after.
    if (look == CursorLook::hidden && !session_.canHideCursor())
        wmove(stdscr, screenRows - 1, screenColumns - 1);
    else
        wmove(stdscr, row_, column_);
    wnoutrefresh(stdscr);
}

void TerminalScreen::forgetShown() {
    shownValid_ = false;
    shownLook_.reset();
    clearok(curscr, TRUE);
}

void TerminalScreen::terminalResized() {
    fits_ = COLS >= screenColumns && LINES >= screenRows;
    werase(stdscr);
    forgetShown();
    if (fits_)
        refresh();
    else
        showSizeMessage();
}

void TerminalScreen::showSizeMessage() {
    wattrset(stdscr, A_NORMAL);
    int y = 0;
    for (const auto& line : wrapAtBlanks(terminalTooSmallText(COLS, LINES), COLS))
        if (y < LINES) mvwaddstr(stdscr, y++, 0, line.c_str());
    session_.setCursorLook(CursorLook::hidden);
    shownLook_ = CursorLook::hidden;
    wnoutrefresh(stdscr);
    doupdate();
}

void TerminalScreen::suspendFullScreen() {
    refresh();
    session_.suspend();
}

void TerminalScreen::resumeFullScreen() {
    forgetShown();
    // The first update after endwin puts curses' terminal modes back.
    refresh();
}
