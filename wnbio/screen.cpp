/*
 * Builds colour handling, clearing, copying, the desktop and screen state on a few cell operations
 * of the platform screen. CellScreen is the in-memory form: screenColumns by screenRows cells of a
 * character byte and an attribute byte. topRow_ lets a whole-screen scroll turn the rows like a
 * ring. In the attribute, bits 4 to 6 are the background and the other bits belong to the
 * foreground. saveScreen and restoreScreen go through theScreen.
 */
#include "wnbio/screen.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "wnbio/keyboard.h"

namespace {

// Shown after the program's title on the desktop's bottom line.
constexpr std::string_view desktopNotice = " \xB3 BBS file area maintenance";
// The limit takes in the leading space, so 27 characters of the title remain.
constexpr std::size_t titleLimit = 28;
constexpr std::uint8_t desktopShade = 0xB0;
constexpr std::uint8_t desktopAttribute = 0x79;
constexpr std::uint8_t titleAttribute = 0x74;

int rectWidth(int x1, int x2) { return x2 - x1 + 1; }

}  // namespace

std::uint8_t makeAttr(int foreground, int background, int flag1, int flag2) {
    // For example, makeAttr(14, 1, 0, 0) is 0x1E.
    return static_cast<std::uint8_t>(foreground | background << 4 | flag1 | flag2);
}

bool isValidRect(int x1, int y1, int x2, int y2) {
    // Corners are inclusive. Since x1 >= 0 and x1 <= x2, a negative x2 fails, and the same holds
    // for y.
    return x1 >= 0 && y1 >= 0 && x1 < screenColumns && x2 < screenColumns && x1 <= x2 &&
           y1 < screenRows && y2 < screenRows && y1 <= y2;
}

// ---- Screen: operations built on the platform operations ----

void Screen::setForeground(int colour) {
    // Keeps the background bits and takes bits 0 to 3 and 7 from the colour. For example,
    // attribute 0x4F with colour 14 gives 0x4E.
    attribute = static_cast<std::uint8_t>((attribute & 0x70) | (colour & 0x8F));
}

void Screen::setBackground(int colour) {
    // Only three bits of the colour are kept, so backgrounds 8 to 15 lose their high bit. For
    // example, colour 7 with attribute 0x0E gives 0x7E.
    attribute = static_cast<std::uint8_t>(((colour << 4) & 0x70) | (attribute & 0x8F));
}

void Screen::writeColored(std::string_view text, int fg, int bg) {
    savedAttribute = attribute;
    // A background of -1 keeps the current one.
    if (bg == -1)
        attribute = static_cast<std::uint8_t>(fg | (attribute & 0x70));
    else
        attribute = static_cast<std::uint8_t>(fg | bg << 4);
    write(text);
    attribute = savedAttribute;
}

void Screen::writeCharColored(char c, int fg, int bg) { writeColored(std::string_view(&c, 1), fg, bg); }

void Screen::saveState(ScreenState& state) {
    state.attribute = attribute;
    state.cursorShape = cursorShape();
    state.cursorRow = static_cast<std::uint16_t>(cursorY());
    state.cursorColumn = static_cast<std::uint16_t>(cursorX());
}

void Screen::restoreState(const ScreenState& state) {
    attribute = state.attribute;
    setCursorShape(state.cursorShape);
    setCursor(state.cursorColumn, state.cursorRow);
}

void Screen::pressAnyKey() {
    write("Press any key...");
    waitKey();
}

bool Screen::clear(int x1, int y1, int x2, int y2) {
    if (!isValidRect(x1, y1, x2, y2)) return false;
    // Blanks for every cell. In CellScreen they take the current attribute.
    std::vector<std::uint8_t> blanks(static_cast<std::size_t>(rectWidth(x1, x2) * (y2 - y1 + 1)), ' ');
    writeChars(x1, y1, x2, y2, blanks.data());
    setCursor(x1, y1);
    return true;
}

bool Screen::copyRegion(int x1, int y1, int x2, int y2, int x, int y) {
    // The destination corner opposite (x, y) keeps the source's size, and both rectangles must
    // fit.
    int x2d = x + (x2 - x1);
    int y2d = y + (y2 - y1);
    if (!isValidRect(x1, y1, x2, y2) || !isValidRect(x, y, x2d, y2d)) return false;
    // Copying goes through a buffer, so overlapping source and destination are copied correctly.
    std::vector<std::uint8_t> chars(static_cast<std::size_t>(rectWidth(x1, x2) * (y2 - y1 + 1)));
    readChars(x1, y1, x2, y2, chars.data());
    writeChars(x, y, x2d, y2d, chars.data());
    return true;
}

void Screen::drawDesktop(std::optional<std::string_view> title) {
    if (title) {
        titleLine_ = " ";
        titleLine_ += *title;
        // The title is cut before the notice is added, so the notice is never cut here.
        if (titleLine_.size() > titleLimit) titleLine_.resize(titleLimit);
        titleLine_ += desktopNotice;
    }
    std::string line = titleLine_;
    // The line is padded or cut to exactly one screen row.
    line.resize(screenColumns, ' ');

    // Row-major, two bytes per cell. Every row but the last is shade, and the last row is the
    // title line.
    std::vector<std::uint8_t> image(screenColumns * screenRows * 2);
    for (int i = 0; i < screenColumns * (screenRows - 1); ++i) {
        image[static_cast<std::size_t>(i) * 2] = desktopShade;
        image[static_cast<std::size_t>(i) * 2 + 1] = desktopAttribute;
    }
    for (int x = 0; x < screenColumns; ++x) {
        std::size_t cell = static_cast<std::size_t>((screenRows - 1) * screenColumns + x) * 2;
        image[cell] = static_cast<std::uint8_t>(line[static_cast<std::size_t>(x)]);
        image[cell + 1] = titleAttribute;
    }
    writeCells(0, 0, screenColumns - 1, screenRows - 1, image.data());
}

void Screen::newLine(int n) {
    carriageReturn();
    lineFeed(n);
}

// ---- CellScreen ----

CellScreen::CellScreen() {
    for (std::size_t i = 0; i < cells_.size(); i += 2) {
        cells_[i] = ' ';
        cells_[i + 1] = 0x07;
    }
}

void CellScreen::carriageReturn() { column_ = 0; }

void CellScreen::lineFeed(int n) {
    for (int i = 0; i < n; ++i) advanceLine();
}

void CellScreen::advanceLine() {
    // On the bottom row the whole screen scrolls up, and the new row takes the current attribute.
    if (row_ == screenRows - 1)
        scrollUp(0, 0, screenColumns - 1, screenRows - 1, 1, attribute);
    else
        ++row_;
}

void CellScreen::putChar(int x, int y, std::uint8_t c) {
    cells_[index(x, y)] = c;
    cells_[index(x, y) + 1] = attribute;
}

void CellScreen::write(std::string_view text) {
    int x = column_;
    int y = row_;
    for (char c : text) {
        // Text that runs past the bottom row is dropped. write never scrolls.
        if (y >= screenRows) break;
        putChar(x, y, static_cast<std::uint8_t>(c));
        if (++x == screenColumns) {
            x = 0;
            ++y;
        }
    }
    column_ = static_cast<int>((column_ + text.size()) % screenColumns);
}

void CellScreen::writeTeletype(std::string_view text) {
    while (!text.empty()) {
        // A run of printable characters goes into the row in one pass, up
        // to the row's end.
        std::size_t run = 0;
        // A run stops at the row's end, so the wrap always goes through advanceLine and can
        // scroll.
        const std::size_t room = static_cast<std::size_t>(screenColumns - column_);
        while (run < text.size() && run < room && !isTeletypeControl(text[run])) ++run;
        if (run > 0) {
            std::uint8_t* cell = &cells_[index(column_, row_)];
            for (std::size_t i = 0; i < run; ++i, cell += 2) {
                cell[0] = static_cast<std::uint8_t>(text[i]);
                cell[1] = attribute;
            }
            column_ += static_cast<int>(run);
            if (column_ == screenColumns) {
                column_ = 0;
                advanceLine();
            }
            text.remove_prefix(run);
            continue;
        }
        switch (text.front()) {
            case '\r': carriageReturn(); break;
            case '\n': advanceLine(); break;
            case '\b':
                if (column_ > 0) --column_;
                break;
            default: break;   // '\a'
        }
        text.remove_prefix(1);
    }
}

void CellScreen::setCursor(int x, int y) {
    // Out-of-range positions are clamped to the nearest cell.
    column_ = std::clamp(x, 0, screenColumns - 1);
    row_ = std::clamp(y, 0, screenRows - 1);
}

void CellScreen::setCursorShape(std::uint16_t shape) {
    // Any shape other than block or hidden becomes an underline.
    shape_ = (shape == cursorBlock || shape == cursorHidden) ? shape : cursorUnderline;
}

bool CellScreen::readChars(int x1, int y1, int x2, int y2, std::uint8_t* buffer) {
    if (!isValidRect(x1, y1, x2, y2)) return false;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) *buffer++ = cells_[index(x, y)];
    return true;
}

bool CellScreen::writeChars(int x1, int y1, int x2, int y2, const std::uint8_t* buffer) {
    if (!isValidRect(x1, y1, x2, y2)) return false;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) putChar(x, y, *buffer++);
    return true;
}

bool CellScreen::readCells(int x1, int y1, int x2, int y2, std::uint8_t* buffer) {
    if (!isValidRect(x1, y1, x2, y2)) return false;
    std::size_t rowBytes = static_cast<std::size_t>(rectWidth(x1, x2)) * 2;
    for (int y = y1; y <= y2; ++y, buffer += rowBytes)
        std::memcpy(buffer, &cells_[index(x1, y)], rowBytes);
    return true;
}

bool CellScreen::writeCells(int x1, int y1, int x2, int y2, const std::uint8_t* buffer) {
    if (!isValidRect(x1, y1, x2, y2)) return false;
    std::size_t rowBytes = static_cast<std::size_t>(rectWidth(x1, x2)) * 2;
    for (int y = y1; y <= y2; ++y, buffer += rowBytes)
        std::memcpy(&cells_[index(x1, y)], buffer, rowBytes);
    return true;
}

bool CellScreen::scrollUp(int x1, int y1, int x2, int y2, int lines, std::uint8_t fill) {
    if (!isValidRect(x1, y1, x2, y2)) return false;
    std::size_t rowBytes = static_cast<std::size_t>(rectWidth(x1, x2)) * 2;
    int height = y2 - y1 + 1;
    // For example, 30 lines on a 25-row region become 25, and every row is blanked.
    lines = std::clamp(lines, 0, height);
    if (height == screenRows && rowBytes == screenColumns * 2u) {
        // The whole screen: the ring turns, the rows that come in are blanked.
        topRow_ = (topRow_ + lines) % screenRows;
    } else {
        // Each row takes the row lines below it. Copying from the top down does not overwrite a
        // row before it is read.
        for (int y = y1; y + lines <= y2; ++y)
            std::memcpy(&cells_[index(x1, y)], &cells_[index(x1, y + lines)], rowBytes);
    }
    // The lines rows that come in at the bottom are blanked with the fill attribute.
    for (int y = y2 - lines + 1; y <= y2; ++y) {
        std::uint8_t* cell = &cells_[static_cast<std::size_t>(index(x1, y))];
        for (int x = x1; x <= x2; ++x, cell += 2) {
            cell[0] = ' ';
            cell[1] = fill;
        }
    }
    return true;
}

// ---- whole-screen images ----

void saveScreen(ScreenImage& image) {
    theScreen->saveState(image.state);
    // The state is saved before the cells. restoreScreen writes the cells first, so the saved
    // attribute and cursor are applied last.
    theScreen->readCells(0, 0, screenColumns - 1, screenRows - 1, image.cells.data());
}

void restoreScreen(const ScreenImage& image) {
    theScreen->writeCells(0, 0, screenColumns - 1, screenRows - 1, image.cells.data());
    theScreen->restoreState(image.state);
}
