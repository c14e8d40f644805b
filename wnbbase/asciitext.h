// Letter case of ASCII letters only: names in tables and on disk are
// compared this way, never by the locale (code page letters stay as they are).
#pragma once

#include <string>
#include <string_view>

inline char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
inline char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
inline bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string lowerCaseAscii(std::string_view text);
std::string upperCaseAscii(std::string_view text);
bool equalIgnoringCase(std::string_view a, std::string_view b);
