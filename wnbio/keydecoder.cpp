#include "wnbio/keydecoder.h"

#include <charconv>
#include <cstring>
#include <cwchar>
#include <iterator>

#include "wnbbase/cp437.h"
#include "wnbio/keyboard.h"

namespace {

constexpr std::uint8_t escape = 0x1B;

struct SequenceKey {
    std::string_view sequence;
    unsigned key;
};

// The sequences of the common terminals, whatever their terminal description
// says: xterm and its kin in normal and application cursor mode, the VT220
// editing keys that xterm, tmux and screen send, rxvt's Home, End and
// function keys, and the Linux console's F1 to F5.
constexpr SequenceKey commonSequences[] = {
    {"\x1b[A", Key::up},      {"\x1b[B", Key::down},    {"\x1b[C", Key::right},   {"\x1b[D", Key::left},
    {"\x1bOA", Key::up},      {"\x1bOB", Key::down},    {"\x1bOC", Key::right},   {"\x1bOD", Key::left},
    {"\x1b[H", Key::home},    {"\x1b[F", Key::end},     {"\x1bOH", Key::home},    {"\x1bOF", Key::end},
    {"\x1b[1~", Key::home},   {"\x1b[4~", Key::end},    {"\x1b[7~", Key::home},   {"\x1b[8~", Key::end},
    {"\x1b[2~", Key::ins},    {"\x1b[3~", Key::del},    {"\x1b[5~", Key::pgUp},   {"\x1b[6~", Key::pgDn},
    {"\x1bOM", Key::enter},
    {"\x1bOP", Key::f1},      {"\x1bOQ", Key::f2},      {"\x1bOR", Key::f3},      {"\x1bOS", Key::f4},
    {"\x1b[11~", Key::f1},    {"\x1b[12~", Key::f2},    {"\x1b[13~", Key::f3},    {"\x1b[14~", Key::f4},
    {"\x1b[15~", Key::f5},    {"\x1b[17~", Key::f6},    {"\x1b[18~", Key::f7},    {"\x1b[19~", Key::f8},
    {"\x1b[20~", Key::f9},    {"\x1b[21~", Key::f10},
    {"\x1b[[A", Key::f1},     {"\x1b[[B", Key::f2},     {"\x1b[[C", Key::f3},     {"\x1b[[D", Key::f4},
    {"\x1b[[E", Key::f5},
};

// The scan codes of the keys of the US layout, with the characters each
// types alone and with Shift: Alt with the key gives the scan code times
// 256, whatever Shift does (as the PC keyboard reports Alt+letter).
struct ScanCodeKeys {
    std::string_view characters;
    unsigned scanCode;
};
constexpr ScanCodeKeys altKeys[] = {
    {"1!", 0x78}, {"2@", 0x79}, {"3#", 0x7A}, {"4$", 0x7B}, {"5%", 0x7C}, {"6^", 0x7D}, {"7&", 0x7E},
    {"8*", 0x7F}, {"9(", 0x80}, {"0)", 0x81}, {"-_", 0x82}, {"=+", 0x83},
    {"qQ", 0x10}, {"wW", 0x11}, {"eE", 0x12}, {"rR", 0x13}, {"tT", 0x14}, {"yY", 0x15}, {"uU", 0x16},
    {"iI", 0x17}, {"oO", 0x18}, {"pP", 0x19}, {"[{", 0x1A}, {"]}", 0x1B},
    {"aA", 0x1E}, {"sS", 0x1F}, {"dD", 0x20}, {"fF", 0x21}, {"gG", 0x22}, {"hH", 0x23}, {"jJ", 0x24},
    {"kK", 0x25}, {"lL", 0x26}, {";:", 0x27}, {"'\"", 0x28}, {"`~", 0x29}, {"\\|", 0x2B},
    {"zZ", 0x2C}, {"xX", 0x2D}, {"cC", 0x2E}, {"vV", 0x2F}, {"bB", 0x30}, {"nN", 0x31}, {"mM", 0x32},
    {",<", 0x33}, {".>", 0x34}, {"/?", 0x35}, {" ", 0x39},
    // Backspace (Delete or Ctrl+H), Enter (CR or LF) and Tab
    {"\x7f\b", 0x0E}, {"\r\n", 0x1C}, {"\t", 0xA5},
};

// The key of a single byte below 128: Delete and Backspace are both the
// Backspace key, a line feed is Enter, NUL (Ctrl+Space) is no key.
std::optional<unsigned> asciiKey(std::uint8_t byte) {
    switch (byte) {
        case 0x00: return std::nullopt;
        case 0x7F: return Key::backspace;
        case '\n': return Key::enter;
        default: return byte;
    }
}

// The number of bytes of a UTF-8 character from its first byte; 0 when the
// byte cannot begin one.
std::size_t utf8Length(std::uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

bool isUtf8Continuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

char32_t decodeUtf8(std::string_view bytes) {
    static constexpr std::uint8_t leadMask[] = {0, 0, 0x1F, 0x0F, 0x07};
    char32_t c = static_cast<std::uint8_t>(bytes[0]) & leadMask[bytes.size()];
    for (std::size_t i = 1; i < bytes.size(); ++i) c = (c << 6) | (static_cast<std::uint8_t>(bytes[i]) & 0x3F);
    return c;
}

}  // namespace

int escapeDelayFrom(const char* text) {
    if (!text || !*text) return defaultEscapeDelayMs;
    int value = 0;
    const char* end = text + std::strlen(text);
    auto [stop, failure] = std::from_chars(text, end, value);
    if (failure == std::errc::result_out_of_range && *text != '-') return longestEscapeDelayMs;
    if (failure != std::errc() || stop != end || value < 0) return defaultEscapeDelayMs;
    return value > longestEscapeDelayMs ? longestEscapeDelayMs : value;
}

std::optional<unsigned> altKeyCode(std::uint8_t byte) {
    for (const auto& [characters, scanCode] : altKeys)
        if (characters.find(static_cast<char>(byte)) != std::string_view::npos) return scanCode * 256;
    return std::nullopt;
}

KeyDecoder::KeyDecoder(bool utf8, int escapeDelayMs) : utf8_(utf8), escapeDelayMs_(escapeDelayMs) {
    for (const auto& entry : commonSequences) addSequence(entry.sequence, entry.key);
}

void KeyDecoder::addSequence(std::string_view sequence, unsigned key) {
    if (sequence.size() < 2 || sequence.size() > longestSequence || static_cast<std::uint8_t>(sequence[0]) != escape)
        return;
    sequences_.insert_or_assign(std::string(sequence), key);
}

void KeyDecoder::feed(std::uint8_t byte, Time at) {
    if (!pending_.empty() && at - lastAt_ > escapeDelayMs_) timeOut();
    lastAt_ = at;
    feedByte(byte);
}

std::optional<KeyDecoder::Time> KeyDecoder::deadline() const {
    if (pending_.empty()) return std::nullopt;
    // Over when more than the delay has passed since the last byte.
    return lastAt_ + escapeDelayMs_ + 1;
}

void KeyDecoder::expire(Time now) {
    if (auto due = deadline(); due && now >= *due) timeOut();
}

void KeyDecoder::feedByte(std::uint8_t byte) {
    if (pending_.empty())
        feedFirst(byte);
    else if (static_cast<std::uint8_t>(pending_[0]) == escape && !altCharacter_)
        feedEscape(byte);
    else
        feedUtf8(byte);
}

void KeyDecoder::feedFirst(std::uint8_t byte) {
    if (byte == escape) {
        pending_ = static_cast<char>(byte);
    } else if (byte < 0x80) {
        if (auto key = asciiKey(byte)) keys_.push_back(*key);
    } else if (!utf8_) {
        wint_t character = std::btowc(byte);
        if (character != WEOF) emitCharacter(static_cast<char32_t>(character));
    } else if ((utf8Length_ = utf8Length(byte)) != 0) {
        pending_ = static_cast<char>(byte);
    }
    // Anything else is a stray UTF-8 continuation byte: no key.
}

// The bytes of a UTF-8 character, on their own or after an Esc (then the
// Esc is the first byte of pending_ and the character is dropped).
void KeyDecoder::feedUtf8(std::uint8_t byte) {
    if (!isUtf8Continuation(byte)) {
        // A character cut short: drop it, the byte begins something new.
        pending_.clear();
        altCharacter_ = false;
        feedFirst(byte);
        return;
    }
    pending_ += static_cast<char>(byte);
    const std::string_view character = std::string_view(pending_).substr(altCharacter_ ? 1 : 0);
    if (character.size() < utf8Length_) return;
    if (!altCharacter_) emitCharacter(decodeUtf8(character));
    pending_.clear();
    altCharacter_ = false;
}

void KeyDecoder::emitCharacter(char32_t character) {
    int byte = unicodeToCp437(character);
    // A character the code page does not have is no key.
    if (byte > 0) keys_.push_back(static_cast<unsigned>(byte));
}

void KeyDecoder::feedEscape(std::uint8_t byte) {
    pending_ += static_cast<char>(byte);
    auto it = sequences_.lower_bound(pending_);
    bool exact = it != sequences_.end() && it->first == pending_;
    auto after = exact ? std::next(it) : it;
    bool longerKnown = after != sequences_.end() && after->first.starts_with(pending_);
    if (longerKnown) return;
    if (exact) {
        keys_.push_back(it->second);
        pending_.clear();
        return;
    }
    if (pending_.size() == 2) {
        resolveAlt();
        return;
    }
    switch (escapeShape(pending_)) {
        case Shape::incomplete:
            if (pending_.size() >= longestSequence) pending_.clear();
            return;
        case Shape::complete:
            // A key this program has no code for (Shift+Tab, Ctrl+Up, F12...):
            // swallowed whole so that none of its bytes turn into characters.
            pending_.clear();
            return;
        case Shape::broken: {
            // A sequence cut short by a byte that cannot continue it: the
            // sequence is dropped, the byte begins something new.
            auto last = static_cast<std::uint8_t>(pending_.back());
            pending_.clear();
            feedFirst(last);
            return;
        }
    }
}

// Esc and one more byte that is not the start of a known sequence: Esc
// typed twice is the Esc key and a new beginning; Esc followed at once by
// any other key is that key with Alt (terminals send Alt+key so), which has
// a key code for the keys of the PC keyboard and is no key otherwise.
void KeyDecoder::resolveAlt() {
    const auto second = static_cast<std::uint8_t>(pending_[1]);
    if (second == escape) {
        keys_.push_back(Key::esc);
        pending_.resize(1);
        return;
    }
    if (escapeShape(pending_) == Shape::incomplete) return;
    if (second >= 0x80 && utf8_ && (utf8Length_ = utf8Length(second)) != 0) {
        // Alt with a character beyond ASCII: its bytes are collected, then
        // dropped.
        altCharacter_ = true;
        return;
    }
    if (auto key = altKeyCode(second)) keys_.push_back(*key);
    pending_.clear();
}

// The shape of an escape sequence that is in no table, by the grammar the
// terminals use for keys: CSI (Esc [) with parameter bytes up to a final byte,
// or SS3 (Esc O) with one final byte. rxvt ends shifted keys with '$'.
KeyDecoder::Shape KeyDecoder::escapeShape(std::string_view sequence) {
    char kind = sequence[1];
    if (kind != '[' && kind != 'O') return Shape::broken;
    if (sequence.size() == 2) return Shape::incomplete;
    auto last = static_cast<std::uint8_t>(sequence.back());
    if (kind == '[' && last == '$') return Shape::complete;
    if (last >= 0x20 && last <= 0x3F) return Shape::incomplete;
    if (last >= 0x40 && last <= 0x7E) return Shape::complete;
    return Shape::broken;
}

void KeyDecoder::timeOut() {
    if (static_cast<std::uint8_t>(pending_[0]) == escape && !altCharacter_) {
        if (pending_.size() == 1) {
            keys_.push_back(Key::esc);
        } else if (auto it = sequences_.find(pending_); it != sequences_.end()) {
            keys_.push_back(it->second);
        } else if (pending_.size() == 2) {
            // Esc and the first byte of a sequence (Esc [ or Esc O) with
            // nothing after it: Alt with that key.
            if (auto key = altKeyCode(static_cast<std::uint8_t>(pending_[1]))) keys_.push_back(*key);
        }
    }
    pending_.clear();
    altCharacter_ = false;
}

std::optional<unsigned> KeyDecoder::peekKey() const {
    if (keys_.empty()) return std::nullopt;
    return keys_.front();
}

std::optional<unsigned> KeyDecoder::takeKey() {
    if (keys_.empty()) return std::nullopt;
    unsigned key = keys_.front();
    keys_.pop_front();
    return key;
}

void KeyDecoder::reset() {
    pending_.clear();
    altCharacter_ = false;
    keys_.clear();
}
