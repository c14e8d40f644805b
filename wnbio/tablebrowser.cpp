/*
 * Draws the list and moves its row pointer over the table's records. run opens the table when
 * needed and draws everything. It then hands the home, end, up, down and page keys to the movement
 * methods and every other key to handleKey, until handleKey returns true. Every move keeps the
 * record on list row i at cursorRecord - cursorRow + i. A move that stays inside the shown rows
 * only redraws the pointer; one that leaves them changes the top record and calls drawPage.
 */
#include "wnbio/tablebrowser.h"

#include <string>

#include "wnbbase/database.h"
#include "wnbio/keyboard.h"

namespace {

constexpr char rowPointer = '\xAF';
constexpr char separatorLeft = '\xC7';
constexpr char separatorLine = '\xC4';
constexpr char separatorRight = '\xB6';

}  // namespace

TableBrowser::TableBrowser(DataBase* table, int x, int y, int width, int height)
    : table(table),
      frame(x, y, x + width + 1, y + height + 3),
      x(x),
      y(y),
      width(width),
      height(height),
      blankRow(static_cast<std::size_t>(width > 0 ? width : 0), ' ') {
    frame.setColors(white, blue);
}

void TableBrowser::run() {
    openedHere = !table->isOpen();
    if (openedHere) table->open();
    if (table->recCount() == 0) throw TableError("No records in database.");

    // Colours, cursor and cursor shape changed while drawing are put back after the loop.
    ScreenState state;
    theScreen->saveState(state);
    cursorRecord = 1;
    cursorRow = 0;
    drawAll();
    for (;;) {
        const unsigned key = waitKey();
        if (key == Key::home)
            goTop();
        else if (key == Key::up)
            lineUp();
        else if (key == Key::pgUp)
            pageUp();
        else if (key == Key::end)
            goBottom();
        else if (key == Key::down)
            lineDown();
        else if (key == Key::pgDn)
            pageDown();
        else if (handleKey(key))
            break;
    }
    theScreen->restoreState(state);
    if (openedHere) table->close();
}

void TableBrowser::drawAll() {
    // Hidden because drawing moves the cursor all over the window.
    theScreen->setCursorShape(cursorHidden);
    theScreen->setForeground(normalColour);
    theScreen->setBackground(backgroundColour);
    frame.draw();
    drawHeader();
    drawPage();
}

void TableBrowser::drawHeader() {
    if (currentKeyBar) {
        theScreen->setCursor(x + 3, y + 1);
        currentKeyBar->draw();
    }
    std::string separator(1, separatorLeft);
    separator.append(static_cast<std::size_t>(width), separatorLine);
    separator += separatorRight;
    theScreen->setCursor(x, y + 2);
    theScreen->writeColored(separator, normalColour, backgroundColour);
}

void TableBrowser::drawKeyBar() {
    theScreen->setCursor(x + 3, y + 1);
    theScreen->write(std::string(static_cast<std::size_t>(width > 2 ? width - 2 : 0), ' '));
    theScreen->setCursor(x + 3, y + 1);
    if (currentKeyBar) currentKeyBar->draw();
}

void TableBrowser::drawPage() {
    // Puts the table on the record of the top row; the loop leaves it one past the last drawn row.
    table->go(cursorRecord - cursorRow);
    for (int i = 0; i < height; ++i) {
        theScreen->setCursor(x + 1, listRow(i));
        // Past the last record the remaining rows are blanked, for a table shorter than the page.
        if (table->eof()) {
            theScreen->write(blankRow);
        } else {
            drawRow();
            table->skip(1);
        }
    }
    writePointer();
    drawPosition();
}

void TableBrowser::drawPosition() {
    const long count = table->recCount();
    if (count == 0) return;
    theScreen->setCursor(x + width - 6, y);
    // drawPage calls this after skipping past the page, so it measures the end of the page: with
    // 200 records and recNo 51, share is 50 * 100 / 200 = 25, shown as "[% 25]".
    const long share = (table->recNo() - 1) * 100 / count;
    theScreen->write((share < 100 ? "[% " : "[%") + std::to_string(share) + "]");
}

void TableBrowser::writePointer() {
    theScreen->setCursor(x + 2, listRow(cursorRow));
    theScreen->writeCharColored(rowPointer, highlightColour, -1);
}

void TableBrowser::blankPointer() {
    theScreen->setCursor(x + 2, listRow(cursorRow));
    theScreen->write(" ");
}

void TableBrowser::lineUp() {
    if (cursorRecord == 1) return;
    --cursorRecord;
    // The pointer is on the top row, so it stays there and the page is redrawn starting one record
    // earlier.
    if (cursorRow == 0) {
        drawPage();
        return;
    }
    blankPointer();
    --cursorRow;
    writePointer();
}

void TableBrowser::lineDown() {
    if (cursorRecord == table->recCount()) return;
    ++cursorRecord;
    if (cursorRow + 1 == height) {
        drawPage();
        return;
    }
    blankPointer();
    ++cursorRow;
    writePointer();
}

void TableBrowser::goTop() {
    if (cursorRecord == 1) return;
    blankPointer();
    // When the window already starts at record 1, only the pointer moves.
    const bool firstOnTopRow = cursorRow + 1 == cursorRecord;
    cursorRecord = 1;
    cursorRow = 0;
    if (!firstOnTopRow) drawPage();
    writePointer();
}

void TableBrowser::goBottom() {
    const long count = table->recCount();
    if (cursorRecord == count) return;
    blankPointer();
    // The bottom shown record is cursorRecord + height - cursorRow - 1: with height 10, row 3 and
    // record 20 it is 26, so with 25 records the pointer just moves down 5 rows to row 8.
    if (cursorRecord + height - cursorRow - 1 < count) {
        cursorRow = height - 1;
        cursorRecord = count;
        drawPage();
    } else {
        cursorRow += static_cast<int>(count - cursorRecord);
        cursorRecord = count;
    }
    writePointer();
}

void TableBrowser::pageUp() {
    if (cursorRecord == 1) return;
    if (cursorRow + 1 == cursorRecord) {
        // The window already starts at record 1.
        blankPointer();
        cursorRow = 0;
        cursorRecord = 1;
        writePointer();
        return;
    }
    // With record 5 on row 2 and height 10, the record becomes 1 and the row 0, so the page starts
    // at record 1.
    cursorRecord = cursorRecord > height ? cursorRecord - height : 1;
    // The page stops at the top of the table.
    if (cursorRecord < cursorRow + 1) cursorRow = static_cast<int>(cursorRecord - 1);
    drawPage();
}

void TableBrowser::pageDown() {
    const long count = table->recCount();
    if (cursorRecord == count) return;
    if (cursorRecord + height - cursorRow - 1 < count) {
        // With height 10, record 5 on row 2 and 18 records, the record becomes 15 and the row 15 +
        // 10 - 18 - 1 = 6, so the rows show records 9 to 18.
        cursorRecord = count < cursorRecord + height ? count : cursorRecord + height;
        // The page stops with the last record on the bottom row.
        if (count < cursorRecord + height - cursorRow - 1)
            cursorRow = static_cast<int>(cursorRecord + height - count - 1);
        drawPage();
        return;
    }
    // The last record is visible: the pointer moves down to it.
    blankPointer();
    cursorRow += static_cast<int>(count - cursorRecord);
    cursorRecord = count;
    writePointer();
}
