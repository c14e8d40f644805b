// Fuzz target: the key decoder fed with random streams of bytes and the
// times between them. The input's first byte chooses the decoder (UTF-8 or
// a single-byte locale, an escape delay); then each pair of bytes is a gap
// and a byte: a gap byte of 255 lets the reader's wait run out instead of
// feeding. Checks that every key is a key code (a character 1 to 255 or an
// extended key, scan code times 256), that something begun always has a
// deadline, and that nothing begun keeps growing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "wnbio/keydecoder.h"
#include "wnbio/keyboard.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

bool isKeyCode(unsigned key) { return (key >= 1 && key <= 0xFF) || (key % 256 == 0 && key >= 0x100 && key <= 0xFF00); }

void takeKeys(KeyDecoder& decoder) {
    while (auto key = decoder.peekKey()) {
        check(isKeyCode(*key));
        check(decoder.takeKey() == key);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t options = data[0];
    constexpr int delays[] = {0, 1, 25, defaultEscapeDelayMs};
    KeyDecoder decoder((options & 1) != 0, delays[(options >> 1) & 3]);
    // Sequences from a terminal description: one that is also the start of
    // common ones, and one after Esc and a letter.
    if (options & 8) {
        decoder.addSequence("\x1b[1", Key::f8);
        decoder.addSequence("\x1bPq", Key::f7);
    }

    KeyDecoder::Time now = 0;
    for (std::size_t i = 1; i + 1 < size; i += 2) {
        const std::uint8_t gap = data[i];
        const std::uint8_t byte = data[i + 1];
        if (gap == 255) {
            if (auto due = decoder.deadline()) {
                check(*due > now);
                now = *due;
                decoder.expire(now);
                check(!decoder.midSequence());
            }
        } else {
            now += gap;
            decoder.feed(byte, now);
        }
        check(decoder.midSequence() == decoder.deadline().has_value());
        check(decoder.begunBytes() < KeyDecoder::longestSequence);
        takeKeys(decoder);
    }
    if (auto due = decoder.deadline()) decoder.expire(*due);
    check(!decoder.midSequence());
    takeKeys(decoder);
    return 0;
}
