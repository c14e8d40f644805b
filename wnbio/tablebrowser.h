// The full-window scrolling list over a table: one row per record, a row
// pointer, a key bar and a position indicator. A derived class draws the
// rows and handles every key other than the cursor keys.
#pragma once

#include <string>
#include <string_view>

#include "wnbio/keybar.h"
#include "wnbio/window.h"

class DataBase;

class TableBrowser {
public:
    // The frame spans x, y to x + width + 1, y + height + 3: the title line,
    // the key bar row, the separator line, height list rows and the bottom
    // line. The table is not owned.
    TableBrowser(DataBase* table, int x, int y, int width, int height);
    virtual ~TableBrowser() = default;
    TableBrowser(const TableBrowser&) = delete;
    TableBrowser& operator=(const TableBrowser&) = delete;

    virtual void setTitle(std::string_view text) { frame.setTitle(text); }
    // Browses from record 1 until handleKey returns true. Opens the table
    // when it is closed, and then closes it again at the end. Raises
    // TableError "No records in database." for an empty table.
    virtual void run();
    // "[% v]" (or "[%100]") in the top line: the share of the table down to
    // the table's current record.
    virtual void drawPosition();
    // Blanks the key bar row and draws currentKeyBar, which must be set.
    virtual void drawKeyBar();
    // Key bar (when there is one) and separator line.
    virtual void drawHeader();
    // Frame, header and page.
    virtual void drawAll();
    virtual void lineUp();
    virtual void lineDown();
    virtual void goTop();
    virtual void goBottom();
    virtual void pageUp();
    virtual void pageDown();
    // Every list row from the record on the top row, and the row pointer.
    virtual void drawPage();
    // True ends run.
    virtual bool handleKey(unsigned key) = 0;
    // Draws the table's current record at the cursor (column x + 1 of its
    // row) as one list row, leaving column x + 2 blank for the row pointer.
    // It may move the table only if it puts the current record back.
    virtual void drawRow() = 0;

protected:
    int listRow(int row) const { return y + 3 + row; }
    void writePointer();
    void blankPointer();

    DataBase* table;
    Window frame;
    int x, y;
    int width;
    int height;
    int normalColour = white;
    int backgroundColour = blue;
    int highlightColour = yellow;
    KeyBar* currentKeyBar = nullptr;   // not owned
    std::string blankRow;
    // The record on list row i is cursorRecord - cursorRow + i.
    int cursorRow = 0;
    long cursorRecord = 1;
    bool openedHere = false;
};
