#include "wnbio/console.h"

Screen* theScreen = nullptr;
Keyboard* theKeyboard = nullptr;

void Console::install(Screen& screen, Keyboard& keyboard) {
    previousScreen_ = theScreen;
    previousKeyboard_ = theKeyboard;
    theScreen = &screen;
    theKeyboard = &keyboard;
    installed_ = true;
}

Console::~Console() {
    if (!installed_) return;
    theScreen = previousScreen_;
    theKeyboard = previousKeyboard_;
}
