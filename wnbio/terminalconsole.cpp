#include "wnbio/terminalconsole.h"

// curses' function-like macros (clear, refresh, ...) would clash with the
// Screen operations of the same names; term.h's capability macros (lines,
// columns, ...) rule out those words as names in this file.
#define NCURSES_NOMACROS
#include <curses.h>
#include <term.h>

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <string>

#include "wnbbase/cp437.h"
#include "wnbbase/errors.h"

namespace {

// A lone Esc is the Esc key when no further byte follows within this time.
constexpr int escapeDelayMs = 25;
// Changed cells wait at most this long for a refresh while drawing goes on
// (progress of a long operation shows without a key read).
constexpr auto refreshInterval = std::chrono::milliseconds(50);

std::string tooSmallText(int width, int height) {
    return "Vireka needs a terminal of at least " + std::to_string(screenColumns) + " columns and " +
           std::to_string(screenRows) + " rows (this one has " + std::to_string(width) + "x" +
           std::to_string(height) + ").";
}

// ---- the way back from signals ----

// Termination signals end the program with their default action, crash
// signals with whatever handled them before (the default, or a sanitizer's
// report); both only after the terminal is put back.
constexpr int restoredSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t restoredSignalCount = std::size(restoredSignals);

// What is needed to put the terminal back from a signal handler, where only
// async-signal-safe calls (write, tcsetattr, sigaction, raise) may be made:
// the terminal's modes from before, and the bytes that end attributes,
// show the cursor and leave the alternate screen, prepared in advance.
struct EmergencyRestore {
    int fd = -1;
    termios modes{};
    std::array<char, 512> bytes{};
    std::size_t length = 0;
    volatile std::sig_atomic_t armed = 0;
    std::array<struct sigaction, restoredSignalCount> previous{};
    std::array<bool, restoredSignalCount> installed{};
};

EmergencyRestore emergency;
bool sessionActive = false;

void restoreTerminalNow() {
    if (!emergency.armed) return;
    emergency.armed = 0;
    const char* bytes = emergency.bytes.data();
    std::size_t left = emergency.length;
    while (left > 0) {
        ssize_t written = ::write(emergency.fd, bytes, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        bytes += written;
        left -= static_cast<std::size_t>(written);
    }
    tcsetattr(emergency.fd, TCSANOW, &emergency.modes);
}

void restoreTerminalOnSignal(int signal) {
    // A previous action that returns lets the interrupted code go on.
    const int savedErrno = errno;
    restoreTerminalNow();
    for (std::size_t i = 0; i < restoredSignalCount; ++i)
        if (restoredSignals[i] == signal) sigaction(signal, &emergency.previous[i], nullptr);
    // Delivered again as soon as this handler returns, now to the previous
    // action.
    raise(signal);
    errno = savedErrno;
}

// Holds the signals above back while the terminal is taken over or given
// back, so that none of them ends the program between the terminal
// changing and the emergency restore being armed or after it is disarmed;
// they are delivered when the guard goes.
class RestoredSignalsHeld {
public:
    RestoredSignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (int signal : restoredSignals) sigaddset(&held, signal);
        sigprocmask(SIG_BLOCK, &held, &previous_);
    }
    ~RestoredSignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    RestoredSignalsHeld(const RestoredSignalsHeld&) = delete;
    RestoredSignalsHeld& operator=(const RestoredSignalsHeld&) = delete;

private:
    sigset_t previous_;
};

void installSignalHandlers() {
    for (std::size_t i = 0; i < restoredSignalCount; ++i) {
        struct sigaction previous {};
        sigaction(restoredSignals[i], nullptr, &previous);
        // A signal ignored on purpose (nohup) stays ignored.
        emergency.installed[i] = previous.sa_handler != SIG_IGN;
        if (!emergency.installed[i]) continue;
        emergency.previous[i] = previous;
        struct sigaction action {};
        action.sa_handler = restoreTerminalOnSignal;
        sigfillset(&action.sa_mask);
        sigaction(restoredSignals[i], &action, nullptr);
    }
}

void removeSignalHandlers() {
    for (std::size_t i = 0; i < restoredSignalCount; ++i)
        if (emergency.installed[i]) sigaction(restoredSignals[i], &emergency.previous[i], nullptr);
    emergency.installed.fill(false);
}

std::string* tputsTarget = nullptr;

int appendTputsByte(int c) {
    tputsTarget->push_back(static_cast<char>(c));
    return c;
}

bool hasCapability(const char* text) { return text != nullptr && text != reinterpret_cast<char*>(-1); }

// The bytes that end attributes and colours, show the cursor, end keypad
// transmission and leave the alternate screen (or, without one, go to the
// bottom line), in the terminal's own terms.
void prepareEmergencyBytes() {
    std::string bytes;
    tputsTarget = &bytes;
    for (const char* name : {"sgr0", "op", "cnorm", "rmkx", "rmcup"}) {
        const char* capability = tigetstr(name);
        if (hasCapability(capability)) tputs(capability, 1, appendTputsByte);
    }
    const char* move = tigetstr("cup");
    if (!hasCapability(tigetstr("rmcup")) && hasCapability(move)) {
        tputs(tiparm(move, LINES - 1, 0), 1, appendTputsByte);
        bytes += "\r\n";
    }
    tputsTarget = nullptr;
    emergency.length = std::min(bytes.size(), emergency.bytes.size());
    std::memcpy(emergency.bytes.data(), bytes.data(), emergency.length);
}

// ---- characters and colours ----

// Code page 437 characters that a terminal without the Unicode glyphs shows
// with its alternate (line drawing) character set, by acs_map letter.
constexpr std::pair<std::uint8_t, char> lineArt[] = {
    {0xB3, 'x'}, {0xBA, 'x'}, {0xC4, 'q'}, {0xCD, 'q'},
    {0xDA, 'l'}, {0xC9, 'l'}, {0xD5, 'l'}, {0xD6, 'l'},
    {0xBF, 'k'}, {0xBB, 'k'}, {0xB8, 'k'}, {0xB7, 'k'},
    {0xC0, 'm'}, {0xC8, 'm'}, {0xD4, 'm'}, {0xD3, 'm'},
    {0xD9, 'j'}, {0xBC, 'j'}, {0xBE, 'j'}, {0xBD, 'j'},
    {0xC3, 't'}, {0xCC, 't'}, {0xC6, 't'}, {0xC7, 't'},
    {0xB4, 'u'}, {0xB9, 'u'}, {0xB5, 'u'}, {0xB6, 'u'},
    {0xC2, 'w'}, {0xCB, 'w'}, {0xD1, 'w'}, {0xD2, 'w'},
    {0xC1, 'v'}, {0xCA, 'v'}, {0xCF, 'v'}, {0xD0, 'v'},
    {0xC5, 'n'}, {0xCE, 'n'}, {0xD7, 'n'}, {0xD8, 'n'},
    {0xB0, 'a'}, {0xB1, 'a'}, {0xB2, 'a'},
    {0xDB, '0'}, {0xDC, '0'}, {0xDD, '0'}, {0xDE, '0'}, {0xDF, '0'},
    {0xFE, '~'}, {0xF9, '~'}, {0xFA, '~'}, {0x07, '~'},
    {0xF8, 'f'}, {0xF1, 'g'}, {0xF3, 'y'}, {0xF2, 'z'}, {0xE3, '{'}, {0x9C, '}'}, {0x04, '`'},
    {0x18, '-'}, {0x1E, '-'}, {0x19, '.'}, {0x1F, '.'}, {0x1A, '+'}, {0x10, '+'}, {0x1B, ','}, {0x11, ','},
};

// The plain letters of the accented characters 0x80 to 0xA5, and a few
// more look-alikes, for a terminal that has neither glyph nor line art.
constexpr std::string_view accentedLetters = "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounN";
constexpr std::pair<std::uint8_t, char> lookAlikes[] = {{0xAE, '<'}, {0xAF, '>'}, {0xFB, 'v'}, {0xF0, '='}};

char asciiLookAlike(std::uint8_t byte) {
    if (byte >= 0x80 && byte - 0x80u < accentedLetters.size()) return accentedLetters[byte - 0x80u];
    for (const auto& [code, ascii] : lookAlikes)
        if (code == byte) return ascii;
    return '?';
}

// The character can be written in the locale's character set and takes one cell.
bool isDisplayable(char32_t character) {
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    auto wide = static_cast<wchar_t>(character);
    return std::wcrtomb(bytes, wide, &state) != static_cast<std::size_t>(-1) && wcwidth(wide) == 1;
}

// Text-mode colour numbers (blue 1, red 4) in curses' numbering (red 1, blue 4).
constexpr short cursesColours[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Key capabilities of the terminal description and their key codes.
struct CapabilityKey {
    const char* capability;
    unsigned key;
};
constexpr CapabilityKey capabilityKeys[] = {
    {"kcuu1", Key::up},   {"kcud1", Key::down},  {"kcub1", Key::left}, {"kcuf1", Key::right},
    {"khome", Key::home}, {"kend", Key::end},    {"kpp", Key::pgUp},   {"knp", Key::pgDn},
    {"kich1", Key::ins},  {"kdch1", Key::del},   {"kent", Key::enter},
    {"ka1", Key::home},   {"ka3", Key::pgUp},    {"kc1", Key::end},    {"kc3", Key::pgDn},
    {"kf1", Key::f1},     {"kf2", Key::f2},      {"kf3", Key::f3},     {"kf4", Key::f4},
    {"kf5", Key::f5},     {"kf6", Key::f6},      {"kf7", Key::f7},     {"kf8", Key::f8},
    {"kf9", Key::f9},     {"kf10", Key::f10},
};

bool localeIsUtf8() { return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0; }

}  // namespace

// ---- TerminalSession ----

class TerminalSession {
public:
    TerminalSession(int inputFd, int outputFd);
    ~TerminalSession() { end(); }
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    int inputFd() const { return inputFd_; }
    bool utf8() const { return utf8_; }

    void suspend() {
        def_prog_mode();
        endwin();
    }

private:
    void configure();
    void end();

    int inputFd_;
    bool utf8_ = false;
    FILE* input_ = nullptr;
    FILE* output_ = nullptr;
    SCREEN* screen_ = nullptr;
};

TerminalSession::TerminalSession(int inputFd, int outputFd) : inputFd_(inputFd) {
    if (sessionActive) throw MessageError("The terminal is already in use.");
    if (!isatty(inputFd) || !isatty(outputFd))
        throw MessageError("Vireka needs a terminal for its screen; its input or output is not one.");
    std::setlocale(LC_ALL, "");
    utf8_ = localeIsUtf8();

    RestoredSignalsHeld held;
    emergency.fd = outputFd;
    tcgetattr(outputFd, &emergency.modes);
    static bool exitHookRegistered = false;
    if (!exitHookRegistered) {
        // A program that calls exit while the full screen is up still gets
        // its terminal back.
        std::atexit([] { restoreTerminalNow(); });
        exitHookRegistered = true;
    }
    // Before curses starts, so that curses keeps its own handlers for these
    // signals out of the way.
    installSignalHandlers();
    sessionActive = true;

    try {
        int in = fcntl(inputFd, F_DUPFD_CLOEXEC, 0);
        int out = fcntl(outputFd, F_DUPFD_CLOEXEC, 0);
        if (in >= 0) input_ = fdopen(in, "r");
        if (out >= 0) output_ = fdopen(out, "w");
        if (!input_ || !output_) {
            SystemError failure;
            if (!input_ && in >= 0) close(in);
            if (!output_ && out >= 0) close(out);
            throw failure;
        }
        // The size comes from the terminal itself, even where LINES and
        // COLUMNS are set in the environment.
        use_tioctl(TRUE);
        screen_ = newterm(nullptr, output_, input_);
        if (!screen_) {
            const char* type = std::getenv("TERM");
            throw MessageError(type && *type ? "Vireka cannot use the terminal type \"" + std::string(type) + "\"."
                                             : std::string("Vireka needs the terminal type in TERM."));
        }
        set_term(screen_);
        configure();
        if (COLS < screenColumns || LINES < screenRows) throw MessageError(tooSmallText(COLS, LINES));
    } catch (...) {
        end();
        throw;
    }
}

void TerminalSession::configure() {
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    // Keys are decoded by KeyDecoder from the raw bytes.
    keypad(stdscr, FALSE);
    meta(stdscr, TRUE);
    // Ctrl+S must not freeze the output.
    termios modes{};
    if (tcgetattr(inputFd_, &modes) == 0) {
        modes.c_iflag &= ~static_cast<tcflag_t>(IXON);
        tcsetattr(inputFd_, TCSANOW, &modes);
        def_prog_mode();
    }
    if (has_colors()) start_color();
    prepareEmergencyBytes();
    emergency.armed = 1;
}

void TerminalSession::end() {
    RestoredSignalsHeld held;
    emergency.armed = 0;
    if (screen_) {
        endwin();
        delscreen(screen_);
        screen_ = nullptr;
    }
    tcsetattr(emergency.fd, TCSANOW, &emergency.modes);
    if (input_) std::fclose(input_);
    if (output_) std::fclose(output_);
    input_ = output_ = nullptr;
    removeSignalHandlers();
    sessionActive = false;
}

// ---- TerminalScreen ----

struct TerminalScreen::Palette {
    struct Glyph {
        wchar_t character;
        attr_t attributes;
    };

    Palette();
    static Glyph glyphFor(std::uint8_t byte);
    short pairFor(short foreground, short background);

    std::array<Glyph, 256> glyphs{};
    std::array<attr_t, 256> attributes{};
    std::array<short, 256> pairs{};
    // The pair made for each curses foreground (16) and background (8).
    std::array<short, 16 * 8> madePairs{};
    short nextPair = 1;
};

TerminalScreen::Palette::Palette() {
    for (unsigned byte = 0; byte < 256; ++byte) glyphs[byte] = glyphFor(static_cast<std::uint8_t>(byte));

    bool colours = has_colors();
    for (unsigned attribute = 0; attribute < 256; ++attribute) {
        unsigned foreground = attribute & 0x0F;
        unsigned background = (attribute >> 4) & 0x07;
        attr_t extra = (attribute & 0x80) ? A_BLINK : A_NORMAL;
        bool bright = foreground >= 8;
        if (!colours) {
            if (background != 0) extra |= A_REVERSE;
            if (bright) extra |= A_BOLD;
            attributes[attribute] = extra;
            continue;
        }
        short cursesForeground = cursesColours[foreground & 7];
        if (bright && COLORS >= 16)
            cursesForeground = static_cast<short>(cursesForeground + 8);
        else if (bright)
            extra |= A_BOLD;
        attributes[attribute] = extra;
        pairs[attribute] = pairFor(cursesForeground, cursesColours[background]);
    }
}

TerminalScreen::Palette::Glyph TerminalScreen::Palette::glyphFor(std::uint8_t byte) {
    char32_t character = byte == 0 ? U' ' : cp437ToUnicode(byte);
    if (isDisplayable(character)) return {static_cast<wchar_t>(character), A_NORMAL};
    for (const auto& [code, letter] : lineArt) {
        if (code != byte) continue;
        // acs_map holds the terminal's line-drawing character, or an ASCII
        // stand-in where the terminal has none.
        chtype art = NCURSES_ACS(letter);
        return {static_cast<wchar_t>(art & A_CHARTEXT), art & A_ATTRIBUTES};
    }
    return {static_cast<wchar_t>(asciiLookAlike(byte)), A_NORMAL};
}

// Colour pairs are made as the combinations come up. A terminal with only 64
// pairs cannot make all 64 combinations of 8 colours besides pair 0, which
// is its own default colours: white on black takes pair 0 there.
short TerminalScreen::Palette::pairFor(short foreground, short background) {
    if (foreground == COLOR_WHITE && background == COLOR_BLACK && COLOR_PAIRS <= 64) return 0;
    short& pair = madePairs[static_cast<std::size_t>(background * 16 + foreground)];
    if (pair == 0 && nextPair < COLOR_PAIRS) {
        init_pair(nextPair, foreground, background);
        pair = nextPair++;
    }
    return pair;
}

TerminalScreen::TerminalScreen(TerminalSession& session)
    : session_(session), palette_(std::make_unique<Palette>()) {}

TerminalScreen::~TerminalScreen() = default;

void TerminalScreen::write(std::string_view text) {
    CellScreen::write(text);
    cellsChanged();
}

void TerminalScreen::writeTeletype(std::string_view text) {
    CellScreen::writeTeletype(text);
    cellsChanged();
}

bool TerminalScreen::writeChars(int x1, int y1, int x2, int y2, const std::uint8_t* buffer) {
    bool written = CellScreen::writeChars(x1, y1, x2, y2, buffer);
    cellsChanged();
    return written;
}

bool TerminalScreen::writeCells(int x1, int y1, int x2, int y2, const std::uint8_t* buffer) {
    bool written = CellScreen::writeCells(x1, y1, x2, y2, buffer);
    cellsChanged();
    return written;
}

bool TerminalScreen::scrollUp(int x1, int y1, int x2, int y2, int count, std::uint8_t fill) {
    bool scrolled = CellScreen::scrollUp(x1, y1, x2, y2, count, fill);
    cellsChanged();
    return scrolled;
}

// Drawing that finishes quickly (a dialog opening) is sent in one piece by
// the next key read, never half drawn; drawing that goes on (a long
// operation's progress) is sent once it has gone on for refreshInterval.
void TerminalScreen::cellsChanged() {
    auto now = std::chrono::steady_clock::now();
    if (!changedSince_)
        changedSince_ = now;
    else if (now - *changedSince_ >= refreshInterval)
        refresh();
}

void TerminalScreen::refresh() {
    changedSince_.reset();
    if (!fits_) return;
    sendChangedCells();
    sendCursor();
    doupdate();
}

void TerminalScreen::sendChangedCells() {
    const std::size_t rowBytes = screenColumns * 2;
    for (int y = 0; y < screenRows; ++y) {
        std::size_t rowStart = static_cast<std::size_t>(index(0, y));
        if (shownValid_ && std::memcmp(&shown_[rowStart], &cells_[rowStart], rowBytes) == 0) continue;
        for (int x = 0; x < screenColumns; ++x) {
            std::size_t i = static_cast<std::size_t>(index(x, y));
            if (shownValid_ && shown_[i] == cells_[i] && shown_[i + 1] == cells_[i + 1]) continue;
            const auto& glyph = palette_->glyphs[cells_[i]];
            std::uint8_t attribute = cells_[i + 1];
            wchar_t text[2] = {glyph.character, L'\0'};
            cchar_t cell;
            setcchar(&cell, text, glyph.attributes | palette_->attributes[attribute], palette_->pairs[attribute],
                     nullptr);
            mvwadd_wch(stdscr, y, x, &cell);
        }
    }
    shown_ = cells_;
    shownValid_ = true;
}

void TerminalScreen::sendCursor() {
    int visibility = shape_ == cursorHidden ? 0 : shape_ == cursorBlock ? 2 : 1;
    if (visibility != shownVisibility_) {
        curs_set(visibility);
        shownVisibility_ = visibility;
    }
    wmove(stdscr, row_, column_);
    wnoutrefresh(stdscr);
}

void TerminalScreen::forgetShown() {
    shownValid_ = false;
    shownVisibility_ = -1;
    clearok(curscr, TRUE);
}

void TerminalScreen::terminalResized() {
    fits_ = COLS >= screenColumns && LINES >= screenRows;
    werase(stdscr);
    forgetShown();
    if (fits_)
        refresh();
    else
        showSizeMessage();
}

void TerminalScreen::showSizeMessage() {
    wattrset(stdscr, A_NORMAL);
    mvwaddstr(stdscr, 0, 0, tooSmallText(COLS, LINES).c_str());
    curs_set(0);
    wnoutrefresh(stdscr);
    doupdate();
}

void TerminalScreen::suspendFullScreen() {
    refresh();
    session_.suspend();
}

void TerminalScreen::resumeFullScreen() {
    forgetShown();
    // The first update after endwin puts curses' terminal modes back.
    refresh();
}

// ---- TerminalKeyboard ----

TerminalKeyboard::TerminalKeyboard(TerminalSession& session, TerminalScreen& screen)
    : session_(session), screen_(screen), decoder_(session.utf8()) {
    for (const auto& [capability, key] : capabilityKeys) {
        const char* sequence = tigetstr(capability);
        if (hasCapability(sequence)) decoder_.addSequence(sequence, key);
    }
}

unsigned TerminalKeyboard::readKey(bool noWait) {
    screen_.refresh();
    if (!decodeKey(noWait ? 0 : -1)) return 0;
    return *decoder_.takeKey();
}

unsigned TerminalKeyboard::peekKey() {
    screen_.refresh();
    if (!decodeKey(0)) return 0;
    return *decoder_.peekKey();
}

void TerminalKeyboard::flush() {
    for (int c; (c = nextByte(0)) != ERR;)
        if (c == KEY_RESIZE) screen_.terminalResized();
    decoder_.reset();
}

// Feeds bytes to the decoder until it has a key; false when none came within
// waitMs (-1: wait as long as it takes).
bool TerminalKeyboard::decodeKey(int waitMs) {
    while (!decoder_.hasKey()) {
        bool begun = decoder_.midSequence();
        int c = nextByte(begun ? escapeDelayMs : waitMs);
        if (c == KEY_RESIZE) {
            screen_.terminalResized();
        } else if (c != ERR) {
            decoder_.feed(static_cast<std::uint8_t>(c));
        } else if (begun) {
            decoder_.timeout();
        } else if (waitMs >= 0) {
            return false;
        } else {
            checkTerminalOpen();
        }
        // Keys typed while the size message shows are not for the program.
        if (!screen_.fitsTerminal())
            while (decoder_.takeKey()) {
            }
    }
    return true;
}

int TerminalKeyboard::nextByte(int waitMs) {
    wtimeout(stdscr, waitMs);
    return wgetch(stdscr);
}

// A read that fails while waiting without limit: a signal interrupted it,
// or the terminal is gone (then waiting on would never end).
void TerminalKeyboard::checkTerminalOpen() {
    pollfd input{session_.inputFd(), POLLIN, 0};
    if (poll(&input, 1, 0) > 0 && (input.revents & (POLLHUP | POLLERR | POLLNVAL)))
        throw MessageError("The terminal has been closed.");
}

// ---- TerminalConsole ----

TerminalConsole::TerminalConsole(int inputFd, int outputFd)
    : session_(std::make_unique<TerminalSession>(inputFd, outputFd)),
      screen_(std::make_unique<TerminalScreen>(*session_)),
      keyboard_(std::make_unique<TerminalKeyboard>(*session_, *screen_)) {
    install(*screen_, *keyboard_);
}

TerminalConsole::~TerminalConsole() = default;
