// A console backend: a screen and a keyboard installed as theScreen and
// theKeyboard for the console's lifetime; the ones before come back after.
#pragma once

#include "wnbio/keyboard.h"
#include "wnbio/screen.h"

class Console {
public:
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;
    virtual ~Console();

protected:
    Console() = default;
    // Called by the derived constructor once its screen and keyboard exist.
    void install(Screen& screen, Keyboard& keyboard);

private:
    Screen* previousScreen_ = nullptr;
    Keyboard* previousKeyboard_ = nullptr;
    bool installed_ = false;
};
