// Objects that read keys: the base of every field editor, and KeyInput,
// which reads one key, any key or one of a key set.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "wnbio/keyboard.h"

// A key that a field takes as a character.
constexpr bool isPrintableKey(unsigned key) { return key >= 32 && key <= 255; }

class InputObject {
public:
    // Called by store with the input; true keeps the user in the field.
    using Validator = std::function<bool(InputObject&)>;

    virtual ~InputObject() = default;

    virtual void load() {}
    // Runs the input with the given keyboard; returns the last key read.
    virtual unsigned run(Keyboard& keyboard) = 0;
    // True when the value is refused and the user must stay in the field.
    virtual bool store();
    // Whether lastKey ends the input; with autoExit a character typed into
    // the last column is inserted here before the input ends.
    virtual bool isDone(Keyboard& keyboard);
    // Puts the character c at the cursor position.
    virtual void insertChar(unsigned c, Keyboard& keyboard);
    // Acts on lastKey as a cursor or editing key.
    virtual void editKey(Keyboard& keyboard);

    Validator validator;
    unsigned lastKey = 0;
    int x = 1;
    int y = 1;
    int position = 0;
    int maxLength = 0;
    std::string text;

protected:
    // Reads the next key into lastKey.
    unsigned nextKey(Keyboard& keyboard);
    // Writes s at column `at` of the field; the cursor is left after it.
    void writeAt(int at, std::string_view s);
    // The cursor to (x + position, y).
    void placeCursor();
    // The block cursor in insert mode, the underline otherwise.
    static void showInsertMode(const Keyboard& keyboard);
    // Pads text with blanks, or cuts it, to maxLength when that is set.
    void fitToWidth();
    // Keeps a position carried over from an earlier run inside the text
    // and the field.
    void limitPosition();
    // Blanks the text on the screen and empties it (the first key of an
    // edit replaces what was there).
    void clearForFirstKey();
    // The start of every edit: load, take the field position from the
    // cursor, show the text and put the cursor in its place.
    void beginEdit(Keyboard& keyboard);
};

// Reads one key: without a key set any key, with one the first key in the set
// (keys outside it are ignored without a sign).
class KeyInput : public InputObject {
public:
    KeyInput() = default;
    explicit KeyInput(std::string_view keys) : keys_(KeySet(keys)) {}

    unsigned run(Keyboard& keyboard) override;
    bool store() override { return false; }
    const KeySet* keySet() const { return keys_ ? &*keys_ : nullptr; }

private:
    std::optional<KeySet> keys_;
};
