#include "wnbio/input.h"

#include "wnbio/screen.h"

bool InputObject::store() { return validator ? validator(*this) : false; }

bool InputObject::isDone(Keyboard& keyboard) {
    return lastKey == Key::enter || keyboard.isExitKey(lastKey);
}

void InputObject::insertChar(unsigned, Keyboard&) {}

void InputObject::editKey(Keyboard&) {}

unsigned KeyInput::run(Keyboard& keyboard) {
    if (auto answer = keyboard.autoAnswer(keySet())) return lastKey = *answer;
    theScreen->refresh();
    do {
        lastKey = keyboard.readKey(false);
    } while (keys_ && !keys_->accepts(lastKey));
    return lastKey;
}

unsigned waitKey() {
    KeyInput anyKey;
    return anyKey.run(*theKeyboard);
}
