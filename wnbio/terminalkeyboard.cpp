#include "wnbio/terminalkeyboard.h"

#define NCURSES_NOMACROS
#include <curses.h>

#include <poll.h>

#include "wnbbase/errors.h"
#include "wnbio/terminalscreen.h"
#include "wnbio/terminalsession.h"

namespace {

// A lone Esc is the Esc key when no further byte follows within this time.
constexpr int escapeDelayMs = 25;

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

}  // namespace

TerminalKeyboard::TerminalKeyboard(TerminalSession& session, TerminalScreen& screen)
    : session_(session), screen_(screen), decoder_(session.utf8()) {
    for (const auto& [capability, key] : capabilityKeys)
        if (const char* sequence = terminalCapability(capability)) decoder_.addSequence(sequence, key);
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
