#include "wnbio/terminalsession.h"

#include <fcntl.h>
#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

#include "wnbbase/errors.h"
#include "wnbio/screen.h"
#include "wnbio/terminalsignals.h"

// Last: curses' function-like macros (clear, refresh, ...) would clash with
// the Screen operations of the same names, and term.h's capability macros
// (lines, columns, ...) with any header that uses those words as names.
#define NCURSES_NOMACROS
#include <curses.h>
#include <term.h>

namespace {

// DECSCUSR style numbers: blinking like the text-mode cursor.
constexpr int ownCursorStyle = 0;
constexpr int blockCursorStyle = 1;
constexpr int underlineCursorStyle = 3;

std::string* tputsTarget = nullptr;

int appendTputsByte(int c) {
    tputsTarget->push_back(static_cast<char>(c));
    return c;
}

// A capability with its padding worked out, as bytes.
void appendCapability(std::string& bytes, const char* capability) {
    tputsTarget = &bytes;
    tputs(capability, 1, appendTputsByte);
    tputsTarget = nullptr;
}

// Writes bytes of our own to the terminal after curses has sent all of its.
void sendAfterCurses(FILE* output, const std::string& bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), output);
    std::fflush(output);
}

bool localeIsUtf8() { return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0; }

// Terminals that take the DECSCUSR cursor styles although their description
// does not say so: xterm and its kin (older descriptions), rxvt-unicode, and
// tmux, also under a screen type.
bool takesCursorStyles() {
    const char* type = std::getenv("TERM");
    const std::string_view name = type ? type : "";
    return name.starts_with("xterm") || name.starts_with("rxvt-unicode") || name.starts_with("tmux") ||
           (name.starts_with("screen") && std::getenv("TMUX") != nullptr);
}

std::string unusableTypeText() {
    const char* type = std::getenv("TERM");
    return type && *type ? "Vireka cannot use the terminal type \"" + std::string(type) + "\"."
                         : std::string("Vireka needs the terminal type in TERM.");
}

}  // namespace

const char* terminalCapability(const char* name) {
    const char* text = tigetstr(name);
    return text != nullptr && text != reinterpret_cast<char*>(-1) ? text : nullptr;
}

std::string terminalTooSmallText(int width, int height) {
    return "Vireka needs a terminal of at least " + std::to_string(screenColumns) + " columns and " +
           std::to_string(screenRows) + " rows (this one has " + std::to_string(width) + "x" +
           std::to_string(height) + ").";
}

TerminalSession::TerminalSession(int inputFd, int outputFd) : inputFd_(inputFd) {
    if (emergencyRestore::inUse()) throw MessageError("The terminal is already in use.");
    if (!isatty(inputFd) || !isatty(outputFd))
        throw MessageError("Vireka needs a terminal for its screen; its input or output is not one.");
    std::setlocale(LC_ALL, "");
    utf8_ = localeIsUtf8();

    RestoredSignalsHeld held;
    // Before curses starts, so that curses keeps its own handlers for these
    // signals out of the way.
    emergencyRestore::install(outputFd);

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
        if (!screen_) throw MessageError(unusableTypeText());
        set_term(screen_);
        // A terminal that cannot place the cursor (dumb, a printing
        // terminal) could show no more than a line of the screen.
        if (!terminalCapability("cup")) throw MessageError(unusableTypeText());
        configure();
        if (COLS < screenColumns || LINES < screenRows) throw MessageError(terminalTooSmallText(COLS, LINES));
    } catch (...) {
        end(false);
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
    canHideCursor_ = terminalCapability("civis") != nullptr;
    hasAlternateScreen_ = terminalCapability("rmcup") != nullptr;
    armEmergencyRestore();
}

// The bytes that end attributes and colours, show the cursor in the
// operator's own style, end keypad transmission and leave the alternate
// screen (or, without one, clear the screen), in the terminal's own terms.
void TerminalSession::armEmergencyRestore() {
    std::string bytes;
    for (const char* name : {"sgr0", "op", "cnorm", "rmkx", "rmcup"})
        if (const char* capability = terminalCapability(name)) appendCapability(bytes, capability);
    if (cursorStyled_) bytes += cursorStyle(ownCursorStyle);
    if (!hasAlternateScreen_)
        if (const char* clear = terminalCapability("clear")) appendCapability(bytes, clear);
    emergencyRestore::arm(bytes);
}

void TerminalSession::end(bool clearScreen) {
    RestoredSignalsHeld held;
    emergencyRestore::disarm();
    if (screen_) {
        restoreCursorStyle();
        endwin();
        // endwin leaves the cursor on the bottom line; without an alternate
        // screen the desktop and the last box would stay above it.
        const char* clear = terminalCapability("clear");
        if (clearScreen && !hasAlternateScreen_ && clear) {
            std::string bytes;
            appendCapability(bytes, clear);
            sendAfterCurses(output_, bytes);
        }
        delscreen(screen_);
        screen_ = nullptr;
    }
    emergencyRestore::restoreModes();
    if (input_) std::fclose(input_);
    if (output_) std::fclose(output_);
    input_ = output_ = nullptr;
    emergencyRestore::uninstall();
}

void TerminalSession::suspend() {
    def_prog_mode();
    restoreCursorStyle();
    endwin();
}

std::string TerminalSession::cursorStyle(int style) const {
    if (const char* set = terminalCapability("Ss")) {
        std::string bytes;
        appendCapability(bytes, tiparm(set, style));
        return bytes;
    }
    if (takesCursorStyles()) return "\x1b[" + std::to_string(style) + " q";
    return {};
}

void TerminalSession::setCursorLook(CursorLook look) {
    if (look == CursorLook::hidden) {
        curs_set(0);
        return;
    }
    const std::string style = cursorStyle(look == CursorLook::block ? blockCursorStyle : underlineCursorStyle);
    if (style.empty()) {
        // Where the terminal has no styles, its visibility modes are the
        // nearest thing (on many terminals they only change the blinking).
        curs_set(look == CursorLook::block ? 2 : 1);
        return;
    }
    curs_set(1);
    pendingCursorStyle_ = style;
    if (!cursorStyled_) {
        RestoredSignalsHeld held;
        cursorStyled_ = true;
        armEmergencyRestore();
    }
}

// The operator's own cursor style, the terminal's default, comes back
// (rather than the terminal description's Se, which names one fixed style).
void TerminalSession::restoreCursorStyle() {
    pendingCursorStyle_.clear();
    if (!cursorStyled_) return;
    sendAfterCurses(output_, cursorStyle(ownCursorStyle));
    cursorStyled_ = false;
}

// curses has no way to send bytes of our own in its stream (putp writes to
// standard output), so they follow what an update sent.
void TerminalSession::sendCursorStyle() {
    if (pendingCursorStyle_.empty()) return;
    sendAfterCurses(output_, pendingCursorStyle_);
    pendingCursorStyle_.clear();
}
