// Test consoles for the window, list and browser tests: a memory console
// that keeps a copy of the screen each time a key is read (what the user saw
// when pressing it), a line-mode console that collects teletype output, and
// a map of cell colours.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "wnbio/memoryconsole.h"

class CapturingKeyboard : public MemoryKeyboard {
public:
    explicit CapturingKeyboard(const MemoryScreen& screen) : screen_(screen) {}

    unsigned readKey(bool noWait = false) override {
        seen.push_back(screen_);
        if (beforeEachKey) beforeEachKey();
        return MemoryKeyboard::readKey(noWait);
    }

    // The screen as it was at each key read, in order.
    std::vector<MemoryScreen> seen;
    // Called at each key read, to note more of what the user saw.
    std::function<void()> beforeEachKey;

private:
    const MemoryScreen& screen_;
};

class CapturingConsole : public Console {
public:
    CapturingConsole() { install(screen, keyboard); }

    MemoryScreen screen;
    CapturingKeyboard keyboard{screen};
};

// Line mode: teletype output and new lines are collected as text; the cells
// stay as they are.
class LineModeScreen : public MemoryScreen {
public:
    bool isLineMode() const override { return true; }
    void writeTeletype(std::string_view text) override { output += text; }
    void newLine(int n = 1) override { output.append(static_cast<std::size_t>(n), '\n'); }

    std::string output;
};

// Answers every question itself with the given key.
class AnsweringKeyboard : public MemoryKeyboard {
public:
    std::optional<unsigned> autoAnswer(const KeySet* accepted) override {
        std::string keys = accepted ? "" : "<any>";
        for (std::size_t i = 0; accepted && i < accepted->count(); ++i)
            keys += static_cast<char>((*accepted)[static_cast<long>(i)]);
        asked.push_back(keys);
        return answer;
    }

    unsigned answer = 'N';
    std::vector<std::string> asked;   // the key set of each question
};

class LineModeConsole : public Console {
public:
    LineModeConsole() { install(screen, keyboard); }

    LineModeScreen screen;
    AnsweringKeyboard keyboard;
};

// One character per cell of the rectangle: the mapped letter for the listed
// attributes, '.' for any other.
inline std::string colourMap(const MemoryScreen& screen, int x1, int y1, int x2, int y2,
                             const std::map<std::uint8_t, char>& letters) {
    std::string map;
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) {
            auto it = letters.find(screen.attrAt(x, y));
            map += it == letters.end() ? '.' : it->second;
        }
        map += '\n';
    }
    return map;
}
