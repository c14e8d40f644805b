// The memory backend for tests: the 80x25 cells in memory, rendered as UTF-8
// lines, and a keyboard that plays a script of key codes.
#pragma once

#include <deque>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "wnbio/console.h"

class MemoryScreen : public CellScreen {
public:
    // Rows y1 to y2, columns x1 to x2, one UTF-8 line per row, the characters
    // of code page 437 as their Unicode glyphs (NUL as a blank).
    std::vector<std::string> render(int x1 = 0, int y1 = 0, int x2 = screenColumns - 1,
                                    int y2 = screenRows - 1) const;
    // The same as one text, each row followed by a line feed.
    std::string picture(int x1 = 0, int y1 = 0, int x2 = screenColumns - 1, int y2 = screenRows - 1) const;
    std::string rowText(int y) const { return render(0, y, screenColumns - 1, y).front(); }
};

// Raised when a test's key script runs out, so that a missing key fails the
// test instead of hanging it.
class KeyScriptExhausted : public std::runtime_error {
public:
    KeyScriptExhausted() : std::runtime_error("key script exhausted") {}
};

class MemoryKeyboard : public Keyboard {
public:
    void push(unsigned key) { script_.push_back(key); }
    void push(std::initializer_list<unsigned> keys) { script_.insert(script_.end(), keys); }
    // Each character of the text as its key code.
    void type(std::string_view text);
    std::size_t pending() const { return script_.size(); }

    unsigned readKey(bool noWait = false) override;
    unsigned peekKey() override { return script_.empty() ? 0 : script_.front(); }
    void flush() override { script_.clear(); }

private:
    std::deque<unsigned> script_;
};

class MemoryConsole : public Console {
public:
    MemoryConsole() { install(screen, keyboard); }

    MemoryScreen screen;
    MemoryKeyboard keyboard;
};
