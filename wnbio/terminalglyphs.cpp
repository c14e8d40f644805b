#include "wnbio/terminalglyphs.h"

#include <string_view>
#include <utility>

#include "wnbbase/cp437.h"

namespace {

// Code page 437 characters that a terminal without the Unicode glyphs shows
// with its alternate (line drawing) character set, by acs_map letter.
constexpr std::pair<std::uint8_t, char> lineArt[] = {
    {0xB3, 'x'}, {0xBA, 'x'}, {0xC4, 'q'}, {0xCD, 'q'},
    {0xDA, 'l'}, {0xC9, 'l'}, {0xD5, 'l'}, {0xD6, 'l'},
    {0xBF, 'k'}, {0xBB, 'k'}, {0xB8, 'k'}, {0xB7, 'k'},
    {0xC0, 'm'}, {0xC8, 'm'}, {0xD4, 'm'}, {0xD3, 'm'},
    {0xD9, 'j'}, {0xBC, 'j'}, {0xBE, 'j'}, {0xBD, 'j'},
    {0xC3, 't'}, {0xCC, 't'}, {0xC6, 't'}, {0xC7, 't'},
    {0xB4, 'u'}, {0xB9, 'u'}, {0xB5, 'u'}, {0xB6, 'u'},
    {0xC2, 'w'}, {0xCB, 'w'}, {0xD1, 'w'}, {0xD2, 'w'},
    {0xC1, 'v'}, {0xCA, 'v'}, {0xCF, 'v'}, {0xD0, 'v'},
    {0xC5, 'n'}, {0xCE, 'n'}, {0xD7, 'n'}, {0xD8, 'n'},
    {0xB0, 'a'}, {0xB1, 'a'}, {0xB2, 'a'},
    {0xDB, '0'}, {0xDC, '0'}, {0xDD, '0'}, {0xDE, '0'}, {0xDF, '0'},
    {0xFE, '~'}, {0xF9, '~'}, {0xFA, '~'}, {0x07, '~'},
    {0xF8, 'f'}, {0xF1, 'g'}, {0xF3, 'y'}, {0xF2, 'z'}, {0xE3, '{'}, {0x9C, '}'}, {0x04, '`'},
    {0x18, '-'}, {0x1E, '-'}, {0x19, '.'}, {0x1F, '.'}, {0x1A, '+'}, {0x10, '+'}, {0x1B, ','}, {0x11, ','},
};

// The plain letters of the accented characters 0x80 to 0xA5, and a few
// more look-alikes, for a terminal that has neither glyph nor line art.
constexpr std::string_view accentedLetters = "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounN";
constexpr std::pair<std::uint8_t, char> lookAlikes[] = {{0xAE, '<'}, {0xAF, '>'}, {0xFB, 'v'}, {0xF0, '='}};

}  // namespace

std::optional<char> lineDrawingLetter(std::uint8_t byte) {
    for (const auto& [code, letter] : lineArt)
        if (code == byte) return letter;
    return std::nullopt;
}

char asciiLookAlike(std::uint8_t byte) {
    if (byte >= 0x80 && byte - 0x80u < accentedLetters.size()) return accentedLetters[byte - 0x80u];
    for (const auto& [code, ascii] : lookAlikes)
        if (code == byte) return ascii;
    return '?';
}

TerminalGlyph glyphFor(std::uint8_t byte, const std::function<bool(char32_t)>& displayable) {
    const char32_t character = byte == 0 ? U' ' : cp437ToUnicode(byte);
    if (displayable(character)) return {TerminalGlyph::Source::unicode, character};
    if (auto letter = lineDrawingLetter(byte)) return {TerminalGlyph::Source::lineDrawing, static_cast<char32_t>(*letter)};
    return {TerminalGlyph::Source::ascii, static_cast<char32_t>(asciiLookAlike(byte))};
}
