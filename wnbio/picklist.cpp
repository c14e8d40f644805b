/*
 * FieldPickListSource reads a table field once per record and keeps the text for later calls.
 * PickList::run saves the screen under the frame, draws it, and handles keys until Enter or Esc.
 * current_ is the chosen entry and offset_ is its row inside the box, so the top row always shows
 * entry current_ - offset_. Every move keeps that relation, either by moving the highlight or by
 * redrawing all rows.
 */
#include "wnbio/picklist.h"

#include <algorithm>

#include "wnbbase/asciitext.h"
#include "wnbbase/database.h"
#include "wnbio/keyboard.h"

namespace {

constexpr int highlightForeground = yellow;
constexpr int highlightBackground = lightGrey;

}  // namespace

FieldPickListSource::FieldPickListSource(DataBase& table, std::string_view fieldName)
    : table_(table), fieldName_(fieldName), texts_(static_cast<std::size_t>(std::max(table.recCount(), 0L))) {}

std::string_view FieldPickListSource::entryText(long n) {
    std::optional<std::string>& text = texts_[n - 1];
    if (!text) {
        // Moves the table's current record to n as a side effect.
        table_.go(n);
        text = table_.field(fieldName_).getText(3);
    }
    return *text;
}

PickList::PickList(int x, int y, int width, int rows, std::unique_ptr<PickListSource> source)
    : source_(std::move(source)),
      x_(x),
      y_(y),
      width_(width),
      rows_(rows),
      blankRow_(static_cast<std::size_t>(std::max(width, 0)), ' ') {
    setDefaultColors();
}

void PickList::setColors(int foreground, int background) {
    foreground_ = foreground;
    background_ = background;
    frame_.setColors(foreground, background);
}

void PickList::drawEntries(long first, long max) {
    for (int i = 0; i < rows_; ++i) {
        theScreen->setCursor(x_ + 1, entryRow(i));
        // The row is cleared first so that a shorter text leaves none of the one before.
        theScreen->write(blankRow_);
        if (first + i <= max) {
            theScreen->setCursor(x_ + 1, entryRow(i));
            theScreen->write(source_->entryText(first + i));
        }
    }
}

long PickList::run(long min, long max, long selection) {
    min_ = min;
    max_ = max;
    const bool empty = max < min;
    // For example, with min 1 and max 10, selection 15 becomes 10. Selection 0 keeps the last
    // current_, clamped the same way.
    if (selection != 0) current_ = selection;
    if (!empty) current_ = std::clamp(current_, min, max);
    placeHighlight();

    // The region takes in the border: width + 2 columns and rows + 2 rows.
    frame_.setRegion(x_, y_, x_ + width_ + 1, y_ + rows_ + 1);
    // Saved before the frame is drawn, and put back on both ways out.
    const SavedCells saved = frame_.saveCellsUnder();
    frame_.draw();

    ScreenStateGuard guard;
    theScreen->setCursorShape(cursorHidden);
    theScreen->setForeground(foreground_);
    theScreen->setBackground(background_);
    drawEntries(empty ? min : current_ - offset_, max);
    if (!empty) highlight();

    for (;;) {
        theScreen->setForeground(foreground_);
        theScreen->setBackground(background_);
        const unsigned key = waitKey();
        if (key == Key::enter || key == Key::esc) {
            saved.restore();
            // Enter on an empty list returns 0, the same as Esc.
            return (key == Key::enter && !empty) ? current_ : 0;
        }
        // An empty list ignores every key but Enter and Esc.
        if (empty) continue;
        switch (key) {
            case Key::up: stepUp(); break;
            case Key::down: stepDown(); break;
            case Key::pgUp:
                // A page is rows_ single steps, and stepUp stops at min_, so PgUp near the top
                // stops at the first entry.
                for (int i = 0; i < rows_; ++i) stepUp();
                break;
            case Key::pgDn:
                for (int i = 0; i < rows_; ++i) stepDown();
                break;
            case Key::home: goHome(); break;
            case Key::end:
                while (current_ < max_) stepDown();
                break;
            default:
                // The low byte of the key code is used as the character.
                if (isLetterOrDigitKey(key)) searchLetter(static_cast<char>(key & 0xFF));
        }
    }
}

// Puts the highlight on the row that fills the box where possible: the list
// starts with the first entry, or the last page is full, or the current
// entry is at the top.
void PickList::placeHighlight() {
    // place is the 1-based position in the list. With min 1, max 20 and 5 rows, current 3 gives
    // offset 2 (entries 1 to 5 shown), current 18 gives offset 2 (16 to 20 shown), and current 10
    // gives offset 0.
    const long place = current_ - min_ + 1;
    if (max_ < min_)
        offset_ = 0;
    else if (rows_ >= place)
        offset_ = static_cast<int>(place - 1);
    else if (current_ + rows_ > max_)
        offset_ = static_cast<int>(rows_ - (max_ - current_) - 1);
    else
        offset_ = 0;
}

void PickList::highlight() {
    theScreen->setCursor(x_ + 1, entryRow(offset_));
    theScreen->writeColored(source_->entryText(current_), highlightForeground, highlightBackground);
}

void PickList::unhighlight() {
    theScreen->setCursor(x_ + 1, entryRow(offset_));
    theScreen->write(source_->entryText(current_));
}

void PickList::stepUp() {
    if (current_ == min_) return;
    // On the top row the list scrolls: all rows are redrawn from the new current entry, which
    // stays on the top row.
    if (offset_ == 0) {
        --current_;
        drawEntries(current_, max_);
    } else {
        unhighlight();
        --current_;
        --offset_;
    }
    highlight();
}

void PickList::stepDown() {
    if (current_ == max_) return;
    // Below the last row the highlight moves down. On the last row the rows are redrawn one entry
    // further on.
    if (offset_ + 1 < rows_) {
        unhighlight();
        ++current_;
        ++offset_;
    } else {
        ++current_;
        drawEntries(current_ - offset_, max_);
    }
    highlight();
}

void PickList::goHome() {
    offset_ = 0;
    current_ = min_;
    drawEntries(min_, max_);
    highlight();
}

// Letters compare without regard to case, ASCII letters only.
bool PickList::startsWith(long entry, char letter) {
    std::string_view text = source_->entryText(entry);
    // An empty text never matches.
    return !text.empty() && lowerAscii(text.front()) == lowerAscii(letter);
}

// Walks down from the current entry, wrapping to the first after the last,
// to the first entry that begins with the letter; stops where it started
// when none does.
void PickList::searchLetter(char letter) {
    // If the current entry already matches, it stays, so typing the same letter again does not
    // move on.
    if (startsWith(current_, letter)) return;
    const long start = current_;
    do {
        // Wrapping uses goHome, so the list is redrawn from the first entry.
        if (current_ == max_)
            goHome();
        else
            stepDown();
    } while (current_ != start && !startsWith(current_, letter));
}
