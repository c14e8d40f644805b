// The terminal backend in a real terminal: wnbshow run in tmux.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "support/tempdir.h"
#include "support/tmux.h"

namespace {

const std::string wnbshow = VRK_BUILD_DIR "/wnbshow";

class TerminalTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
        ASSERT_TRUE(std::filesystem::exists(wnbshow)) << wnbshow << " is not built";
    }

    // The last key wnbshow read, as its line shows it: "KEY 4800  #3".
    static std::string keyLine(unsigned code, int count) {
        char text[32];
        std::snprintf(text, sizeof text, "KEY %04X  #%d ", code, count);
        return text;
    }
};

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// A terminal type as a test name: xterm-256color as xterm256color.
std::string terminalName(const testing::TestParamInfo<std::string>& info) {
    std::string name = info.param;
    std::erase(name, '-');
    return name;
}

// Longer than the default escape delay: a key sent after this pause stands
// on its own after an Esc.
constexpr std::chrono::milliseconds escDelayPassed{300};

std::string repeated(std::string_view piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// ---- what is drawn ----

struct ColourCase {
    std::string term;
    // The desktop's light blue (9) on light grey: bright blue where the
    // terminal has 16 colours, bold blue where it has 8.
    CellColours desktop;
};

void PrintTo(const ColourCase& colourCase, std::ostream* out) { *out << colourCase.term; }

class DrawingTest : public TerminalTest, public ::testing::WithParamInterface<ColourCase> {};

void expectColours(const std::string& capture, int x, int y, CellColours expected) {
    CellColours found = colourAt(capture, x, y);
    EXPECT_EQ(found.foreground, expected.foreground) << "foreground at " << x << "," << y;
    EXPECT_EQ(found.background, expected.background) << "background at " << x << "," << y;
    EXPECT_EQ(found.bold, expected.bold) << "bold at " << x << "," << y;
}

TEST_P(DrawingTest, DesktopShadeFramesAndColours) {
    TmuxSession tmux(wnbshow, TmuxSession::Options().withTerm(GetParam().term));
    ASSERT_TRUE(tmux.waitFor("Press keys")) << tmux.screen();
    auto rows = tmux.rows();
    ASSERT_EQ(rows.size(), 25u) << tmux.screen();
    EXPECT_EQ(rows[0], repeated("\u2591", 80));
    EXPECT_TRUE(rows[8].starts_with("\u2591\u2554\u2550\u2550")) << rows[8];
    EXPECT_TRUE(contains(rows[9], "\u2551 Press keys:")) << rows[9];
    EXPECT_TRUE(rows[12].starts_with("\u2591\u255A\u2550")) << rows[12];
    EXPECT_TRUE(rows[23].starts_with("<ESC ESC> Quit <q> Quit <m> Question <p> Pick list\u2591")) << rows[23];
    EXPECT_TRUE(rows[24].starts_with(" wnbshow \u2502 ")) << rows[24];

    // In the terminal's numbering red is 1 and blue 4, the other way round
    // from the text-mode colours.
    bool sixteen = GetParam().desktop.foreground >= 8;
    std::string capture = tmux.capture(TmuxSession::withColours);
    expectColours(capture, 0, 0, GetParam().desktop);
    expectColours(capture, 79, 22, GetParam().desktop);
    expectColours(capture, 1, 24, {.foreground = 1, .background = 7});             // title: red on light grey
    expectColours(capture, 1, 8, {.foreground = sixteen ? 15 : 7, .background = 4, .bold = !sixteen});  // frame
    expectColours(capture, 1, 23, {.foreground = sixteen ? 11 : 3, .background = 0, .bold = !sixteen});  // key name
}

INSTANTIATE_TEST_SUITE_P(Terminals, DrawingTest,
                         ::testing::Values(ColourCase{"xterm-256color", {.foreground = 12, .background = 7}},
                                           ColourCase{"screen-256color", {.foreground = 12, .background = 7}},
                                           ColourCase{"xterm", {.foreground = 4, .background = 7, .bold = true}}),
                         [](const auto& info) {
                             std::string name = info.param.term;
                             std::erase(name, '-');
                             return name;
                         });

TEST_F(TerminalTest, WithoutUtf8LocaleLineArtComesFromTheLineDrawingSet) {
    TmuxSession tmux(wnbshow, TmuxSession::Options().withLocale("C"));
    ASSERT_TRUE(tmux.waitFor("Press keys")) << tmux.screen();
    auto rows = tmux.rows();
    // tmux's capture shows characters of the line-drawing set by their
    // letters: a the shade, l q k the top of the frame, x the bar.
    EXPECT_EQ(rows[0], repeated("a", 80));
    EXPECT_TRUE(rows[8].starts_with("alqqq")) << rows[8];
    EXPECT_TRUE(rows[24].starts_with(" wnbshow x ")) << rows[24];
}

// ---- keys ----

struct KeyCase {
    std::string_view tmuxKey;
    unsigned code;
};

constexpr KeyCase keyCases[] = {
    {"Up", 0x4800},   {"Down", 0x5000}, {"Left", 0x4B00},  {"Right", 0x4D00}, {"PPage", 0x4900},
    {"NPage", 0x5100}, {"Home", 0x4700}, {"End", 0x4F00},   {"IC", 0x5200},    {"DC", 0x5300},
    {"F1", 0x3B00},   {"F2", 0x3C00},   {"F5", 0x3F00},    {"F6", 0x4000},    {"F10", 0x4400},
    {"BSpace", 8},    {"Enter", 13},    {"Tab", 9},        {"C-y", 25},       {"Escape", 27},
    {"a", 'a'},       {"Z", 'Z'},       {"KPEnter", 13},
    // Alt+key: tmux sends Esc and the key, as xterm and VTE do
    {"M-g", 0x2200},  {"M-G", 0x2200},  {"M-1", 0x7800},   {"M-Enter", 0x1C00},
};

class KeyTest : public TerminalTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(KeyTest, KeysArriveAsTheirKeyCodes) {
    TmuxSession tmux(wnbshow, TmuxSession::Options().withTerm(GetParam()));
    ASSERT_TRUE(tmux.waitFor("Press keys")) << tmux.screen();
    int count = 0;
    for (const auto& [key, code] : keyCases) {
        tmux.sendKeys({key});
        EXPECT_TRUE(tmux.waitFor(keyLine(code, ++count))) << key << " should be " << keyLine(code, count) << "\n"
                                                          << tmux.screen();
    }
    // A typed character arrives as its code page byte; one the code page
    // lacks, and keys without a code (whose sequences must not leak as
    // characters), give nothing.
    tmux.typeText("\u00e9");
    EXPECT_TRUE(tmux.waitFor(keyLine(0x82, ++count))) << tmux.screen();
    tmux.typeText("\u263A");
    tmux.sendKeys({"C-Up", "S-F3", "BTab", "F12", "b"});
    EXPECT_TRUE(tmux.waitFor(keyLine('b', ++count))) << tmux.screen();
}

INSTANTIATE_TEST_SUITE_P(Terminals, KeyTest, ::testing::Values("xterm-256color", "screen-256color"), terminalName);

TEST_F(TerminalTest, EscTwiceEndsWithStatusZero) {
    TmuxSession tmux(wnbshow);
    ASSERT_TRUE(tmux.waitFor("Press keys")) << tmux.screen();
    tmux.sendKeys({"Escape"});
    ASSERT_TRUE(tmux.waitFor(keyLine(27, 1))) << tmux.screen();
    tmux.sendKeys({"Escape"});
    EXPECT_EQ(tmux.waitForExit(), 0);
}

// ---- keys over a slow link ----

struct SplitCase {
    const char* name;
    std::vector<std::string> environment;
    std::chrono::milliseconds gap;
    // What wnbshow shows for the pieces Esc, [, B.
    std::vector<unsigned> keys;
};

void PrintTo(const SplitCase& splitCase, std::ostream* out) { *out << splitCase.name; }

class SplitKeyTest : public TerminalTest, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(SplitKeyTest, ArrowSentInPieces) {
    const SplitCase& split = GetParam();
    TmuxSession::Options options;
    for (const auto& variable : split.environment) options.withVariable(variable);
    TmuxSession tmux(wnbshow, options);
    ASSERT_TRUE(tmux.waitFor("Press keys")) << tmux.screen();
    tmux.sendBytesSpaced({"\x1b", "[", "B"}, split.gap);
    // The last key, counted: as many keys came as there should be.
    int count = static_cast<int>(split.keys.size());
    EXPECT_TRUE(tmux.waitFor(keyLine(split.keys.back(), count))) << tmux.screen();
    // Nothing more came of the pieces.
    tmux.sendKeys({"z"});
    EXPECT_TRUE(tmux.waitFor(keyLine('z', ++count))) << tmux.screen();
}

INSTANTIATE_TEST_SUITE_P(
    Delays, SplitKeyTest,
    ::testing::Values(SplitCase{"DefaultDelay40msApart", {}, std::chrono::milliseconds(40), {0x5000}},
                      // An operator on a slower link sets a longer delay.
                      SplitCase{"Escdelay500At250msApart", {"ESCDELAY=500"}, std::chrono::milliseconds(250), {0x5000}},
                      // Beyond the delay the Esc is a key of its own; the
                      // rest can only be typed keys.
                      SplitCase{"Escdelay25At250msApart", {"ESCDELAY=25"}, std::chrono::milliseconds(250),
                                {27, '[', 'B'}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- widgets on the real terminal ----

TEST_F(TerminalTest, QuestionInMessageBoxTakesOnlyItsKeys) {
    TmuxSession tmux(wnbshow);
    ASSERT_TRUE(tmux.waitFor("Press keys")) << tmux.screen();
    tmux.sendKeys({"m"});
    ASSERT_TRUE(tmux.waitFor("<N>o")) << tmux.screen();
    auto rows = tmux.rows();
    EXPECT_TRUE(contains(rows[6], "╔═╡ Question ╞═")) << rows[6];
    EXPECT_TRUE(contains(rows[8], "║ Keep going?  <Y>es <N>o ")) << rows[8];
    std::string colours = tmux.capture(TmuxSession::withColours);
    // White on red inside the box, the hot letter in yellow.
    CellColours inside = colourAt(colours, 21, 8);
    EXPECT_EQ(inside.background, 1) << "red is colour 1 in the terminal's order";
    // Esc and then y typed at once would be Alt+Y: the y comes later, as
    // typed by hand.
    tmux.sendKeys({"x", "Escape"});
    std::this_thread::sleep_for(escDelayPassed);
    tmux.sendKeys({"y"});
    ASSERT_TRUE(tmux.waitFor("ANSWER y")) << tmux.screen();
    EXPECT_FALSE(contains(tmux.screen(), "Keep going?")) << "the box is closed and the cells beneath restored";
}

TEST_F(TerminalTest, PickListOverTableScrollsAndReturnsTheChoice) {
    TmuxSession tmux(wnbshow);
    ASSERT_TRUE(tmux.waitFor("Press keys")) << tmux.screen();
    tmux.sendKeys({"p"});
    ASSERT_TRUE(tmux.waitFor("\u2551Red")) << tmux.screen();
    auto rows = tmux.rows();
    EXPECT_TRUE(contains(rows[4], "\u2561 COLOURS \u255E")) << rows[4];
    EXPECT_TRUE(contains(rows[5], "║Black")) << rows[5];
    EXPECT_TRUE(contains(rows[9], "║Red")) << rows[9];
    tmux.sendKeys({"End"});
    ASSERT_TRUE(tmux.waitFor("Grey")) << tmux.screen();
    tmux.sendKeys({"Home", "g", "Enter"});
    ASSERT_TRUE(tmux.waitFor("PICKED 3")) << tmux.screen();
    EXPECT_FALSE(contains(tmux.screen(), "COLOURS"));
}

TEST_F(TerminalTest, AltKeyInAFieldDoesNotEndTheEdit) {
    TmuxSession tmux(wnbshow);
    ASSERT_TRUE(tmux.waitFor("Press keys")) << tmux.screen();
    tmux.sendKeys({"e"});
    ASSERT_TRUE(tmux.waitFor("edit me")) << tmux.screen();
    tmux.sendKeys({"M-g", "M-x", "Enter"});
    // Neither ended the edit nor typed anything.
    ASSERT_TRUE(tmux.waitFor("EDITED edit me ")) << tmux.screen();
    EXPECT_FALSE(contains(tmux.screen(), "(Esc)")) << tmux.screen();
}

// The bytes the program wrote to the terminal, once they contain `part` at
// or after `from`; what was there at the deadline otherwise.
std::string waitForOutput(const std::filesystem::path& file, std::string_view part, std::size_t from = 0) {
    const auto end = std::chrono::steady_clock::now() + TmuxSession::defaultDeadline;
    std::string bytes;
    for (;;) {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (bytes.find(part, from) != std::string::npos || std::chrono::steady_clock::now() >= end) return bytes;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

class CursorStyleTest : public TerminalTest, public ::testing::WithParamInterface<std::string> {};

// Insert mode shows the block cursor, overwrite mode the underline, by the
// terminal's cursor-style sequence (DECSCUSR: 1 blinking block, 3 blinking
// underline); at the end the operator's own cursor (0) comes back.
TEST_P(CursorStyleTest, InsertAndOverwriteSendDifferentCursors) {
    TempDir temp;
    const auto output = temp / "output";
    TmuxSession tmux(wnbshow, TmuxSession::Options().withTerm(GetParam()));
    ASSERT_TRUE(tmux.waitFor("Press keys")) << tmux.screen();
    tmux.recordOutput(output.string());
    constexpr std::string_view underline = "\x1b[3 q";
    constexpr std::string_view block = "\x1b[1 q";
    constexpr std::string_view own = "\x1b[0 q";

    tmux.sendKeys({"e"});
    std::string bytes = waitForOutput(output, underline);
    ASSERT_TRUE(contains(bytes, underline)) << "overwrite mode: " << testing::PrintToString(bytes);
    EXPECT_FALSE(contains(bytes, block)) << testing::PrintToString(bytes);

    tmux.sendKeys({"IC"});
    bytes = waitForOutput(output, block);
    EXPECT_TRUE(contains(bytes, block)) << "insert mode: " << testing::PrintToString(bytes);

    const std::size_t before = bytes.size();
    tmux.sendKeys({"IC"});
    bytes = waitForOutput(output, underline, before);
    EXPECT_NE(bytes.find(underline, before), std::string::npos) << "overwrite again: " << testing::PrintToString(bytes);

    tmux.sendKeys({"Enter", "q"});
    EXPECT_EQ(tmux.waitForExit(), 0);
    bytes = waitForOutput(output, own);
    EXPECT_TRUE(contains(bytes, own)) << "the operator's cursor: " << testing::PrintToString(bytes);
}

INSTANTIATE_TEST_SUITE_P(Terminals, CursorStyleTest, ::testing::Values("xterm-256color", "tmux-256color"),
                         terminalName);

// ---- output is never held back ----

TEST_F(TerminalTest, BoxOfASilentStepShowsDuringTheStep) {
    TmuxSession tmux(wnbshow);
    ASSERT_TRUE(tmux.waitFor("Press keys")) << tmux.screen();
    tmux.sendKeys({"w"});
    const auto pressed = std::chrono::steady_clock::now();
    // The step waits two seconds or more without drawing anything.
    ASSERT_TRUE(tmux.waitFor("Waiting for a lock...", std::chrono::milliseconds(1500))) << tmux.screen();
    EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::milliseconds(1500));
    EXPECT_TRUE(contains(tmux.screen(), "\u2561 Working \u255E")) << tmux.screen();
    EXPECT_FALSE(contains(tmux.screen(), "WORKED")) << "the step is still running";
    ASSERT_TRUE(tmux.waitFor("WORKED")) << tmux.screen();
    EXPECT_FALSE(contains(tmux.screen(), "Waiting for a lock")) << tmux.screen();
}

// ---- the terminal after the program ----

struct EndCase {
    std::string name;
    int signal;  // 0: ends by the q key
    // The shell's $? afterwards; -1 for any but 0 (a sanitizer's crash
    // report ends the program its own way).
    int status;
};

void PrintTo(const EndCase& endCase, std::ostream* out) { *out << endCase.name; }

class EndTest : public TerminalTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndTest, TerminalIsUsableAgain) {
    const EndCase& end = GetParam();
    TempDir temp;
    std::string pidFile = (temp / "pid").string();
    TmuxSession shell(std::string(TmuxSession::plainShell));
    ASSERT_TRUE(shell.waitFor("vrk$")) << shell.screen();
    shell.typeText("sh -c 'echo $$ > " + pidFile + "; exec " + wnbshow + "'");
    shell.sendKeys({"Enter"});
    ASSERT_TRUE(shell.waitFor("Press keys")) << shell.screen();
    ASSERT_TRUE(shell.alternateScreen());

    if (end.signal == 0) {
        shell.sendKeys({"q"});
    } else {
        pid_t pid = std::stoi(temp.readFile("pid"));
        ASSERT_EQ(kill(pid, end.signal), 0);
    }
    ASSERT_TRUE(shell.waitUntil([&](const std::string&) { return !shell.alternateScreen(); })) << shell.screen();
    // Asked on a line of its own: a shell drops the rest of a command line
    // whose program was ended by SIGINT.
    shell.typeText("echo status=$?");
    shell.sendKeys({"Enter"});
    std::smatch status;
    ASSERT_TRUE(shell.waitUntil([&](const std::string& screen) {
        return std::regex_search(screen, status, std::regex("status=(\\d+)"));
    })) << shell.screen();
    if (end.status >= 0)
        EXPECT_EQ(std::stoi(status[1]), end.status);
    else
        EXPECT_NE(std::stoi(status[1]), 0);

    EXPECT_TRUE(shell.cursorVisible());
    EXPECT_TRUE(shell.shellAnswers()) << shell.screen();
}

INSTANTIATE_TEST_SUITE_P(Ways, EndTest,
                         ::testing::Values(EndCase{"NormalEnd", 0, 0}, EndCase{"Sigterm", SIGTERM, 128 + SIGTERM},
                                           EndCase{"Sighup", SIGHUP, 128 + SIGHUP},
                                           EndCase{"Sigint", SIGINT, 128 + SIGINT}, EndCase{"Sigsegv", SIGSEGV, -1}),
                         [](const auto& info) { return info.param.name; });

// ---- terminal size ----

TEST_F(TerminalTest, SmallTerminalGetsMessageAndStatusOne) {
    TmuxSession shell(std::string(TmuxSession::plainShell), TmuxSession::Options().withSize(70, 20));
    ASSERT_TRUE(shell.waitFor("vrk$")) << shell.screen();
    shell.typeText(wnbshow + "; echo status=$?");
    shell.sendKeys({"Enter"});
    ASSERT_TRUE(shell.waitUntil([](const std::string& screen) { return std::regex_search(screen, std::regex("status=\\d")); }))
        << shell.screen();
    std::string screen = shell.screen();
    std::erase(screen, '\n');  // the message wraps at 70 columns
    EXPECT_TRUE(contains(screen, "Vireka needs a terminal of at least 80 columns and 25 rows (this one has 70x20)."))
        << shell.screen();
    EXPECT_TRUE(contains(screen, "status=1")) << shell.screen();
    EXPECT_FALSE(contains(screen, "\u2591")) << shell.screen();
}

TEST_F(TerminalTest, ShrinkingShowsMessageAndGrowingBackRedraws) {
    TmuxSession tmux(wnbshow);
    ASSERT_TRUE(tmux.waitFor("Press keys")) << tmux.screen();
    tmux.sendKeys({"Up"});
    ASSERT_TRUE(tmux.waitFor(keyLine(0x4800, 1))) << tmux.screen();

    tmux.resize(70, 20);
    // The message wraps at blanks to the 70 columns.
    ASSERT_TRUE(tmux.waitFor("Vireka needs a terminal of at least 80 columns and 25 rows (this one\nhas 70x20)."))
        << tmux.screen();
    // Keys typed meanwhile are not taken.
    tmux.sendKeys({"x"});

    tmux.resize(90, 30);
    ASSERT_TRUE(tmux.waitFor(keyLine(0x4800, 1))) << tmux.screen();
    auto rows = tmux.rows();
    ASSERT_GE(rows.size(), 25u);
    EXPECT_EQ(rows[0], repeated("\u2591", 80));
    EXPECT_TRUE(rows[24].starts_with(" wnbshow \u2502 ")) << rows[24];
    EXPECT_FALSE(contains(tmux.screen(), "Vireka needs")) << tmux.screen();
    tmux.sendKeys({"Down"});
    EXPECT_TRUE(tmux.waitFor(keyLine(0x5000, 2))) << tmux.screen();
}

}  // namespace
