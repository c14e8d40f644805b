// Forms: field editors placed after labels, run one after the other.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "wnbio/input.h"

// One editor after its label. The field begins right after the label; its
// area is drawn in the item's colours (a foreground below 0 keeps the
// screen's colours).
class FormItem {
public:
    // The label's position is taken from the cursor.
    explicit FormItem(std::unique_ptr<InputObject> input);

    // Label, blank field area and the input's current value.
    void draw();
    // Runs the input in its field; returns the key that ended it.
    unsigned edit();

    InputObject& input() { return *input_; }
    int fieldColumn() const { return x + static_cast<int>(label.size()); }

    int x;
    int y;
    std::string label;
    int foreground = 4;
    int background = 7;

private:
    // Sets the item's colours and blanks the field area (not when the item
    // keeps the screen's colours).
    void blankField();

    std::unique_ptr<InputObject> input_;
};

// Up, Down, PgUp and PgDn as exit keys of the keyboard for the lifetime of
// the object: they move between the fields of a form.
class FormExitKeys {
public:
    explicit FormExitKeys(Keyboard& keyboard);
    ~FormExitKeys();
    FormExitKeys(const FormExitKeys&) = delete;
    FormExitKeys& operator=(const FormExitKeys&) = delete;

private:
    Keyboard& keyboard_;
};

class Form {
public:
    Form(int foreground = 4, int background = 7);
    virtual ~Form() = default;
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    // The item's label is label followed by one blank; its colours are the
    // form's.
    FormItem& addItem(std::unique_ptr<InputObject> input, std::string_view label, int x, int y);
    void drawItems();
    // Edits the items from start (none: the first) until Enter on the last
    // item or another exit key; returns that key. Enter, Up, Down, PgUp and
    // PgDn leave an item only when its store accepts the value; Up and Down
    // wrap around.
    unsigned run(const FormItem* start = nullptr);

    const std::vector<std::unique_ptr<FormItem>>& items() const { return items_; }

    // Up and Down keep the cursor column from item to item.
    std::uint8_t keepColumn = 0;
    int foreground;
    int background;

private:
    std::size_t indexOf(const FormItem* item) const;

    std::vector<std::unique_ptr<FormItem>> items_;
    std::size_t current_ = 0;
};
