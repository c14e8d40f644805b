// Terminal backend: key input. The terminal's bytes are read through curses
// (in terminalkeyboard.cpp; this header keeps curses' types out) and turned
// into key codes by a KeyDecoder.
#pragma once

#include "wnbio/keyboard.h"
#include "wnbio/keydecoder.h"

class TerminalSession;
class TerminalScreen;

// Keys from the terminal's bytes through a KeyDecoder that knows the
// terminal description's keys and those of the common terminals.
class TerminalKeyboard : public Keyboard {
public:
    TerminalKeyboard(TerminalSession& session, TerminalScreen& screen);

    unsigned readKey(bool noWait = false) override;
    unsigned peekKey() override;
    void flush() override;

private:
    bool decodeKey(int waitMs);
    int nextByte(int waitMs);
    void checkTerminalOpen();

    TerminalSession& session_;
    TerminalScreen& screen_;
    KeyDecoder decoder_;
};
