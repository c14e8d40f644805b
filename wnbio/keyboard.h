// The keyboard: key codes, editing modes and the exit-key registry.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "wnbbase/fearray.h"

// A key code is a character (1 to 255) or, for an extended key, its scan
// code times 256.
namespace Key {
constexpr unsigned backspace = 8;
constexpr unsigned tab = 9;
constexpr unsigned enter = 13;
constexpr unsigned ctrlY = 25;
constexpr unsigned esc = 27;
constexpr unsigned f1 = 0x3B00;
constexpr unsigned f2 = 0x3C00;
constexpr unsigned f3 = 0x3D00;
constexpr unsigned f4 = 0x3E00;
constexpr unsigned f5 = 0x3F00;
constexpr unsigned f6 = 0x4000;
constexpr unsigned f7 = 0x4100;
constexpr unsigned f8 = 0x4200;
constexpr unsigned f9 = 0x4300;
constexpr unsigned f10 = 0x4400;
constexpr unsigned home = 0x4700;
constexpr unsigned up = 0x4800;
constexpr unsigned pgUp = 0x4900;
constexpr unsigned left = 0x4B00;
constexpr unsigned right = 0x4D00;
constexpr unsigned end = 0x4F00;
constexpr unsigned down = 0x5000;
constexpr unsigned pgDn = 0x5100;
constexpr unsigned ins = 0x5200;
constexpr unsigned del = 0x5300;
}  // namespace Key

// The key code of a key event with character code c and scan code s.
unsigned keyCode(std::uint8_t c, std::uint8_t s);

// The keys a question accepts: one key code per character of its text.
class KeySet {
public:
    explicit KeySet(std::string_view keys) : keys_(keys) {}
    bool accepts(unsigned key) const;
    std::size_t count() const { return keys_.count(); }
    unsigned operator[](long i) const { return keys_[i]; }

private:
    FEArray<unsigned> keys_;
};

class Keyboard {
public:
    Keyboard();
    virtual ~Keyboard();

    // Waits for a key (noWait false) and returns its code; 0 when noWait is
    // set and no complete key is waiting.
    virtual unsigned readKey(bool noWait = false) = 0;
    // The next waiting key without removing it, or 0.
    virtual unsigned peekKey() = 0;
    virtual void flush() = 0;

    // A keyboard that answers questions itself (line mode) returns the
    // answer for the accepted keys (none: any key); others return nothing
    // and the key is read.
    virtual std::optional<unsigned> autoAnswer(const KeySet* accepted) {
        (void)accepted;
        return std::nullopt;
    }

    void addExitKey(unsigned code, std::function<void()> callback = {});
    void removeExitKey(unsigned code);
    // Calls the entry's callback, if any, and reports whether code is an exit key.
    bool isExitKey(unsigned code);

    std::uint8_t insertMode = 0;
    std::uint8_t upperCase = 0;
    std::uint8_t autoExit = 0;
    std::uint8_t clearOnFirstKey = 1;

private:
    struct ExitKey {
        unsigned code;
        std::function<void()> callback;
    };
    std::vector<ExitKey> exitKeys_;
};

// The current keyboard; installed by a console backend (see console.h).
extern Keyboard* theKeyboard;

// Reads one key, any key, waiting until one is pressed.
unsigned waitKey();
