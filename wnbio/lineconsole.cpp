#include "wnbio/lineconsole.h"

#include "wnbbase/cp437.h"
#include "wnbbase/errors.h"

LineScreen::~LineScreen() {
    if (lineOpen_) out_ << '\n' << std::flush;
}

void LineScreen::lineFeed(int n) {
    CellScreen::lineFeed(n);
    for (int i = 0; i < n; ++i) out_ << '\n';
    lineOpen_ = false;
    // A job's log interleaves with the output of the programs it runs.
    out_.flush();
}

void LineScreen::writeTeletype(std::string_view text) {
    std::string visible;
    for (char c : text) {
        switch (c) {
            case '\n':
                // Sends the text so far, then the line end.
                out_ << cp437TextToUtf8(visible);
                visible.clear();
                lineFeed(1);
                break;
            case '\r':
            case '\b':
            case '\a':
                CellScreen::writeTeletype(std::string_view(&c, 1));
                break;
            default:
                visible += c;
                CellScreen::writeTeletype(std::string_view(&c, 1));
                lineOpen_ = true;
        }
    }
    out_ << cp437TextToUtf8(visible);
}

std::optional<unsigned> LineKeyboard::autoAnswer(const KeySet* accepted) {
    if (!accepted) return Key::esc;
    for (unsigned answer : {unsigned{'N'}, unsigned{'n'}, Key::esc})
        if (accepted->accepts(answer)) return answer;
    throw MessageError("A batch run cannot answer this question.");
}

unsigned LineKeyboard::readKey(bool) { return Key::esc; }
