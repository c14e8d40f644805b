// Shows a text file on the whole screen, a page of up to 23 rows at a time,
// with a key bar for the next, first and previous page and for leaving.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "wnbio/keybar.h"

class TextViewer {
public:
    TextViewer();

    // Shows the file (a DOS-style name) until the user leaves it; the screen
    // is then exactly as before. Raises MessageError "Cannot read:\n " and
    // the name when the file cannot be opened.
    void view(std::string_view fileName);

    std::uint8_t foreground = 15;
    std::uint8_t hotColour = 14;
    std::uint8_t background = 0;

private:
    enum class Action { showPage, leave };

    void open(std::string_view fileName);
    void drawPage();
    // Shows the key bar and waits for a key that acts; positions the file
    // at the page to show next.
    Action keyPrompt();
    void goTo(std::streampos start);
    // Reading has stopped: the end of the file, or a read error.
    bool atEnd() const { return !file_.good(); }

    std::ifstream file_;
    std::string line_;
    KeyBar keyBar_;
    int pageCount_ = 0;
    // Entry k is where page k + 1 begins; grows as the user pages on.
    std::vector<std::streampos> pageStarts_;
};
