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

std::string* tputsTarget = nullptr;

int appendTputsByte(int c) {
    tputsTarget->push_back(static_cast<char>(c));
    return c;
}

// The bytes that end attributes and colours, show the cursor, end keypad
// transmission and leave the alternate screen (or, without one, go to the
// bottom line), in the terminal's own terms.
std::string emergencyBytes() {
    std::string bytes;
    tputsTarget = &bytes;
    for (const char* name : {"sgr0", "op", "cnorm", "rmkx", "rmcup"})
        if (const char* capability = terminalCapability(name)) tputs(capability, 1, appendTputsByte);
    const char* move = terminalCapability("cup");
    if (!terminalCapability("rmcup") && move) {
        tputs(tiparm(move, LINES - 1, 0), 1, appendTputsByte);
        bytes += "\r\n";
    }
    tputsTarget = nullptr;
    return bytes;
}

bool localeIsUtf8() { return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0; }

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
        if (!screen_) {
            const char* type = std::getenv("TERM");
            throw MessageError(type && *type ? "Vireka cannot use the terminal type \"" + std::string(type) + "\"."
                                             : std::string("Vireka needs the terminal type in TERM."));
        }
        set_term(screen_);
        configure();
        if (COLS < screenColumns || LINES < screenRows) throw MessageError(terminalTooSmallText(COLS, LINES));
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
    emergencyRestore::arm(emergencyBytes());
}

void TerminalSession::end() {
    RestoredSignalsHeld held;
    emergencyRestore::disarm();
    if (screen_) {
        endwin();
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
    endwin();
}
