// Terminal backend: how a text-mode colour attribute is shown on a
// terminal, as a pure table (no curses here, so that tests can read it row
// by row). Colours come out in the terminal's own numbering, the one curses
// uses, in which red is 1 and blue 4: the reverse of the text-mode order.
#pragma once

#include <cstdint>

// The terminal's colour numbers.
namespace TerminalColour {
constexpr short black = 0;
constexpr short red = 1;
constexpr short green = 2;
constexpr short yellow = 3;
constexpr short blue = 4;
constexpr short magenta = 5;
constexpr short cyan = 6;
constexpr short white = 7;
// Added to a colour for its bright form on a terminal of 16 colours or more.
constexpr short bright = 8;
}  // namespace TerminalColour

struct CellLook {
    // -1 on a terminal without colours.
    short foreground = -1;
    short background = -1;
    bool bold = false;
    bool blink = false;
    bool reverse = false;

    friend bool operator==(const CellLook&, const CellLook&) = default;
};

// The look of a cell of this attribute on a terminal of this many colours
// (0: none). Bright foregrounds are bold where the terminal has fewer than
// 16 colours. Without colours, a light grey background is reverse and any
// other plain.
CellLook cellLook(std::uint8_t attribute, int colours);
