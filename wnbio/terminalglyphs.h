// Terminal backend: how a code page 437 byte is shown on a terminal, as
// pure tables (no curses here, so that tests can read them row by row):
// the byte's own Unicode character where the locale can show it, else the
// terminal's line-drawing character, else an ASCII look-alike.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

struct TerminalGlyph {
    enum class Source { unicode, lineDrawing, ascii };
    Source source;
    // unicode and ascii: the character itself; lineDrawing: the letter that
    // names the character in the terminal's line-drawing set (acs_map).
    char32_t character;

    friend bool operator==(const TerminalGlyph&, const TerminalGlyph&) = default;
};

// The glyph for a byte (0 shows as a blank); displayable tells whether the
// locale can write a Unicode character in one cell.
TerminalGlyph glyphFor(std::uint8_t byte, const std::function<bool(char32_t)>& displayable);

// The line-drawing letter for a frame, shade, block or symbol character;
// none for the rest.
std::optional<char> lineDrawingLetter(std::uint8_t byte);

// The plain letter of an accented character and a few more look-alikes;
// '?' where there is none.
char asciiLookAlike(std::uint8_t byte);
