/*
 * Turns key events into key codes, matches keys against key sets and keeps the exit-key registry,
 * whose entries may carry callbacks.
 */
#include "wnbio/keyboard.h"

#include <algorithm>

#include "wnbio/screen.h"

unsigned keyCode(std::uint8_t c, std::uint8_t s) {
    // Example: 'a' with scan 0x1E gives 0x61; 0 or 0xE0 with scan 0x48 gives 0x4800, Key::up.
    unsigned code = (c == 0xE0) ? s * 256u : c + s * 256u;
    return (code & 0xFF) != 0 ? (code & 0xFF) : code;
}

bool KeySet::accepts(unsigned key) const {
    return std::find(keys_.begin(), keys_.end(), key) != keys_.end();
}

Keyboard::Keyboard() { addExitKey(Key::esc); }

Keyboard::~Keyboard() { exitKeys_.clear(); }

// Duplicates are kept; removeExitKey drops only the first match.
void Keyboard::addExitKey(unsigned code, std::function<void()> callback) {
    exitKeys_.push_back({code, std::move(callback)});
}

void Keyboard::removeExitKey(unsigned code) {
    auto it = std::find_if(exitKeys_.begin(), exitKeys_.end(), [code](const ExitKey& e) { return e.code == code; });
    if (it != exitKeys_.end()) exitKeys_.erase(it);
}

bool Keyboard::isExitKey(unsigned code) {
    auto it = std::find_if(exitKeys_.begin(), exitKeys_.end(), [code](const ExitKey& e) { return e.code == code; });
    if (it == exitKeys_.end()) return false;
    // Only the first matching entry's callback runs.
    if (it->callback) it->callback();
    return true;
}
