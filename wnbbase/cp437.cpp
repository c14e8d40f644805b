/*
 * Converts between code page 437 bytes and Unicode, and turns UTF-8 file names into code page
 * names. Two byte tables give the Unicode character for each byte, and a copy of the upper table
 * sorted by Unicode serves the reverse look-up. A small UTF-8 decoder checks that a name is valid
 * and walks it one character at a time. fileNameToCp437 uses it to pick between decoding the name
 * and keeping its bytes as they are.
 */
#include "wnbbase/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// Display glyphs for bytes 0x00-0x1F, indexed by the byte itself.
constexpr std::array<char32_t, 32> lowGlyphs = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

// Characters for bytes 0x80-0xFF, indexed by the byte minus 0x80.
constexpr std::array<char32_t, 128> highGlyphs = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// (Unicode, byte) for the upper half, sorted by Unicode for the reverse look-up.
std::array<std::pair<char32_t, std::uint8_t>, 128> sortedHighGlyphs() {
    std::array<std::pair<char32_t, std::uint8_t>, 128> table{};
    for (unsigned i = 0; i < 128; ++i)
        table[i] = {highGlyphs[i], static_cast<std::uint8_t>(0x80 + i)};
    // Pairs sort by Unicode first, so lower_bound in unicodeToCp437 can search on the character
    // alone.
    std::sort(table.begin(), table.end());
    return table;
}

// The next character of UTF-8 text at `at`, which moves past it; -1 (and
// `at` unchanged) when the bytes there are not a valid UTF-8 character:
// a stray continuation byte, a sequence cut short, an overlong form, a
// surrogate or a value beyond Unicode.
long nextUtf8(std::string_view text, std::size_t& at) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(at);
    if (lead < 0x80) return text[at++];
    // The lead byte gives the sequence length: 0xC0-0xDF two bytes, 0xE0-0xEF three, 0xF0 and up
    // four; 0x80-0xBF is a continuation byte and gets length 0, so it is rejected.
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || at + length > text.size()) return -1;
    // The lead keeps only its payload bits: for 0xC3 followed by 0xA9, the mask is 0x7F >> 2 =
    // 0x1F, so the value starts at 3 and becomes (3 << 6) | 0x29 = 0xE9.
    long value = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return -1;
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    // The least value each length may carry; a smaller one is an overlong form, so 0xC0 0x80
    // (value 0 in two bytes) is refused.
    constexpr long smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return -1;
    at += length;
    return value;
}

bool isValidUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();)
        if (nextUtf8(text, at) < 0) return false;
    return true;
}

bool isControl(int byte) { return byte < 0x20 || byte == 0x7F; }

}  // namespace

char32_t cp437ToUnicode(std::uint8_t byte) {
    // Bytes 0x20-0x7E are ASCII and map to themselves; 0x7F and the bytes below 0x20 take their
    // display glyphs instead.
    if (byte < 0x20) return lowGlyphs[byte];
    if (byte == 0x7F) return 0x2302;
    if (byte < 0x80) return byte;
    return highGlyphs[byte - 0x80];
}

int unicodeToCp437(char32_t character) {
    if (character < 0x80) return static_cast<int>(character);
    // Built once on first use and shared by every later call.
    static const auto table = sortedHighGlyphs();
    // Byte 0 is the least possible second member, so lower_bound lands on the first entry for the
    // character, if there is one.
    auto it = std::lower_bound(table.begin(), table.end(), std::pair<char32_t, std::uint8_t>{character, 0});
    if (it != table.end() && it->first == character) return it->second;
    return -1;
}

void appendUtf8(std::string& out, char32_t c) {
    // Example: U+00E9 is below 0x800 and becomes 0xC3 0xA9, the lead carrying the top five bits
    // and the second byte the low six.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string cp437TextToUtf8(std::string_view text) {
    std::string out;
    // Each input byte yields at least one output byte, so the input size is a lower bound.
    out.reserve(text.size());
    for (char c : text) {
        auto byte = static_cast<std::uint8_t>(c);
        if (byte < 0x80)
            out += c;
        else
            appendUtf8(out, cp437ToUnicode(byte));
    }
    return out;
}

Cp437Name fileNameToCp437(std::string_view diskName) {
    Cp437Name name;
    name.text.reserve(diskName.size());
    auto put = [&name](int byte) {
        // Both a character with no code page byte (-1) and a control character become '?' and
        // clear `exact`.
        if (byte < 0 || isControl(byte)) {
            name.text += '?';
            name.exact = false;
        } else {
            name.text += static_cast<char>(byte);
        }
    };
    // Bytes that are not UTF-8 are taken as code page bytes already; only control bytes among them
    // are replaced.
    if (!isValidUtf8(diskName)) {
        for (char c : diskName) put(static_cast<std::uint8_t>(c));
        return name;
    }
    // The text is valid, so nextUtf8 never returns -1 here and always moves `at` forward.
    for (std::size_t at = 0; at < diskName.size();)
        put(unicodeToCp437(static_cast<char32_t>(nextUtf8(diskName, at))));
    return name;
}
