// Turns the bytes a terminal sends for key presses, with the times they
// arrive, into key codes: escape sequences by look-up in a table (the common
// terminals' sequences built in, the terminal description's added on top),
// Esc followed at once by a character as that Alt key, characters from UTF-8
// (or the locale's single-byte set) into code page 437. No terminal here:
// bytes and times in, keys out.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// How long a begun escape sequence waits for its next byte when ESCDELAY
// does not say: long enough for the bytes of one key that an ssh link or a
// terminal multiplexer splits, short enough that Esc still feels immediate.
constexpr int defaultEscapeDelayMs = 100;
// The longest ESCDELAY taken; a longer one would make Esc feel broken.
constexpr int longestEscapeDelayMs = 10000;

// The escape delay from the text of ESCDELAY (milliseconds, as curses
// reads it); the default when it is unset, empty or not a number.
int escapeDelayFrom(const char* text);

// The key code of Alt with the key that types this ASCII byte (Alt+G and
// Alt+g are both 0x2200, the scan code of G times 256); none for bytes that
// no key of the US layout types alone or with Shift.
std::optional<unsigned> altKeyCode(std::uint8_t byte);

class KeyDecoder {
public:
    // Times are milliseconds on a steady clock.
    using Time = std::int64_t;
    // A begun escape sequence longer than this is no key: dropped whole, so
    // that a stream of parameter bytes cannot grow it without end.
    static constexpr std::size_t longestSequence = 32;

    // utf8: the terminal sends UTF-8; otherwise bytes above 127 are
    // characters of the locale's single-byte character set. escapeDelayMs:
    // how long a begun sequence waits for its next byte.
    explicit KeyDecoder(bool utf8 = true, int escapeDelayMs = defaultEscapeDelayMs);

    // Adds or replaces the key for an escape sequence (one that begins with
    // Esc and has at least one more byte; other texts are ignored).
    void addSequence(std::string_view sequence, unsigned key);

    // One byte arrived at this time; keys it completes queue up for
    // takeKey. A byte that comes later than the escape delay after the one
    // before first ends what was begun (see expire).
    void feed(std::uint8_t byte, Time at);
    // When what is begun times out: the reader waits for the next byte at
    // most until then, then calls expire. None when nothing is begun.
    std::optional<Time> deadline() const;
    // Ends what is begun when its deadline has come: a lone Esc is the Esc
    // key, Esc with one character the Alt key, a sequence that is a known
    // key on its own that key; anything else begun is dropped whole.
    void expire(Time now);
    bool midSequence() const { return !pending_.empty(); }
    // How many bytes are begun: always fewer than longestSequence.
    std::size_t begunBytes() const { return pending_.size(); }

    bool hasKey() const { return !keys_.empty(); }
    std::optional<unsigned> peekKey() const;
    std::optional<unsigned> takeKey();
    // Forgets the decoded keys and anything begun.
    void reset();

    int escapeDelayMs() const { return escapeDelayMs_; }

private:
    enum class Shape { incomplete, complete, broken };

    void feedByte(std::uint8_t byte);
    void feedFirst(std::uint8_t byte);
    void feedUtf8(std::uint8_t byte);
    void feedEscape(std::uint8_t byte);
    void resolveAlt();
    void timeOut();
    static Shape escapeShape(std::string_view sequence);
    void emitCharacter(char32_t character);

    bool utf8_;
    int escapeDelayMs_;
    std::map<std::string, unsigned, std::less<>> sequences_;
    // The bytes of the sequence or character begun; the last came at lastAt_.
    std::string pending_;
    Time lastAt_ = 0;
    // The length of the UTF-8 character begun; with altCharacter_ it
    // follows an Esc and is dropped when complete (Alt with a character
    // beyond ASCII has no key code).
    std::size_t utf8Length_ = 0;
    bool altCharacter_ = false;
    std::deque<unsigned> keys_;
};
