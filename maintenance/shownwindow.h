// A message window shown for a scope: opened and cleared when made, closed
// on every way out, so that a failure passing through still puts back the
// screen beneath. A window with a log file writes the rest of its log
// before it closes, so that a failure to write it is told inside the box
// (and, in a batch run, on standard output), not over the screen beneath.
#pragma once

#include <string_view>

#include "wnbio/window.h"

class ShownWindow : public MessageWindow {
public:
    // The default box, titled when a title is given.
    ShownWindow(int foreground, int background, std::string_view title = {}) {
        show(foreground, background, title);
    }
    // The box around the text rectangle x1, y1 to x2, y2.
    ShownWindow(int x1, int y1, int x2, int y2, int foreground, int background, std::string_view title = {})
        : MessageWindow(x1, y1, x2, y2) {
        show(foreground, background, title);
    }
    ~ShownWindow() override {
        finishLog();
        close();
    }
    ShownWindow(const ShownWindow&) = delete;
    ShownWindow& operator=(const ShownWindow&) = delete;

    // " " and "Press any key..." on a new line, so that what the window
    // shows can be read before it closes.
    void waitForReader() {
        newLine() << " ";
        pressAnyKey();
    }

private:
    void show(int foreground, int background, std::string_view title) {
        setColors(foreground, background);
        if (!title.empty()) setTitle(title);
        open();
        clear();
    }
};
