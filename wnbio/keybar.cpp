/*
 * Draws the key bar's items in insertion order in the bar's colours, each key name in hotColour,
 * and lets items be added and removed by key name.
 */
#include "wnbio/keybar.h"

#include <algorithm>

#include "wnbio/screen.h"

void KeyBar::addItem(std::string_view keyName, std::string_view description) {
    items_.push_back({std::string(keyName), std::string(description)});
}

void KeyBar::removeItem(std::string_view keyName) {
    auto it = std::find_if(items_.begin(), items_.end(),
                           [keyName](const KeyBarItem& item) { return item.keyName == keyName; });
    if (it != items_.end()) items_.erase(it);
}

void KeyBar::draw() const {
    // Returns before setting any colours.
    if (items_.empty()) return;
    ScreenStateGuard guard;
    theScreen->setForeground(foreground);
    theScreen->setBackground(background);
    bool first = true;
    for (const auto& item : items_) {
        // Items after the first are preceded by one blank.
        theScreen->write(first ? "<" : " <");
        theScreen->writeColored(item.keyName, hotColour, background);
        theScreen->write(">");
        theScreen->write(item.description);
        first = false;
    }
}
