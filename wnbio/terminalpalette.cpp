#include "wnbio/terminalpalette.h"

namespace {

// Text-mode colour numbers (blue 1, red 4) in the terminal's numbering.
constexpr short terminalColours[8] = {TerminalColour::black, TerminalColour::blue,    TerminalColour::green,
                                      TerminalColour::cyan,  TerminalColour::red,     TerminalColour::magenta,
                                      TerminalColour::yellow, TerminalColour::white};

constexpr unsigned lightGreyBackground = 7;

}  // namespace

CellLook cellLook(std::uint8_t attribute, int colours) {
    const unsigned foreground = attribute & 0x0F;
    const unsigned background = (attribute >> 4) & 0x07;
    const bool bright = foreground >= 8;
    CellLook look;
    look.blink = (attribute & 0x80) != 0;
    if (colours == 0) {
        // As a monochrome display adapter shows text-mode colours: a light
        // grey background (the highlight bar, the desktop, the title line)
        // in reverse, every other background plain, so that a bar never
        // looks like the rows around it.
        look.reverse = background == lightGreyBackground;
        look.bold = bright;
        return look;
    }
    look.foreground = terminalColours[foreground & 7];
    if (bright && colours >= 16)
        look.foreground = static_cast<short>(look.foreground + TerminalColour::bright);
    else
        look.bold = bright;
    look.background = terminalColours[background];
    return look;
}
