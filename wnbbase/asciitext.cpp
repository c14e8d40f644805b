/*
 * Case folding and case-blind comparison of ASCII letters only; every other byte, code page
 * letters included, passes through unchanged.
 */
#include "wnbbase/asciitext.h"

std::string lowerCaseAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = lowerAscii(c);
    return lower;
}

std::string upperCaseAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = upperAscii(c);
    return upper;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    // Texts of different lengths can never match, so the byte loop is skipped.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}
