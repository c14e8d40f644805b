/*
 * Draws a form's items, then edits them one at a time, each input in the field after its label.
 * Enter, Up, PgUp, Down and PgDn pick the next item once the item's store accepts the value; any
 * other exit key ends the form.
 */
#include "wnbio/form.h"

#include <algorithm>

#include "wnbio/screen.h"

namespace {

constexpr unsigned formKeys[] = {Key::pgUp, Key::up, Key::pgDn, Key::down};

bool movesBack(unsigned key) { return key == Key::up || key == Key::pgUp; }
bool movesOn(unsigned key) { return key == Key::down || key == Key::pgDn; }

// The cursor position of an item entered from another one: inside the
// field and on a character of the text.
void enterAt(InputObject& input, int column) {
    // Example: maxLength 5, text "ab", column 4: the field allows 4, the text 1, so position 1;
    // empty text gives -1, raised to 0.
    if (input.maxLength > 0) column = std::min(column, input.maxLength - 1);
    column = std::min(column, static_cast<int>(input.text.size()) - 1);
    input.position = std::max(column, 0);
}

}  // namespace

// ---- FormItem ----

FormItem::FormItem(std::unique_ptr<InputObject> input)
    : x(theScreen->cursorX()), y(theScreen->cursorY()), input_(std::move(input)) {}

void FormItem::blankField() {
    // A negative foreground leaves the colours and the field area untouched.
    if (foreground < 0) return;
    theScreen->setForeground(foreground);
    theScreen->setBackground(background);
    theScreen->setCursor(fieldColumn(), y);
    // A field with maxLength 0 gets no blanks.
    theScreen->write(std::string(static_cast<std::size_t>(std::max(input_->maxLength, 0)), ' '));
}

void FormItem::draw() {
    ScreenStateGuard guard;
    theScreen->setCursor(x, y);
    theScreen->write(label);
    blankField();
    theScreen->setCursor(fieldColumn(), y);
    input_->load();
    theScreen->write(input_->text);
}

unsigned FormItem::edit() {
    ScreenStateGuard guard;
    blankField();
    // beginEdit takes the field position from the cursor, so the cursor must be set first.
    theScreen->setCursor(fieldColumn(), y);
    input_->run(*theKeyboard);
    return input_->lastKey;
}

// ---- FormExitKeys ----

FormExitKeys::FormExitKeys(Keyboard& keyboard) : keyboard_(keyboard) {
    // The destructor removes one entry per key again.
    for (unsigned key : formKeys) keyboard_.addExitKey(key);
}

FormExitKeys::~FormExitKeys() {
    for (unsigned key : formKeys) keyboard_.removeExitKey(key);
}

// ---- Form ----

Form::Form(int foreground, int background) : foreground(foreground), background(background) {}

FormItem& Form::addItem(std::unique_ptr<InputObject> input, std::string_view label, int x, int y) {
    auto item = std::make_unique<FormItem>(std::move(input));
    item->x = x;
    item->y = y;
    item->label = std::string(label) + ' ';
    item->foreground = foreground;
    item->background = background;
    items_.push_back(std::move(item));
    return *items_.back();
}

void Form::drawItems() {
    for (auto& item : items_) item->draw();
}

std::size_t Form::indexOf(const FormItem* item) const {
    auto it = std::find_if(items_.begin(), items_.end(), [item](const auto& i) { return i.get() == item; });
    // A null or unknown item gives index 0.
    return it == items_.end() ? 0 : static_cast<std::size_t>(it - items_.begin());
}

unsigned Form::run(const FormItem* start) {
    drawItems();
    if (items_.empty()) return Key::enter;
    // The movement keys are exit keys only until run returns.
    FormExitKeys exitKeys(*theKeyboard);
    current_ = indexOf(start);
    const std::size_t last = items_.size() - 1;
    for (;;) {
        FormItem& item = *items_[current_];
        unsigned key = item.edit();
        InputObject& input = item.input();
        if (key == Key::enter) {
            // A refused value re-edits the same item.
            if (input.store()) continue;
            if (current_ == last) return key;
            ++current_;
            // Enter starts the next item at column 0.
            enterAt(items_[current_]->input(), 0);
        } else if (movesBack(key) || movesOn(key)) {
            if (input.store()) continue;
            int column = input.position;
            // Both directions wrap: Up on item 0 of 3 goes to item 2.
            if (movesBack(key))
                current_ = current_ == 0 ? last : current_ - 1;
            else
                current_ = current_ == last ? 0 : current_ + 1;
            // Otherwise the item keeps the position of its own last edit.
            if (keepColumn) enterAt(items_[current_]->input(), column);
        } else {
            // Other exit keys leave without calling store.
            return key;
        }
    }
}
