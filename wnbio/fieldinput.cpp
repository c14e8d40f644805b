/*
 * Edits one typed value in a screen field: text, whole number, real number or yes/no. Each
 * editor's load fills the shared text from its target. Then run calls beginEdit and reads keys
 * until isDone, sending accepted characters to insertChar and other keys to editKey. At the end it
 * writes the parsed text back to the target, hides the cursor and returns the key that ended the
 * edit. With keyboard.clearOnFirstKey set, a first key that starts a value empties the field
 * first. RealInput overrides insertChar and editKey so that, with decimals set, the point keeps
 * its place and the decimals keep their count.
 */
#include "wnbio/fieldinput.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "wnbio/screen.h"

namespace {

bool isDigitKey(unsigned key) { return key >= '0' && key <= '9'; }

// Text made only of blanks becomes empty.
std::string withoutTrailingBlanks(const std::string& s) {
    auto last = s.find_last_not_of(' ');
    return last == std::string::npos ? std::string() : s.substr(0, last + 1);
}

// Leading blanks, an optional "-", then digits up to the first other
// character; empty text reads as 0.
std::int32_t readWholeNumber(const std::string& s) {
    std::size_t i = s.find_first_not_of(' ');
    if (i == std::string::npos) return 0;
    // A lone "-" reads as 0.
    bool negative = s[i] == '-';
    if (negative) ++i;
    long long value = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        value = value * 10 + (s[i] - '0');
        // Stopping once value passes INT32_MAX + 1 keeps long long from overflowing, and the
        // result is clamped below. Examples: "-2147483648" reaches exactly INT32_MAX + 1 and
        // negates to INT32_MIN; "99999999999" stops early and gives INT32_MAX; "  -12x" gives -12.
        if (value > static_cast<long long>(INT32_MAX) + 1) break;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

void hideCursor() { theScreen->setCursorShape(cursorHidden); }

}  // namespace

std::string formatReal(double value, int decimals) {
    // With no positive count, six decimals are formatted and trailing zeros cut: formatReal(2.5,
    // 0) gives "2.5", and formatReal(3.0, 0) gives "3." because the point stops the trim.
    int shown = decimals > 0 ? decimals : 6;
    // The first call only measures. The string gets one more byte for the terminator that snprintf
    // writes, and resize then drops it.
    int length = std::snprintf(nullptr, 0, "%.*f", shown, value);
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%.*f", shown, value);
    text.resize(static_cast<std::size_t>(length));
    if (decimals <= 0) text.erase(text.find_last_not_of('0') + 1);
    return text;
}

// ---- TextInput ----

TextInput::TextInput(std::string& target, int maxLength) : target(&target) { this->maxLength = maxLength; }

void TextInput::load() {
    text = *target;
    fitToWidth();
}

unsigned TextInput::run(Keyboard& keyboard) {
    beginEdit(keyboard);
    nextKey(keyboard);
    // Only a printable first key clears the field; a movement key keeps the old text for editing.
    if (keyboard.clearOnFirstKey && isPrintableKey(lastKey)) {
        clearForFirstKey();
        fitToWidth();
    }
    while (!isDone(keyboard)) {
        if (isPrintableKey(lastKey)) {
            insertChar(lastKey, keyboard);
        } else {
            editKey(keyboard);
            fitToWidth();
        }
        nextKey(keyboard);
    }
    *target = withoutTrailingBlanks(text);
    hideCursor();
    return lastKey;
}

// ---- IntegerInput ----

IntegerInput::IntegerInput(std::int32_t& target, int maxLength) : target(&target) {
    this->maxLength = maxLength;
}

void IntegerInput::load() { text = std::to_string(*target); }

unsigned IntegerInput::run(Keyboard& keyboard) {
    beginEdit(keyboard);
    nextKey(keyboard);
    if (keyboard.clearOnFirstKey && (isDigitKey(lastKey) || lastKey == '-')) clearForFirstKey();
    while (!isDone(keyboard)) {
        // A minus is taken as a character only at the start of the field; anywhere else it goes to
        // editKey like other keys.
        if (isDigitKey(lastKey) || (lastKey == '-' && position == 0))
            insertChar(lastKey, keyboard);
        else
            editKey(keyboard);
        nextKey(keyboard);
    }
    *target = readWholeNumber(text);
    hideCursor();
    return lastKey;
}

// ---- RealInput ----

RealInput::RealInput(double& target, int maxLength, int decimals)
    : target(&target), decimals(static_cast<std::int16_t>(decimals)) {
    this->maxLength = maxLength;
}

void RealInput::load() { text = formatReal(*target, decimals); }

unsigned RealInput::run(Keyboard& keyboard) {
    beginEdit(keyboard);
    nextKey(keyboard);
    if (keyboard.clearOnFirstKey && (isDigitKey(lastKey) || lastKey == '-')) {
        clearForFirstKey();
        // Without decimals, the cleared field stays empty.
        if (decimals > 0) {
            // An empty number keeps its point and decimals; typing starts
            // in front of the point.
            text = "." + std::string(static_cast<std::size_t>(decimals), '0');
            writeAt(0, text);
            placeCursor();
        }
    }
    while (!isDone(keyboard)) {
        // Only digits go to insertChar; '-' and '.' are handled in editKey.
        if (isDigitKey(lastKey))
            insertChar(lastKey, keyboard);
        else
            editKey(keyboard);
        nextKey(keyboard);
    }
    *target = std::strtod(text.c_str(), nullptr);
    // strtod stops at the first character it cannot read, and reloading shows the stored value in
    // its usual form: with decimals 2, typed "7" shows as "7.00".
    load();
    // The blanks up to maxLength cover what was left of a longer edited text.
    int padding = maxLength - static_cast<int>(text.size());
    writeAt(0, text + std::string(static_cast<std::size_t>(std::max(padding, 0)), ' '));
    hideCursor();
    return lastKey;
}

bool RealInput::hasFixedPoint() const { return decimals > 0 && text.find('.') != std::string::npos; }

bool RealInput::integerPartHasRoom() const {
    // A maxLength of 0 or less sets no limit.
    if (maxLength <= 0) return true;
    auto point = text.find('.');
    // With a fixed point, the integer part (sign included) gets what maxLength leaves after the
    // decimals and the point. With maxLength 8 and decimals 2, inserts are allowed while the point
    // is below index 5, so up to five characters stand before it.
    if (decimals > 0 && point != std::string::npos)
        return static_cast<int>(point) < maxLength - decimals - 1;
    return static_cast<int>(text.size()) < maxLength;
}

void RealInput::insertAtCursor(char c) {
    text.insert(static_cast<std::size_t>(position), 1, c);
    ++position;
    redraw();
}

void RealInput::redraw() {
    // One blank after the text covers a character that was removed.
    writeAt(0, text + ' ');
    placeCursor();
}

void RealInput::insertChar(unsigned c, Keyboard& keyboard) {
    if (!hasFixedPoint()) {
        InputObject::insertChar(c, keyboard);
        return;
    }
    auto point = static_cast<int>(text.find('.'));
    auto length = static_cast<int>(text.size());
    char ch = static_cast<char>(c);
    // Example with "12.50" and the cursor on the 5: typing 7 gives "12.70" with the cursor on the
    // 0, and typing again overwrites that 0 while the cursor stays.
    if (position > point) {
        // Decimals are overwritten; the cursor stops on the last one.
        if (position >= length) return;
        text[static_cast<std::size_t>(position)] = ch;
        if (position + 1 < length) ++position;
        redraw();
    } else if (position == point || keyboard.insertMode) {
        if (integerPartHasRoom()) insertAtCursor(ch);
    } else {
        // In overtype mode, left of the point, the digit under the cursor is replaced.
        text[static_cast<std::size_t>(position)] = ch;
        ++position;
        redraw();
    }
}

void RealInput::editKey(Keyboard& keyboard) {
    auto point = text.find('.');
    bool fixed = hasFixedPoint();
    auto at = static_cast<std::size_t>(position);
    switch (lastKey) {
        // Ctrl-Y is swallowed here and never reaches InputObject::editKey.
        case Key::ctrlY:
            break;
        case '-':
            // A minus goes in only at the start, only once, and only while the integer part has
            // room.
            if (position == 0 && (text.empty() || text[0] != '-') && integerPartHasRoom()) insertAtCursor('-');
            break;
        case '.':
            // When a point is already there, the key only moves the cursor just past it.
            if (point != std::string::npos)
                position = static_cast<int>(point) + 1;
            else if (integerPartHasRoom())
                insertAtCursor('.');
            break;
        case Key::backspace:
            // position 0 is tested before at - 1 so that the subtraction cannot wrap. Left of the
            // point the base class edits, and just after the point the cursor only steps over it,
            // so the point is never deleted.
            if (!fixed || position == 0 || at - 1 < point) {
                InputObject::editKey(keyboard);
            } else if (at - 1 == point) {
                --position;
            } else {
                // Decimals keep their count: a zero comes in at the end.
                text.erase(at - 1, 1);
                text.push_back('0');
                --position;
                redraw();
            }
            break;
        case Key::del:
            // Del right of the point removes the digit and appends a zero. On the point itself
            // neither branch runs, so the point stays.
            if (!fixed || at >= text.size() || at < point) {
                InputObject::editKey(keyboard);
            } else if (at > point) {
                text.erase(at, 1);
                text.push_back('0');
                redraw();
            }
            break;
        default:
            InputObject::editKey(keyboard);
            break;
    }
    placeCursor();
}

// ---- LogicalInput ----

LogicalInput::LogicalInput(bool& target) : target(&target) { maxLength = 1; }

void LogicalInput::load() { text = *target ? "Y" : "N"; }

unsigned LogicalInput::run(Keyboard& keyboard) {
    beginEdit(keyboard);
    nextKey(keyboard);
    while (!isDone(keyboard)) {
        // Only Y or N, in either case, change the value; other keys that do not end the edit are
        // ignored.
        if (lastKey == 'Y' || lastKey == 'y' || lastKey == 'N' || lastKey == 'n') {
            text = lastKey == 'Y' || lastKey == 'y' ? "Y" : "N";
            writeAt(0, text);
            placeCursor();
        }
        nextKey(keyboard);
    }
    *target = text == "Y";
    hideCursor();
    return lastKey;
}
