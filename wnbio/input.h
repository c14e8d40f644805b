// Objects that read keys: the base of every field editor, and KeyInput,
// which reads one key, any key or one of a key set.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "wnbio/keyboard.h"

class InputObject {
public:
    // Called by store with the input; true keeps the user in the field.
    using Validator = std::function<bool(InputObject&)>;

    virtual ~InputObject() = default;

    virtual void load() {}
    // Runs the input with the given keyboard; returns the last key read.
    virtual unsigned run(Keyboard& keyboard) = 0;
    // True when the value is refused and the user must stay in the field.
    virtual bool store();
    virtual bool isDone(Keyboard& keyboard);
    virtual void insertChar(unsigned c, Keyboard& keyboard);
    virtual void editKey(Keyboard& keyboard);

    Validator validator;
    unsigned lastKey = 0;
    int x = 1;
    int y = 1;
    int position = 0;
    int maxLength = 0;
    std::string text;
};

// Reads one key: without a key set any key, with one the first key in the set
// (keys outside it are ignored without a sign).
class KeyInput : public InputObject {
public:
    KeyInput() = default;
    explicit KeyInput(std::string_view keys) : keys_(KeySet(keys)) {}

    unsigned run(Keyboard& keyboard) override;
    bool store() override { return false; }
    const KeySet* keySet() const { return keys_ ? &*keys_ : nullptr; }

private:
    std::optional<KeySet> keys_;
};
