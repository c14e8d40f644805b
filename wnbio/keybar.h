// A line of key hints: each a key name between angle brackets followed by
// its description, drawn at the cursor.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct KeyBarItem {
    std::string keyName;       // "CR", "ESC", ...
    std::string description;   // with its own leading blank: " Abort"
};

class KeyBar {
public:
    KeyBar(int foreground = 15, int background = 0, int hotColour = 14)
        : foreground(foreground), background(background), hotColour(hotColour) {}

    void addItem(std::string_view keyName, std::string_view description);
    // Removes the first item with that key name.
    void removeItem(std::string_view keyName);
    void clearItems() { items_.clear(); }
    bool empty() const { return items_.empty(); }
    // Draws the items at the cursor; nothing without items.
    void draw() const;

    int foreground;
    int background;
    int hotColour;

private:
    std::vector<KeyBarItem> items_;
};
