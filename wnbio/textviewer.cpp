/*
 * Shows a text file a page at a time over the saved screen, and puts the screen back on any way
 * out. view opens the file, then alternates drawPage, which reads lines from the stream's current
 * position onto the screen, with keyPrompt, which draws the key bar and waits for a key. Paging
 * forward records in pageStarts_ where each next page begins; paging back or to the top seeks to a
 * recorded start through goTo, so pages are read again from the file rather than kept.
 */
#include "wnbio/textviewer.h"

#include <algorithm>
#include <filesystem>

#include "wnbbase/dospath.h"
#include "wnbbase/errors.h"
#include "wnbio/keyboard.h"
#include "wnbio/screen.h"

namespace {

// No new line is started once the cursor has reached this row; a long line begun just above it may
// still run on below.
constexpr int pageRows = 23;

// Puts the screen back and closes the file on every way out of a view.
class ViewGuard {
public:
    // The screen is saved before anything is drawn, so the destructor puts back exactly what was
    // there, even when open throws.
    explicit ViewGuard(std::ifstream& file) : file_(file) { saveScreen(image_); }
    ~ViewGuard() {
        if (file_.is_open()) file_.close();
        restoreScreen(image_);
    }
    ViewGuard(const ViewGuard&) = delete;
    ViewGuard& operator=(const ViewGuard&) = delete;

private:
    std::ifstream& file_;
    ScreenImage image_;
};

}  // namespace

TextViewer::TextViewer() : keyBar_(foreground, background, hotColour) {}

void TextViewer::view(std::string_view fileName) {
    ViewGuard guard(file_);
    theScreen->setForeground(foreground);
    theScreen->setBackground(background);
    theScreen->clear(0, 0, screenColumns - 1, screenRows - 1);
    open(fileName);
    pageCount_ = 0;
    do {
        drawPage();
    } while (keyPrompt() == Action::showPage);
}

void TextViewer::open(std::string_view fileName) {
    std::string path = hostPath(fileName);
    std::error_code error;
    // A directory is left unopened, so it ends in the same error as an unreadable file.
    if (!std::filesystem::is_directory(path, error)) file_.open(path);
    if (!file_.is_open()) throw MessageError("Cannot read:\n " + std::string(fileName));
}

void TextViewer::drawPage() {
    theScreen->clear(0, 0, screenColumns - 1, screenRows - 1);
    while (!atEnd() && theScreen->cursorY() < pageRows) {
        if (!std::getline(file_, line_)) break;
        // Lines of a DOS text file end in CR LF.
        if (!line_.empty() && line_.back() == '\r') line_.pop_back();
        int row = theScreen->cursorY();
        theScreen->write(line_);
        // A line longer than the screen is wide continues on the next rows.
        int rows = std::max(1, static_cast<int>((line_.size() + screenColumns - 1) / screenColumns));
        theScreen->setCursor(0, std::min(row + rows, screenRows - 1));
    }
}

TextViewer::Action TextViewer::keyPrompt() {
    bool end = atEnd();
    if (end) theScreen->write("END: ");
    keyBar_.clearItems();
    keyBar_.addItem("CR", "continue");
    if (pageCount_ > 0) {
        keyBar_.addItem("T", "op");
        keyBar_.addItem("P", "ageUp");
    }
    keyBar_.addItem("Q", "uit");
    keyBar_.draw();

    for (;;) {
        unsigned key = waitKey();
        // Lower-case letters are folded to upper case, so that 'q', 'p' and 't' act like 'Q', 'P'
        // and 'T'.
        if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
        switch (key) {
            case Key::enter:
            case Key::down:
            case Key::pgDn:
                if (end) {
                    if (key == Key::enter) return Action::leave;
                    break;
                }
                // The vector only grows, so entries left from paging back are overwritten as those
                // pages come again.
                pageStarts_.resize(std::max(pageStarts_.size(), static_cast<std::size_t>(pageCount_) + 1));
                pageStarts_[static_cast<std::size_t>(pageCount_)] = file_.tellg();
                ++pageCount_;
                return Action::showPage;
            case Key::esc:
            case 'Q':
                return Action::leave;
            case 'P':
            case Key::up:
            case Key::pgUp:
                if (pageCount_ == 0) break;
                --pageCount_;
                // pageCount_ counts pages passed. After two pages forward, the third page is shown
                // with pageCount_ 2; going back makes pageCount_ 1 and seeks to pageStarts_[0],
                // the start of the second page.
                goTo(pageCount_ == 0 ? std::streampos(0) : pageStarts_[static_cast<std::size_t>(pageCount_) - 1]);
                return Action::showPage;
            case 'T':
            case Key::home:
                if (pageCount_ == 0) break;
                pageCount_ = 0;
                goTo(0);
                return Action::showPage;
            default:
                break;
        }
    }
}

void TextViewer::goTo(std::streampos start) {
    // Clears the end and fail flags left by the last getline, which would otherwise make the seek
    // fail.
    file_.clear();
    file_.seekg(start);
}
