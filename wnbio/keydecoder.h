// Turns the bytes a terminal sends for key presses into key codes: escape
// sequences by look-up in a table (the common terminals' sequences built in,
// the terminal description's added on top), characters from UTF-8 (or the
// locale's single-byte set) into code page 437.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>

class KeyDecoder {
public:
    // utf8: the terminal sends UTF-8; otherwise bytes above 127 are
    // characters of the locale's single-byte character set.
    explicit KeyDecoder(bool utf8 = true);

    // Adds or replaces the key for an escape sequence (one that begins with
    // Esc and has at least one more byte; other texts are ignored).
    void addSequence(std::string_view sequence, unsigned key);

    // Feeds one byte; keys it completes queue up for takeKey.
    void feed(std::uint8_t byte);
    // No byte followed within the escape delay: a lone Esc is the Esc key,
    // a sequence that is a known key on its own is that key, anything else
    // begun is dropped.
    void timeout();
    // A sequence or character is begun: the reader should wait for the
    // next byte at most the escape delay, then call timeout.
    bool midSequence() const { return !pending_.empty(); }

    bool hasKey() const { return !keys_.empty(); }
    std::optional<unsigned> peekKey() const;
    std::optional<unsigned> takeKey();
    // Forgets the decoded keys and anything begun.
    void reset();

private:
    enum class Shape { incomplete, complete, broken };

    void feedFirst(std::uint8_t byte);
    void feedUtf8(std::uint8_t byte);
    void resolveEscape();
    static Shape escapeShape(std::string_view sequence);
    void emitCharacter(char32_t character);

    bool utf8_;
    std::map<std::string, unsigned, std::less<>> sequences_;
    std::string pending_;
    std::size_t utf8Length_ = 0;
    std::deque<unsigned> keys_;
};
