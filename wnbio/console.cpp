#include "wnbio/console.h"

#include "wnbio/lineconsole.h"

namespace {

// Until a console is installed the screen and keyboard are line mode, so
// that output before (or without) the full screen goes to standard output
// and nothing ever reaches through a null screen or keyboard.
LineScreen defaultScreen;
LineKeyboard defaultKeyboard;

}  // namespace

Screen* theScreen = &defaultScreen;
Keyboard* theKeyboard = &defaultKeyboard;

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
