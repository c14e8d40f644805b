// Letter case of ASCII letters only: names in tables and on disk are
// compared this way, never by the locale (code page letters stay as they are).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
inline char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
inline bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string lowerCaseAscii(std::string_view text);
std::string upperCaseAscii(std::string_view text);
bool equalIgnoringCase(std::string_view a, std::string_view b);

// A hash of text with its letters folded, for tables of names found
// ignoring case: FNV-1a over the text as it is added, then mixed so that
// both its low bits and its high bits can be used.
class FoldedHash {
public:
    void add(char c) { hash_ = (hash_ ^ static_cast<unsigned char>(lowerAscii(c))) * 0x100000001b3u; }
    void add(std::string_view text) {
        for (char c : text) add(c);
    }
    std::uint64_t value() const {
        std::uint64_t hash = hash_ ^ (hash_ >> 31);
        hash *= 0xbf58476d1ce4e5b9u;
        return hash ^ (hash >> 29);
    }

private:
    std::uint64_t hash_ = 0xcbf29ce484222325u;
};

inline std::uint64_t foldedHash(std::string_view text) {
    FoldedHash hash;
    hash.add(text);
    return hash.value();
}
