/*
 * Provides the shared editing steps of field inputs: beginning an edit, deciding whether lastKey
 * ends it, inserting characters and acting on cursor and editing keys. Every change is redrawn at
 * column x + position of row y. KeyInput reads a single key instead, and waitKey waits for any
 * key.
 */
#include "wnbio/input.h"

#include <algorithm>

#include "wnbbase/asciitext.h"
#include "wnbio/screen.h"

// Without a validator every value is accepted.
bool InputObject::store() { return validator ? validator(*this) : false; }

bool InputObject::isDone(Keyboard& keyboard) {
    if (lastKey == Key::enter) return true;
    if (keyboard.autoExit) {
        // Only a field with maxLength has a last column; with maxLength 8 it is position 7.
        bool lastColumn = position + 1 == maxLength;
        if (lastKey == Key::left && position == 0) return true;
        if (lastKey == Key::right && lastColumn) return true;
        if (isPrintableKey(lastKey) && lastColumn) {
            // The character is inserted here so it is not lost when the input ends.
            insertChar(lastKey, keyboard);
            return true;
        }
    }
    return keyboard.isExitKey(lastKey);
}

void InputObject::insertChar(unsigned c, Keyboard& keyboard) {
    // A cursor past the field drops the character.
    if (maxLength > 0 && position >= maxLength) return;
    char ch = static_cast<char>(c);
    if (keyboard.upperCase) ch = upperAscii(ch);

    auto at = static_cast<std::size_t>(position);
    if (at >= text.size()) {
        text.push_back(ch);
    } else if (keyboard.insertMode) {
        // A full field keeps its width: its last character falls off.
        if (maxLength > 0 && text.size() >= static_cast<std::size_t>(maxLength)) text.pop_back();
        text.insert(at, 1, ch);
        // The tail is rewritten from the cursor so the shifted characters show.
        writeAt(position, std::string_view(text).substr(at));
        placeCursor();
    } else {
        text[at] = ch;
    }
    writeAt(position, std::string_view(&ch, 1));
    // In the last column the cursor stays where it is.
    if (maxLength == 0 || position + 1 < maxLength) ++position;
    placeCursor();
}

void InputObject::editKey(Keyboard& keyboard) {
    auto length = static_cast<int>(text.size());
    switch (lastKey) {
        case Key::backspace:
            if (position > 0) {
                --position;
                text.erase(static_cast<std::size_t>(position), 1);
                // The trailing blank erases the character left over at the old end of the text.
                writeAt(position, text.substr(static_cast<std::size_t>(position)) + ' ');
            }
            break;
        case Key::del:
            if (position < length) {
                text.erase(static_cast<std::size_t>(position), 1);
                writeAt(position, text.substr(static_cast<std::size_t>(position)) + ' ');
            }
            break;
        case Key::ctrlY:
            text.clear();
            position = 0;
            // The wider of field and text is blanked, which also covers a field without width.
            writeAt(0, std::string(static_cast<std::size_t>(std::max(maxLength, length)), ' '));
            break;
        case Key::home:
            position = 0;
            break;
        case Key::left:
            if (position > 0) --position;
            break;
        case Key::right:
            if (position < length && position + 1 < maxLength) ++position;
            break;
        case Key::end: {
            // Over the blanks, then to the blank that ends the next word.
            while (position < length && text[static_cast<std::size_t>(position)] == ' ') ++position;
            if (position < length) {
                auto blank = text.find(' ', static_cast<std::size_t>(position) + 1);
                // Example: text "ab  cd", position 2: the blanks are skipped to 4, no blank
                // follows, so position 6, the end.
                position = blank == std::string::npos ? length : static_cast<int>(blank);
            }
            if (maxLength > 0) position = std::min(position, maxLength - 1);
            break;
        }
        case Key::ins:
            keyboard.insertMode = !keyboard.insertMode;
            showInsertMode(keyboard);
            break;
        default:
            break;
    }
    placeCursor();
}

unsigned InputObject::nextKey(Keyboard& keyboard) { return lastKey = keyboard.readKey(false); }

void InputObject::writeAt(int at, std::string_view s) {
    theScreen->setCursor(x + at, y);
    theScreen->write(s);
}

void InputObject::placeCursor() { theScreen->setCursor(x + position, y); }

void InputObject::showInsertMode(const Keyboard& keyboard) {
    theScreen->setCursorShape(keyboard.insertMode ? cursorBlock : cursorUnderline);
}

void InputObject::fitToWidth() {
    // Example: maxLength 4 turns "ab" into "ab  " and "abcdef" into "abcd".
    if (maxLength > 0) text.resize(static_cast<std::size_t>(maxLength), ' ');
}

void InputObject::limitPosition() {
    int limit = static_cast<int>(text.size());
    if (maxLength > 0) limit = std::min(limit, maxLength - 1);
    // Example: text "abc", maxLength 10, position 7 gives 3; maxLength 2 gives 1.
    position = std::clamp(position, 0, std::max(limit, 0));
}

void InputObject::beginEdit(Keyboard& keyboard) {
    // load comes first so the clamp and the drawing use the fresh text; x and y must be set before
    // writeAt and placeCursor use them.
    load();
    x = theScreen->cursorX();
    y = theScreen->cursorY();
    limitPosition();
    writeAt(0, text);
    placeCursor();
    showInsertMode(keyboard);
}

void InputObject::clearForFirstKey() {
    // Blanked before clearing, while the old length is still known.
    writeAt(0, std::string(text.size(), ' '));
    text.clear();
    position = 0;
    placeCursor();
}

unsigned KeyInput::run(Keyboard& keyboard) {
    // A keyboard that answers by itself is never read.
    if (auto answer = keyboard.autoAnswer(keySet())) return lastKey = *answer;
    do {
        lastKey = keyboard.readKey(false);
    } while (keys_ && !keys_->accepts(lastKey));
    return lastKey;
}

unsigned waitKey() {
    KeyInput anyKey;
    return anyKey.run(*theKeyboard);
}
