#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "wnbio/keyboard.h"
#include "wnbio/keydecoder.h"

namespace {

// Bytes that arrive together, afterMs after the bytes before.
struct Burst {
    int afterMs;
    std::string_view bytes;
};

// The keys decoded from bursts of bytes; in the end the reader's wait runs
// out (nothing more comes).
std::vector<unsigned> decode(KeyDecoder& decoder, std::initializer_list<Burst> bursts) {
    KeyDecoder::Time now = 1000;
    for (const auto& [afterMs, bytes] : bursts) {
        now += afterMs;
        for (char byte : bytes) decoder.feed(static_cast<std::uint8_t>(byte), now);
    }
    if (auto due = decoder.deadline()) decoder.expire(*due);
    std::vector<unsigned> keys;
    while (auto key = decoder.takeKey()) keys.push_back(*key);
    return keys;
}

// All bytes at once.
std::vector<unsigned> decode(KeyDecoder& decoder, std::string_view bytes) { return decode(decoder, {{0, bytes}}); }

std::vector<unsigned> decode(std::string_view bytes) {
    KeyDecoder decoder;
    return decode(decoder, bytes);
}

struct DecodeCase {
    std::string_view bytes;
    std::vector<unsigned> keys;
};

TEST(KeyDecoder, SequencesOfTheCommonTerminals) {
    const DecodeCase cases[] = {
        // xterm and kin, normal and application cursor mode
        {"\x1b[A", {Key::up}}, {"\x1b[B", {Key::down}}, {"\x1b[C", {Key::right}}, {"\x1b[D", {Key::left}},
        {"\x1bOA", {Key::up}}, {"\x1bOD", {Key::left}},
        {"\x1b[H", {Key::home}}, {"\x1b[F", {Key::end}}, {"\x1bOH", {Key::home}}, {"\x1bOF", {Key::end}},
        {"\x1bOP", {Key::f1}}, {"\x1bOQ", {Key::f2}}, {"\x1bOR", {Key::f3}}, {"\x1bOS", {Key::f4}},
        {"\x1b[15~", {Key::f5}}, {"\x1b[17~", {Key::f6}}, {"\x1b[21~", {Key::f10}}, {"\x1bOM", {Key::enter}},
        // VT220 editing keys (xterm, tmux, screen)
        {"\x1b[1~", {Key::home}}, {"\x1b[4~", {Key::end}}, {"\x1b[2~", {Key::ins}}, {"\x1b[3~", {Key::del}},
        {"\x1b[5~", {Key::pgUp}}, {"\x1b[6~", {Key::pgDn}},
        // rxvt
        {"\x1b[7~", {Key::home}}, {"\x1b[8~", {Key::end}}, {"\x1b[11~", {Key::f1}}, {"\x1b[14~", {Key::f4}},
        // Linux console
        {"\x1b[[A", {Key::f1}}, {"\x1b[[E", {Key::f5}},
        // several keys in one read
        {"\x1b[A\x1b[6~q", {Key::up, Key::pgDn, 'q'}},
    };
    for (const auto& [bytes, keys] : cases) EXPECT_EQ(decode(bytes), keys) << testing::PrintToString(bytes);
}

TEST(KeyDecoder, SingleBytesAndCharacters) {
    const DecodeCase cases[] = {
        {"\r", {Key::enter}}, {"\n", {Key::enter}}, {"\x7f", {Key::backspace}}, {"\b", {Key::backspace}},
        {"\t", {Key::tab}},   {"\x19", {Key::ctrlY}}, {"a Z~", {'a', ' ', 'Z', '~'}}, {std::string_view("\0", 1), {}},
        // UTF-8 into code page 437; a character the code page lacks is no key
        {"\xc3\xa9", {0x82}}, {"\xe2\x94\x80", {0xC4}}, {"\xe2\x98\xba", {}}, {"\xf0\x9f\x98\x80x", {'x'}},
        // broken UTF-8: a cut-short character and a stray continuation byte
        {"\xc3" "a", {'a'}}, {"\xa9" "b", {'b'}}, {"\xe2\x94", {}},
    };
    for (const auto& [bytes, keys] : cases) EXPECT_EQ(decode(bytes), keys) << testing::PrintToString(bytes);
}

TEST(KeyDecoder, UnknownSequencesAreSwallowedWhole) {
    const std::string_view unknown[] = {
        "\x1b[1;5A",   // Ctrl+Up
        "\x1b[1;3A",   // Alt+Up
        "\x1b[Z",      // Shift+Tab
        "\x1b[24~",    // F12
        "\x1b[1;2R",   // Shift+F3
        "\x1bO5P",     // Ctrl+F1, old xterm
        "\x1b[200~",   // start of a bracketed paste
        "\x1b[2$",     // Shift+Ins, rxvt
        "\x1b[[Z",
    };
    for (auto sequence : unknown)
        EXPECT_EQ(decode(std::string(sequence) + "x"), std::vector<unsigned>{'x'}) << testing::PrintToString(sequence);
}

TEST(KeyDecoder, EscAloneTwiceOrBeforeASequence) {
    const DecodeCase cases[] = {
        {"\x1b", {Key::esc}},
        {"\x1b\x1b", {Key::esc, Key::esc}},
        {"\x1b\x1b\x1b", {Key::esc, Key::esc, Key::esc}},
        {"\x1b\x1b[A", {Key::esc, Key::up}},
        {"\x1b[1\x1b[B", {Key::down}},         // a sequence cut short by the next one
    };
    for (const auto& [bytes, keys] : cases) EXPECT_EQ(decode(bytes), keys) << testing::PrintToString(bytes);
}

// A terminal that sends Alt+key as Esc and the key (xterm, VTE, tmux, PuTTY):
// one key, with the key code of Alt and that key on the PC keyboard.
TEST(KeyDecoder, EscFollowedAtOnceByAKeyIsThatKeyWithAlt) {
    const DecodeCase cases[] = {
        {"\x1bg", {0x2200}}, {"\x1bG", {0x2200}}, {"\x1bq", {0x1000}}, {"\x1bm", {0x3200}},
        {"\x1b" "1", {0x7800}}, {"\x1b!", {0x7800}}, {"\x1b" "0", {0x8100}}, {"\x1b=", {0x8300}},
        {"\x1b;", {0x2700}}, {"\x1b/", {0x3500}}, {"\x1b ", {0x3900}},
        {"\x1b\r", {0x1C00}}, {"\x1b\x7f", {0x0E00}}, {"\x1b\t", {0xA500}},
        // Esc [ and Esc O with nothing after them
        {"\x1b[", {0x1A00}}, {"\x1bO", {0x1800}},
        // keys without a code with Alt: no key, and nothing leaks
        {"\x1b\x01x", {'x'}}, {"\x1b\xc3\xa9x", {'x'}},
        // after Alt+key, the next key stands on its own
        {"\x1bgh\x1b[A", {0x2200, 'h', Key::up}},
    };
    for (const auto& [bytes, keys] : cases) EXPECT_EQ(decode(bytes), keys) << testing::PrintToString(bytes);
}

TEST(KeyDecoder, AltKeyCodesOfEveryPrintableCharacter) {
    for (unsigned byte = 0x20; byte < 0x7F; ++byte) {
        auto code = altKeyCode(static_cast<std::uint8_t>(byte));
        ASSERT_TRUE(code) << "byte " << byte;
        EXPECT_EQ(*code & 0xFF, 0u) << "an extended key: byte " << byte;
    }
    EXPECT_EQ(altKeyCode('a'), altKeyCode('A'));
    EXPECT_EQ(altKeyCode('2'), altKeyCode('@'));
    EXPECT_FALSE(altKeyCode(0x01));
    EXPECT_FALSE(altKeyCode(0xE9));
}

struct TimedCase {
    const char* what;
    std::initializer_list<Burst> bursts;
    std::vector<unsigned> keys;
};

TEST(KeyDecoder, BytesOfOneKeyMayComeAsFarApartAsTheEscapeDelay) {
    const TimedCase cases[] = {
        {"arrow split 40 ms apart", {{0, "\x1b"}, {40, "["}, {40, "A"}}, {Key::up}},
        {"F5 split byte by byte", {{0, "\x1b["}, {90, "1"}, {90, "5"}, {90, "~"}}, {Key::f5}},
        {"gap exactly the delay", {{0, "\x1b"}, {100, "OA"}}, {Key::up}},
        {"Esc, then a letter after the delay", {{0, "\x1b"}, {101, "g"}}, {Key::esc, 'g'}},
        {"Esc, then an arrow after the delay", {{0, "\x1b"}, {150, "\x1b[B"}}, {Key::esc, Key::down}},
        {"Esc and [ within the delay, then nothing", {{0, "\x1b"}, {60, "["}}, {0x1A00}},
        // a sequence begun and timed out is dropped whole; what comes later
        // stands on its own
        {"cut-short sequence", {{0, "\x1b[1"}, {150, "x"}}, {'x'}},
        {"cut-short sequence, its tail late", {{0, "\x1b[1;"}, {150, "5A"}}, {'5', 'A'}},
        {"cut-short character", {{0, "\xc3"}, {150, "\xa9" "a"}}, {'a'}},
        {"typing after a key", {{0, "\x1b[A"}, {30, "x"}, {30, "y"}}, {Key::up, 'x', 'y'}},
    };
    for (const auto& [what, bursts, keys] : cases) {
        KeyDecoder decoder(true, 100);
        EXPECT_EQ(decode(decoder, bursts), keys) << what;
    }
}

TEST(KeyDecoder, DeadlineWhileSomethingIsBegun) {
    KeyDecoder decoder(true, 100);
    EXPECT_FALSE(decoder.deadline());
    decoder.feed(0x1b, 5000);
    ASSERT_TRUE(decoder.midSequence());
    EXPECT_EQ(decoder.deadline(), 5101);
    decoder.expire(5100);
    EXPECT_FALSE(decoder.hasKey()) << "not over yet";
    decoder.feed('[', 5100);
    EXPECT_EQ(decoder.deadline(), 5201) << "each byte starts the wait anew";
    decoder.expire(5201);
    EXPECT_EQ(decoder.takeKey(), 0x1A00u);
    EXPECT_FALSE(decoder.midSequence());
    EXPECT_FALSE(decoder.deadline());
}

TEST(KeyDecoder, EscapeDelayFromTheEnvironment) {
    struct Case {
        const char* text;
        int delay;
    };
    const Case cases[] = {
        {nullptr, defaultEscapeDelayMs}, {"", defaultEscapeDelayMs}, {"25", 25}, {"0", 0}, {"1000", 1000},
        {"abc", defaultEscapeDelayMs}, {"25ms", defaultEscapeDelayMs}, {"-5", defaultEscapeDelayMs},
        {"99999", longestEscapeDelayMs}, {"99999999999999999999", longestEscapeDelayMs},
    };
    for (const auto& [text, delay] : cases) EXPECT_EQ(escapeDelayFrom(text), delay) << (text ? text : "unset");
}

TEST(KeyDecoder, NoEscapeDelayStillTakesSequencesThatComeTogether) {
    KeyDecoder decoder(true, 0);
    EXPECT_EQ(decode(decoder, {{0, "\x1b[A"}, {1, "\x1b"}, {1, "[B"}}), (std::vector<unsigned>{Key::up, Key::esc, '[', 'B'}));
}

TEST(KeyDecoder, EndlessParametersAreDropped) {
    KeyDecoder decoder;
    decoder.feed(0x1b, 0);
    decoder.feed('[', 0);
    std::size_t mostBegun = 0;
    for (int i = 0; i < 200; ++i) {
        decoder.feed('1', 0);
        mostBegun = std::max(mostBegun, decoder.begunBytes());
    }
    EXPECT_LT(mostBegun, KeyDecoder::longestSequence);
    // What came after the cut were typed digits; the next key is a key.
    while (decoder.takeKey()) {
    }
    EXPECT_EQ(decode(decoder, "A\x1b[Bx"), (std::vector<unsigned>{'A', Key::down, 'x'}));
}

TEST(KeyDecoder, SequencesFromTheTerminalDescriptionAddAndOverride) {
    KeyDecoder decoder;
    decoder.addSequence("\x1b[25~", Key::f9);
    decoder.addSequence("\x1b[11~", Key::f2);
    decoder.addSequence("\x7f", Key::del);  // not an escape sequence: ignored
    EXPECT_EQ(decode(decoder, "\x1b[25~\x1b[11~\x7f"), (std::vector<unsigned>{Key::f9, Key::f2, Key::backspace}));

    // A sequence that is a key of its own and the start of a longer one is
    // that key when the escape delay passes.
    decoder.addSequence("\x1b[1", Key::f8);
    EXPECT_EQ(decode(decoder, "\x1b[1"), std::vector<unsigned>{Key::f8});
    EXPECT_EQ(decode(decoder, "\x1b[1~"), std::vector<unsigned>{Key::home});

    // A description whose key begins with Esc and a letter: that letter
    // with Alt waits for the rest.
    decoder.addSequence("\x1bPx", Key::f7);
    EXPECT_EQ(decode(decoder, "\x1bPx"), std::vector<unsigned>{Key::f7});
    EXPECT_EQ(decode(decoder, "\x1bP"), std::vector<unsigned>{0x1900});
}

TEST(KeyDecoder, SingleByteLocaleTakesNoUtf8) {
    // In the C locale bytes above 127 are no characters; a UTF-8 lead byte
    // must not swallow the key after it.
    KeyDecoder decoder(false);
    EXPECT_EQ(decode(decoder, "\xc3" "a\x1b[A"), (std::vector<unsigned>{'a', Key::up}));
    EXPECT_EQ(decode(decoder, "\x1b\xc3" "a"), (std::vector<unsigned>{'a'}));
}

TEST(KeyDecoder, ResetForgetsKeysAndBegunSequences) {
    KeyDecoder decoder;
    for (char byte : std::string_view("a\x1b[1")) decoder.feed(static_cast<std::uint8_t>(byte), 0);
    decoder.reset();
    EXPECT_FALSE(decoder.hasKey());
    EXPECT_FALSE(decoder.midSequence());
    EXPECT_EQ(decode(decoder, "~"), std::vector<unsigned>{'~'});
}

}  // namespace
