// Single-line field editors: each edits a variable of its own type in place,
// at the cursor position where it starts, under the editing modes of the
// keyboard (insertMode, upperCase, autoExit, clearOnFirstKey).
#pragma once

#include <cstdint>
#include <string>

#include "wnbio/input.h"

// Edits a string in a field of maxLength columns (0: no width). The string
// gets the text without trailing blanks, whatever key ended the input.
class TextInput : public InputObject {
public:
    TextInput(std::string& target, int maxLength);

    void load() override;
    unsigned run(Keyboard& keyboard) override;

    std::string* target;
};

// Edits a whole number: digits, and "-" in the first column.
class IntegerInput : public InputObject {
public:
    IntegerInput(std::int32_t& target, int maxLength);

    void load() override;
    unsigned run(Keyboard& keyboard) override;

    std::int32_t* target;
};

// Edits a number with a fixed count of decimals (0: as many as it needs, at
// most six).
class RealInput : public InputObject {
public:
    RealInput(double& target, int maxLength, int decimals = 0);

    void load() override;
    unsigned run(Keyboard& keyboard) override;
    void insertChar(unsigned c, Keyboard& keyboard) override;
    void editKey(Keyboard& keyboard) override;

    double* target;
    std::int16_t decimals;

private:
    bool hasFixedPoint() const;
    // Whether one more character fits before the point (or in the field).
    bool integerPartHasRoom() const;
    void insertAtCursor(char c);
    void redraw();
};

// Edits a yes/no value shown as "Y" or "N".
class LogicalInput : public InputObject {
public:
    explicit LogicalInput(bool& target);

    void load() override;
    unsigned run(Keyboard& keyboard) override;

    bool* target;
};

// The text of a number as a RealInput shows it: with that many decimals, or
// (decimals 0) with six and the trailing zero characters removed.
std::string formatReal(double value, int decimals);
