/*
 * LineScreen keeps the hidden cells up to date and sends only teletype text and line ends to a
 * stream, and LineKeyboard answers without waiting. writeTeletype splits text into runs of
 * printable characters, which go to send, and control characters. A line feed goes through
 * lineFeed and endLine. send and endLine share lineOpen_ and line_, so the watcher gets one
 * lineBegun and one lineEnded for each line. send writes pure ASCII unchanged and converts any
 * other text from code page 437 to UTF-8.
 */
#include "wnbio/lineconsole.h"

#include <algorithm>

#include "wnbbase/cp437.h"
#include "wnbbase/errors.h"
#include "wnbbase/systemcalls.h"

namespace {

// Only the standard streams can reach a terminal.
bool goesToTerminal(const std::ostream& out) {
    if (&out == &std::cout) return sys::isatty(sys::standardOutput);
    if (&out == &std::cerr || &out == &std::clog) return sys::isatty(sys::standardError);
    return false;
}

}  // namespace

// Whether to flush after each line is decided once, when the screen is built.
LineScreen::LineScreen(std::ostream& out) : out_(out), flushEachLine_(goesToTerminal(out)) {}

LineScreen::~LineScreen() {
    if (lineOpen_) endLine();
    out_.flush();
}

void LineScreen::endLine() {
    out_ << '\n';
    if (watcher_) {
        // A line feed with nothing written still counts as a line, so the watcher gets lineBegun
        // before lineEnded even for an empty line.
        if (!lineOpen_) watcher_->lineBegun();
        watcher_->lineEnded(line_);
    }
    line_.clear();
    lineOpen_ = false;
}

void LineScreen::lineFeed(int n) {
    // The hidden cells move down as well, so the screen can still be read back.
    CellScreen::lineFeed(n);
    for (int i = 0; i < n; ++i) endLine();
    // Someone watching sees each line as it is done; a job's output going
    // to a file or a pipe is sent in large pieces.
    if (flushEachLine_) out_.flush();
}

void LineScreen::writeTeletype(std::string_view text) {
    while (!text.empty()) {
        // A run of printable characters goes out in one piece.
        const auto runEnd = std::find_if(text.begin(), text.end(), isTeletypeControl);
        const auto run = static_cast<std::size_t>(runEnd - text.begin());
        if (run > 0) {
            const std::string_view printable = text.substr(0, run);
            send(printable);
            CellScreen::writeTeletype(printable);
            lineOpen_ = true;
            text.remove_prefix(run);
            continue;
        }
        const char c = text.front();
        text.remove_prefix(1);
        // Only the line feed reaches the stream. Carriage return, backspace and bell only change
        // the hidden cells' cursor.
        if (c == '\n') lineFeed(1);
        else CellScreen::writeTeletype(std::string_view(&c, 1));
    }
}

void LineScreen::send(std::string_view text) {
    if (watcher_) {
        // Called before writeTeletype sets lineOpen_, so only the first run of a line reports
        // lineBegun.
        if (!lineOpen_) watcher_->lineBegun();
        line_.append(text);
    }
    // A run with no byte above 127 is the same in code page 437 and UTF-8, so it is written
    // unchanged.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        out_.write(text.data(), static_cast<std::streamsize>(text.size()));
    else
        out_ << cp437TextToUtf8(text);
}

std::optional<unsigned> LineKeyboard::autoAnswer(const KeySet* accepted) {
    if (!accepted) return Key::esc;
    // Answers are tried in this order, so a question taking both N and Esc gets N.
    for (unsigned answer : {unsigned{'N'}, unsigned{'n'}, Key::esc})
        if (accepted->accepts(answer)) return answer;
    throw MessageError("A batch run cannot answer this question.");
}

// No key is ever waited for, whatever noWait says.
unsigned LineKeyboard::readKey(bool) { return Key::esc; }
