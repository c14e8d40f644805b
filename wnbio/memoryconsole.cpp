/*
 * Renders the memory cells as UTF-8 lines for tests and plays a key script. render gives an empty
 * vector for an invalid rectangle, so picture then gives an empty string.
 */
#include "wnbio/memoryconsole.h"

#include "wnbbase/cp437.h"

std::vector<std::string> MemoryScreen::render(int x1, int y1, int x2, int y2) const {
    std::vector<std::string> lines;
    if (!isValidRect(x1, y1, x2, y2)) return lines;
    for (int y = y1; y <= y2; ++y) {
        std::string line;
        for (int x = x1; x <= x2; ++x) {
            std::uint8_t c = charAt(x, y);
            // A NUL cell, as left by a raw cell write, reads as a blank.
            appendUtf8(line, c == 0 ? U' ' : cp437ToUnicode(c));
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string MemoryScreen::picture(int x1, int y1, int x2, int y2) const {
    std::string text;
    for (const auto& line : render(x1, y1, x2, y2)) {
        text += line;
        text += '\n';
    }
    return text;
}

void MemoryKeyboard::type(std::string_view text) {
    // The cast to unsigned char makes bytes above 127 keys 128 to 255 instead of negative values.
    for (char c : text) script_.push_back(static_cast<unsigned char>(c));
}

unsigned MemoryKeyboard::readKey(bool noWait) {
    if (script_.empty()) {
        if (noWait) return 0;
        // Throws instead of blocking when a waiting read finds the script empty.
        throw KeyScriptExhausted();
    }
    unsigned key = script_.front();
    script_.pop_front();
    return key;
}
