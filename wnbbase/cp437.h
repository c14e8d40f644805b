// Code page 437, the character set of every text in the tables and on the
// screen, and its Unicode equivalents.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The Unicode character that code page 437 shows for a byte; the control
// range 1-31 and 127 map to their display glyphs, 0 to U+0000.
char32_t cp437ToUnicode(std::uint8_t byte);

// The code page byte for a Unicode character; -1 when it has none. ASCII maps
// to itself (the control characters included).
int unicodeToCp437(char32_t character);

// Appends the UTF-8 form of a Unicode character.
void appendUtf8(std::string& out, char32_t character);

// Text for a UTF-8 terminal or file: bytes below 128 unchanged, the rest as
// their code page 437 characters.
std::string cp437TextToUtf8(std::string_view text);

// A file name read from the disk, in the code page the tables hold names
// in. A disk usually holds a name in UTF-8 (copies, archives and mounts
// translate it), which is translated character by character; a name that
// is not valid UTF-8 holds the code page's bytes themselves and is taken
// as it is. `text` has a '?' for every character that has no code page
// form (or is a control character); `exact` says that there was none.
struct Cp437Name {
    std::string text;
    bool exact = true;
};
Cp437Name fileNameToCp437(std::string_view diskName);
