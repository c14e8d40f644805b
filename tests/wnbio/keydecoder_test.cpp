#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wnbio/keyboard.h"
#include "wnbio/keydecoder.h"

namespace {

// The keys decoded from bytes; the escape delay passes after the last byte.
std::vector<unsigned> decode(KeyDecoder& decoder, std::string_view bytes) {
    for (char byte : bytes) decoder.feed(static_cast<std::uint8_t>(byte));
    decoder.timeout();
    std::vector<unsigned> keys;
    while (auto key = decoder.takeKey()) keys.push_back(*key);
    return keys;
}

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

TEST(KeyDecoder, EscAloneOrBeforeAnotherKey) {
    KeyDecoder decoder;
    decoder.feed(0x1b);
    EXPECT_TRUE(decoder.midSequence());
    EXPECT_FALSE(decoder.hasKey());
    decoder.timeout();
    EXPECT_EQ(decoder.takeKey(), Key::esc);

    const DecodeCase cases[] = {
        {"\x1b", {Key::esc}},
        {"\x1b\x1b", {Key::esc, Key::esc}},
        {"\x1bx", {Key::esc, 'x'}},            // Alt+x: Esc, then x
        {"\x1b\r", {Key::esc, Key::enter}},
        {"\x1b\x1b[A", {Key::esc, Key::up}},
        {"\x1b[", {}},                         // Alt+[: dropped
        {"\x1b[1\x1b[B", {Key::down}},         // a sequence cut short by the next one
    };
    for (const auto& [bytes, keys] : cases) EXPECT_EQ(decode(bytes), keys) << testing::PrintToString(bytes);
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
}

TEST(KeyDecoder, SingleByteLocaleTakesNoUtf8) {
    // In the C locale bytes above 127 are no characters; a UTF-8 lead byte
    // must not swallow the key after it.
    KeyDecoder decoder(false);
    EXPECT_EQ(decode(decoder, "\xc3" "a\x1b[A"), (std::vector<unsigned>{'a', Key::up}));
}

TEST(KeyDecoder, ResetForgetsKeysAndBegunSequences) {
    KeyDecoder decoder;
    for (char byte : std::string_view("a\x1b[1")) decoder.feed(static_cast<std::uint8_t>(byte));
    decoder.reset();
    EXPECT_FALSE(decoder.hasKey());
    EXPECT_FALSE(decoder.midSequence());
    EXPECT_EQ(decode(decoder, "~"), std::vector<unsigned>{'~'});
}

}  // namespace
