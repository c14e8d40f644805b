#include "wnbio/terminalkeyboard.h"

#define NCURSES_NOMACROS
#include <curses.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "wnbbase/errors.h"
#include "wnbio/terminalscreen.h"
#include "wnbio/terminalsession.h"

namespace {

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

KeyDecoder::Time now() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// The escape delay follows the curses convention: ESCDELAY in the
// environment, in milliseconds.
TerminalKeyboard::TerminalKeyboard(TerminalSession& session, TerminalScreen& screen)
    : session_(session), screen_(screen), decoder_(session.utf8(), escapeDelayFrom(std::getenv("ESCDELAY"))) {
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

// Feeds bytes to the decoder, each with the time it came, until it has a
// key; false when none came within waitMs (-1: wait as long as it takes).
// While a sequence is begun the wait ends at the decoder's deadline.
bool TerminalKeyboard::decodeKey(int waitMs) {
    while (!decoder_.hasKey()) {
        const auto deadline = decoder_.deadline();
        const int wait = deadline ? static_cast<int>(std::max<KeyDecoder::Time>(*deadline - now(), 0)) : waitMs;
        int c = nextByte(wait);
        if (c == KEY_RESIZE) {
            screen_.terminalResized();
        } else if (c != ERR) {
            decoder_.feed(static_cast<std::uint8_t>(c), now());
        } else if (deadline) {
            // The wait may also have ended early (a signal): then the
            // sequence waits on.
            decoder_.expire(now());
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
