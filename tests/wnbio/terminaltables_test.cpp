// The terminal backend's tables: which glyph shows a code page byte, which
// colours and attributes show a colour attribute, and how the too-small
// message is cut into lines.
#include <gtest/gtest.h>

#include "wnbio/terminalglyphs.h"
#include "wnbio/terminalpalette.h"
#include "wnbio/terminalscreen.h"

namespace {

using Source = TerminalGlyph::Source;

// A UTF-8 locale shows every character; the C locale only ASCII.
bool everything(char32_t) { return true; }
bool asciiOnly(char32_t character) { return character < 0x80; }

struct GlyphCase {
    std::uint8_t byte;
    TerminalGlyph utf8;
    TerminalGlyph ascii;
};

TEST(TerminalGlyphs, UnicodeWhereShownElseLineDrawingElseLookAlike) {
    const GlyphCase cases[] = {
        {0x00, {Source::unicode, U' '}, {Source::unicode, U' '}},
        {'A', {Source::unicode, U'A'}, {Source::unicode, U'A'}},
        // frames, single and double, corners and crossings
        {0xC9, {Source::unicode, U'\u2554'}, {Source::lineDrawing, U'l'}},
        {0xBC, {Source::unicode, U'\u255D'}, {Source::lineDrawing, U'j'}},
        {0xB3, {Source::unicode, U'\u2502'}, {Source::lineDrawing, U'x'}},
        {0xCD, {Source::unicode, U'\u2550'}, {Source::lineDrawing, U'q'}},
        {0xC5, {Source::unicode, U'\u253C'}, {Source::lineDrawing, U'n'}},
        {0xB5, {Source::unicode, U'\u2561'}, {Source::lineDrawing, U'u'}},
        // shades and blocks
        {0xB0, {Source::unicode, U'\u2591'}, {Source::lineDrawing, U'a'}},
        {0xDB, {Source::unicode, U'\u2588'}, {Source::lineDrawing, U'0'}},
        // symbols of the line-drawing set: degree, plus-minus, pound, arrows
        {0xF8, {Source::unicode, U'\u00B0'}, {Source::lineDrawing, U'f'}},
        {0xF1, {Source::unicode, U'\u00B1'}, {Source::lineDrawing, U'g'}},
        {0x9C, {Source::unicode, U'\u00A3'}, {Source::lineDrawing, U'}'}},
        {0x18, {Source::unicode, U'\u2191'}, {Source::lineDrawing, U'-'}},
        // accented letters and look-alikes
        {0x82, {Source::unicode, U'\u00E9'}, {Source::ascii, U'e'}},
        {0x80, {Source::unicode, U'\u00C7'}, {Source::ascii, U'C'}},
        {0xA5, {Source::unicode, U'\u00D1'}, {Source::ascii, U'N'}},
        {0xAF, {Source::unicode, U'\u00BB'}, {Source::ascii, U'>'}},
        {0xFB, {Source::unicode, U'\u221A'}, {Source::ascii, U'v'}},
        // nothing alike
        {0xE0, {Source::unicode, U'\u03B1'}, {Source::ascii, U'?'}},
        {0x7F, {Source::unicode, U'\u2302'}, {Source::ascii, U'?'}},
    };
    for (const auto& [byte, utf8, ascii] : cases) {
        EXPECT_EQ(glyphFor(byte, everything), utf8) << "byte " << int(byte);
        EXPECT_EQ(glyphFor(byte, asciiOnly), ascii) << "byte " << int(byte);
    }
}

TEST(TerminalGlyphs, EveryByteHasAGlyphWithoutUnicode) {
    for (unsigned byte = 0; byte < 256; ++byte) {
        TerminalGlyph glyph = glyphFor(static_cast<std::uint8_t>(byte), asciiOnly);
        EXPECT_LT(glyph.character, 0x80u) << "byte " << byte;
        EXPECT_GE(glyph.character, 0x20u) << "byte " << byte;
    }
}

struct LookCase {
    std::uint8_t attribute;
    int colours;
    CellLook look;
};

TEST(TerminalPalette, ColoursInTheTerminalsOrderBrightAsBoldBelowSixteen) {
    namespace C = TerminalColour;
    const LookCase cases[] = {
        // yellow on blue: the ordinary box
        {0x1E, 256, {.foreground = C::yellow + C::bright, .background = C::blue}},
        {0x1E, 16, {.foreground = C::yellow + C::bright, .background = C::blue}},
        {0x1E, 8, {.foreground = C::yellow, .background = C::blue, .bold = true}},
        // red on light grey: the title line; red and blue swap places
        {0x74, 256, {.foreground = C::red, .background = C::white}},
        {0x74, 8, {.foreground = C::red, .background = C::white}},
        // light blue on light grey: the desktop
        {0x79, 256, {.foreground = C::blue + C::bright, .background = C::white}},
        {0x79, 8, {.foreground = C::blue, .background = C::white, .bold = true}},
        // red on cyan, white on red, brown on black
        {0x34, 256, {.foreground = C::red, .background = C::cyan}},
        {0x4F, 256, {.foreground = C::white + C::bright, .background = C::red}},
        {0x06, 256, {.foreground = C::yellow, .background = C::black}},
        // the blink bit
        {0x8F, 256, {.foreground = C::white + C::bright, .background = C::black, .blink = true}},
        {0x8F, 8, {.foreground = C::white, .background = C::black, .bold = true, .blink = true}},
    };
    for (const auto& [attribute, colours, look] : cases) {
        CellLook found = cellLook(attribute, colours);
        EXPECT_EQ(found, look) << "attribute " << std::hex << int(attribute) << std::dec << " with " << colours
                               << " colours: " << found.foreground << " on " << found.background
                               << (found.bold ? " bold" : "") << (found.reverse ? " reverse" : "");
    }
}

TEST(TerminalPalette, WithoutColoursOnlyAttributes) {
    const LookCase cases[] = {
        {0x07, 0, {}},
        {0x0F, 0, {.bold = true}},
        {0x1E, 0, {.bold = true}},
        {0x70, 0, {.reverse = true}},
        {0xF0, 0, {.blink = true, .reverse = true}},
        {0x79, 0, {.bold = true, .reverse = true}},   // the desktop
    };
    for (const auto& [attribute, colours, look] : cases)
        EXPECT_EQ(cellLook(attribute, colours), look) << "attribute " << std::hex << int(attribute);
}

// On a monochrome terminal the highlight bar (yellow on light grey) must
// look different from the rows of both pick lists: the areas (white on
// red) and the directories (red on cyan).
TEST(TerminalPalette, WithoutColoursTheHighlightBarDiffersFromItsList) {
    const CellLook bar = cellLook(0x7E, 0);
    for (std::uint8_t rows : {std::uint8_t{0x4F}, std::uint8_t{0x34}, std::uint8_t{0x1F}, std::uint8_t{0x1E}})
        EXPECT_NE(cellLook(rows, 0).reverse, bar.reverse) << "rows " << std::hex << int(rows);
}

TEST(TerminalScreen, MessagesWrapAtBlanks) {
    using Lines = std::vector<std::string>;
    struct Case {
        std::string_view text;
        int width;
        Lines lines;
    };
    const Case cases[] = {
        {"needs a terminal of at least 80 columns", 20, {"needs a terminal of", "at least 80 columns"}},
        {"needs a terminal", 16, {"needs a terminal"}},
        {"needs a terminal", 15, {"needs a", "terminal"}},
        {"one  two", 4, {"one", "two"}},
        {"unbreakable words", 5, {"unbre", "akabl", "e", "words"}},
        {"", 10, {}},
    };
    for (const auto& [text, width, lines] : cases) EXPECT_EQ(wrapAtBlanks(text, width), lines) << text << " at " << width;
}

}  // namespace
