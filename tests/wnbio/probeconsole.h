// A memory console whose keyboard notes, at every key read, what the screen
// showed and where the cursor stood: what a person saw before each key.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wnbio/memoryconsole.h"

struct KeyMoment {
    int cursorX;
    int cursorY;
    std::uint16_t shape;
    std::string picture;
    std::vector<std::uint8_t> attributes;  // row by row

    std::uint8_t attrAt(int x, int y) const { return attributes[static_cast<std::size_t>(y * screenColumns + x)]; }
    // Row y of the picture.
    std::string row(int y) const {
        std::size_t start = 0;
        for (int i = 0; i < y; ++i) start = picture.find('\n', start) + 1;
        return picture.substr(start, picture.find('\n', start) - start);
    }
};

class ProbeKeyboard : public MemoryKeyboard {
public:
    explicit ProbeKeyboard(const MemoryScreen& screen) : screen_(screen) {}

    unsigned readKey(bool noWait = false) override {
        std::vector<std::uint8_t> attributes;
        for (int y = 0; y < screenRows; ++y)
            for (int x = 0; x < screenColumns; ++x) attributes.push_back(screen_.attrAt(x, y));
        moments.push_back({theScreen->cursorX(), theScreen->cursorY(), theScreen->cursorShape(), screen_.picture(),
                           std::move(attributes)});
        return MemoryKeyboard::readKey(noWait);
    }

    std::vector<KeyMoment> moments;

private:
    const MemoryScreen& screen_;
};

class ProbeConsole : public Console {
public:
    ProbeConsole() { install(screen, keyboard); }

    MemoryScreen screen;
    ProbeKeyboard keyboard{screen};
};
