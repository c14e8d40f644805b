#include "wnbio/window.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "wnbbase/errors.h"
#include "wnbbase/fileops.h"
#include "wnbbase/systemcalls.h"

namespace {

// Double-line frame characters of code page 437.
constexpr std::uint8_t cornerTopLeft = 0xC9;
constexpr std::uint8_t cornerTopRight = 0xBB;
constexpr std::uint8_t cornerBottomLeft = 0xC8;
constexpr std::uint8_t cornerBottomRight = 0xBC;
constexpr std::uint8_t lineHorizontal = 0xCD;
constexpr std::uint8_t lineVertical = 0xBA;
// The frame line opens around a title with these.
constexpr char titleOpen = '\xB5';
constexpr char titleClose = '\xC6';
// The title starts after the corner and one frame character.
constexpr int titleColumn = 1;

constexpr char spinnerPhases[] = {'\\', '|', '/', '-'};

void appendCell(std::vector<std::uint8_t>& image, std::uint8_t character, std::uint8_t attribute) {
    image.push_back(character);
    image.push_back(attribute);
}

// Pieces alternate between white text and a yellow hot letter.
template <typename Pieces>
void writeAlternating(OutputWindow& window, const Pieces& pieces) {
    bool hot = false;
    for (std::string_view piece : pieces) {
        window.setForeground(hot ? yellow : white);
        window.write(piece);
        hot = !hot;
    }
    window.setForeground(white);
}

}  // namespace

bool isLetterOrDigitKey(unsigned key) {
    const unsigned c = key & 0xFF;
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// ---- SavedCells ----

SavedCells::SavedCells(int x1, int y1, int x2, int y2) : x1_(x1), y1_(y1), x2_(x2), y2_(y2) {
    if (!isValidRect(x1, y1, x2, y2)) return;
    cells_.resize(static_cast<std::size_t>((x2 - x1 + 1) * (y2 - y1 + 1) * 2));
    theScreen->readCells(x1, y1, x2, y2, cells_.data());
}

void SavedCells::restore() const {
    if (cells_.empty()) return;
    theScreen->writeCells(x1_, y1_, x2_, y2_, cells_.data());
}

// ---- Window ----

Window::Window() : Window(19, 6, 60, 12) {}

Window::Window(int x1, int y1, int x2, int y2) { setRegion(x1, y1, x2, y2); }

void Window::setRegion(int x1, int y1, int x2, int y2) {
    x1_ = x1;
    y1_ = y1;
    x2_ = x2;
    y2_ = y2;
    width_ = x2 - x1 + 1;
    height_ = y2 - y1 + 1;
    // The shadow shrinks at the right edge of the screen and is left out
    // when the box reaches the last rows (or lies past the right edge).
    shadowWidth_ = std::clamp(screenColumns - 1 - x2, 0, 2);
    shadowHeight_ = y2 < 23 ? 1 : 0;
    decorateTitle();
}

void Window::setColors(int foreground, int background) {
    foreground_ = static_cast<std::uint8_t>(foreground);
    background_ = static_cast<std::uint8_t>(background);
    frameAttribute_ = makeAttr(foreground, background);
}

void Window::setTitle(std::string_view text) {
    titleText_ = text;
    decorateTitle();
}

// The decorated title may run from after the corner and one frame character
// up to the top-right corner: a text too long for the frame is cut, and a
// frame too narrow for the decoration shows no title. Done again whenever
// the frame changes, so that a title set on a wider frame fits the new one.
void Window::decorateTitle() {
    title_.clear();
    spinnerColumn_ = -1;
    // Between the corners: the frame characters before the title, then the
    // title with its two blanks and two frame-opening characters.
    const int room = width_ - 2 - titleColumn - 4;
    if (!titleText_ || room < 0) return;
    title_ += titleOpen;
    title_ += ' ';
    title_ += std::string_view(*titleText_).substr(0, static_cast<std::size_t>(room));
    title_ += ' ';
    title_ += titleClose;
    // On the blank before the closing character.
    spinnerColumn_ = x1_ + 1 + titleColumn + static_cast<int>(title_.size()) - 2;
}

void Window::composeShadowedStrip(std::vector<std::uint8_t>& image, const std::uint8_t* strip) const {
    for (int i = 0; i < shadowWidth_; ++i) appendCell(image, strip[i * 2], shadowAttribute_);
}

bool Window::isDrawable() const {
    // A frame needs two rows and two columns, all of them on the screen.
    return !theScreen->isLineMode() && width_ >= 2 && height_ >= 2 && isValidRect(x1_, y1_, x2_, y2_);
}

void Window::draw() {
    if (!isDrawable()) return;
    const int outerRight = x2_ + shadowWidth_;
    // Cells under the shadow keep their characters and take the shadow's colour.
    std::vector<std::uint8_t> rightStrip(static_cast<std::size_t>(shadowWidth_ * height_ * 2));
    std::vector<std::uint8_t> bottomStrip(static_cast<std::size_t>((outerRight - x1_ + 1) * 2));
    if (shadowWidth_ > 0) theScreen->readCells(x2_ + 1, y1_, outerRight, y2_, rightStrip.data());
    if (shadowHeight_ == 1) theScreen->readCells(x1_, y2_ + 1, outerRight, y2_ + 1, bottomStrip.data());

    std::vector<std::uint8_t> image;
    image.reserve(static_cast<std::size_t>((width_ + shadowWidth_) * (height_ + shadowHeight_) * 2));
    const std::uint8_t* stripRow = rightStrip.data();
    const std::size_t stripRowBytes = static_cast<std::size_t>(shadowWidth_ * 2);

    // Top line with the title; the shadow begins one row below it.
    appendCell(image, cornerTopLeft, frameAttribute_);
    for (int j = 0; j <= width_ - 3; ++j) {
        if (j == titleColumn && !title_.empty()) {
            for (char c : title_) appendCell(image, static_cast<std::uint8_t>(c), frameAttribute_);
            j += static_cast<int>(title_.size()) - 1;
        } else {
            appendCell(image, lineHorizontal, frameAttribute_);
        }
    }
    appendCell(image, cornerTopRight, frameAttribute_);
    image.insert(image.end(), stripRow, stripRow + stripRowBytes);
    stripRow += stripRowBytes;

    for (int row = 1; row < height_ - 1; ++row, stripRow += stripRowBytes) {
        appendCell(image, lineVertical, frameAttribute_);
        for (int j = 0; j < width_ - 2; ++j) appendCell(image, ' ', frameAttribute_);
        appendCell(image, lineVertical, frameAttribute_);
        composeShadowedStrip(image, stripRow);
    }

    appendCell(image, cornerBottomLeft, frameAttribute_);
    for (int j = 0; j < width_ - 2; ++j) appendCell(image, lineHorizontal, frameAttribute_);
    appendCell(image, cornerBottomRight, frameAttribute_);
    composeShadowedStrip(image, stripRow);

    // The bottom shadow begins one column to the right of the frame.
    if (shadowHeight_ == 1) {
        image.insert(image.end(), bottomStrip.begin(), bottomStrip.begin() + 2);
        for (std::size_t i = 2; i < bottomStrip.size(); i += 2)
            appendCell(image, bottomStrip[i], shadowAttribute_);
    }
    theScreen->writeCells(x1_, y1_, outerRight, y2_ + shadowHeight_, image.data());
}

void Window::spin() {
    if (title_.empty() || !isDrawable()) return;
    spinCount_ = (spinCount_ + 1) % 4;
    const std::uint8_t cell[2] = {static_cast<std::uint8_t>(spinnerPhases[spinCount_]), frameAttribute_};
    theScreen->writeCells(spinnerColumn_, y1_, spinnerColumn_, y1_, cell);
}

SavedCells Window::saveCellsUnder() const {
    return SavedCells(x1_, y1_, x2_ + shadowWidth_, y2_ + shadowHeight_);
}

// ---- OutputWindow ----

OutputWindow::OutputWindow(int x1, int y1, int x2, int y2) : x1_(x1), y1_(y1), x2_(x2), y2_(y2) {}

OutputWindow::~OutputWindow() { finishLog(); }

void OutputWindow::finishLog() noexcept {
    // Nothing collected and the file closed: finished already, or never used.
    if (logName_.empty() || (logText_.empty() && !log_.isOpen())) return;
    try {
        flushLog();
        closeLog();
    } catch (const MessageError& error) {
        // This was the last attempt: the text that could not be written is
        // told of once and dropped.
        logText_.clear();
        try {
            reportLogFailure(error.text());
        } catch (...) {
            // Nothing more can be told here: this runs from destructors too.
        }
    }
}

void OutputWindow::setRegion(int x1, int y1, int x2, int y2) {
    x1_ = x1;
    y1_ = y1;
    x2_ = x2;
    y2_ = y2;
    column_ = 0;
    row_ = 0;
}

void OutputWindow::setColors(int foreground, int background) {
    foreground_ = foreground;
    background_ = background;
}

void OutputWindow::setScreenColors() const {
    theScreen->setForeground(foreground_);
    theScreen->setBackground(background_);
}

void OutputWindow::setLogFile(std::string_view name) {
    if (name == logName_) return;
    // The text collected so far goes to the file named now, at the next flush.
    log_.reset();
    logName_ = name;
}

// The log file is opened at the first flush and kept open, appended to at
// each flush, until the window goes or is given another log file.
void OutputWindow::flushLog() {
    if (logName_.empty()) return;
    // The log is a text file of the installation: lines end in CR LF. The
    // text goes over a line at a time.
    std::erase(logText_, '\r');
    std::string text;
    text.reserve(logText_.size() + logText_.size() / 16);
    for (std::string_view rest = logText_; !rest.empty();) {
        const std::size_t lineFeed = rest.find('\n');
        text.append(rest.substr(0, lineFeed));
        if (lineFeed == std::string_view::npos) break;
        text.append("\r\n");
        rest.remove_prefix(lineFeed + 1);
    }
    if (!log_.isOpen())
        if (int error = openForAppending(logName_, log_)) throw SystemError(error);
    if (int error = sys::write(log_.get(), text.data(), text.size())) {
        // Opened afresh at the next attempt.
        log_.reset();
        throw SystemError(error);
    }
    logText_.clear();
}

void OutputWindow::closeLog() {
    if (int error = log_.close()) throw SystemError(error);
}

void OutputWindow::reportLogFailure(const std::string& reason) {
    advanceLine();
    show("Failed to log output to: " + logName_);
    advanceLine();
    show(reason);
}

void OutputWindow::collectForLog(std::string_view text) {
    if (logName_.empty()) return;
    logText_ += text;
    if (logText_.size() <= logThreshold) return;
    try {
        flushLog();
    } catch (const MessageError& error) {
        reportLogFailure(error.text());
    }
}

OutputWindow& OutputWindow::write(std::string_view text) {
    collectForLog(text);
    show(text);
    return *this;
}

void OutputWindow::show(std::string_view text) {
    if (theScreen->isLineMode()) {
        theScreen->writeTeletype(text);
        column_ += static_cast<int>(text.size());
        return;
    }
    // A window without columns could never take a character.
    if (x2_ < x1_) return;
    ScreenStateGuard guard;
    setScreenColors();
    for (;;) {
        const int available = x2_ - (x1_ + column_) + 1;
        theScreen->setCursor(x1_ + column_, y1_ + row_);
        if (static_cast<int>(text.size()) < available) break;
        const std::size_t piece = static_cast<std::size_t>(std::max(available, 0));
        theScreen->write(text.substr(0, piece));
        advanceLine();
        text.remove_prefix(piece);
    }
    theScreen->write(text);
    column_ += static_cast<int>(text.size());
}

OutputWindow& OutputWindow::newLine() {
    if (!logName_.empty()) collectForLog("\n");
    advanceLine();
    return *this;
}

void OutputWindow::advanceLine() {
    column_ = 0;
    if (theScreen->isLineMode()) {
        theScreen->newLine();
        return;
    }
    if (y1_ + row_ < y2_)
        ++row_;
    else
        theScreen->scrollUp(x1_, y1_, x2_, y2_, 1, makeAttr(foreground_, background_));
}

void OutputWindow::clear() {
    column_ = 0;
    row_ = 0;
    if (theScreen->isLineMode()) return;
    ScreenStateGuard guard;
    setScreenColors();
    theScreen->clear(x1_, y1_, x2_, y2_);
}

void OutputWindow::clearLine() {
    column_ = 0;
    if (theScreen->isLineMode()) return;
    ScreenStateGuard guard;
    setScreenColors();
    theScreen->clear(x1_, y1_ + row_, x2_, y1_ + row_);
}

void OutputWindow::pressAnyKey() {
    write("Press any key...");
    readKey(KeyInput());
}

unsigned OutputWindow::readKey(InputObject& input) {
    if (theScreen->isLineMode()) {
        unsigned key = input.run(*theKeyboard);
        echoAnswer(key, 0);
        return key;
    }
    ScreenStateGuard guard;
    setScreenColors();
    const int answerColumn = x1_ + column_;
    theScreen->setCursor(answerColumn, y1_ + row_);
    theScreen->setCursorShape(cursorUnderline);
    unsigned key = input.run(*theKeyboard);
    echoAnswer(key, answerColumn);
    return key;
}

void OutputWindow::echoAnswer(unsigned key, int answerColumn) {
    const unsigned low = key & 0xFF;
    if (theScreen->isLineMode()) {
        // The answer follows the question on the same line, so that a batch
        // run's output shows what was asked and what was taken.
        if (isLetterOrDigitKey(key))
            theScreen->writeTeletype(std::string(1, static_cast<char>(low)));
        else if (key == Key::esc)
            theScreen->writeTeletype("<ESC>");
        else if (key == Key::enter)
            theScreen->writeTeletype("<CR>");
        return;
    }
    // An input that moved the cursor has shown its answer itself.
    if (isLetterOrDigitKey(key) && theScreen->cursorX() == answerColumn)
        theScreen->write(std::string(1, static_cast<char>(low)));
}

// ---- stream-style writers ----

OutputWindow& OutputWindow::writeFlag(bool value) { return write(value ? "Y" : "N"); }

OutputWindow& OutputWindow::writeChar(char c) {
    if (c == '\t') return write(std::string(static_cast<std::size_t>(8 - column_ % 8), ' '));
    return write(std::string_view(&c, 1));
}

OutputWindow& OutputWindow::writeText(std::string_view text) {
    if (std::none_of(text.begin(), text.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; }))
        return write(text);
    // A tab reaches the next stop of 8 counted from the output column.
    std::string expanded;
    expanded.reserve(text.size());
    for (char c : text) {
        if (c == '\t')
            expanded.append(8 - (expanded.size() + static_cast<std::size_t>(column_)) % 8, ' ');
        else
            expanded += c;
    }
    std::erase(expanded, '\r');
    std::string_view rest = expanded;
    for (std::size_t lineFeed = rest.find('\n'); lineFeed != std::string_view::npos; lineFeed = rest.find('\n')) {
        write(rest.substr(0, lineFeed));
        newLine();
        rest.remove_prefix(lineFeed + 1);
    }
    return write(rest);
}

OutputWindow& OutputWindow::writeInteger(long long value) { return write(std::to_string(value)); }

OutputWindow& OutputWindow::writeReal(double value) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%.*f", 6, value);
    std::string text = buffer;
    while (!text.empty() && text.back() == '0') text.pop_back();
    return write(text);
}

OutputWindow& OutputWindow::writeTimeStamp(const DateTime& stamp) {
    const Date& date = stamp.date;
    char buffer[64];
    if (date.year >= 1901 && date.year <= 1999)
        std::snprintf(buffer, sizeof buffer, "%02d/%02d/%02d", date.month, date.day, date.year % 100);
    else
        std::snprintf(buffer, sizeof buffer, "%02d/%02d/%04d", date.month, date.day, date.year);
    return write(std::string(buffer) + " " + formatTime(stamp));
}

// ---- MessageWindow ----

MessageWindow::MessageWindow() : MessageWindow(20, 7, 59, 11) {}

MessageWindow::MessageWindow(int x1, int y1, int x2, int y2)
    : OutputWindow(x1, y1, x2, y2), frame_(x1 - 1, y1 - 1, x2 + 1, y2 + 1) {
    MessageWindow::setColors(yellow, blue);
}

void MessageWindow::setRegion(int x1, int y1, int x2, int y2) {
    OutputWindow::setRegion(x1, y1, x2, y2);
    frame_.setRegion(x1 - 1, y1 - 1, x2 + 1, y2 + 1);
}

void MessageWindow::setColors(int foreground, int background) {
    OutputWindow::setColors(foreground, background);
    frame_.setColors(foreground, background);
}

void MessageWindow::open() {
    saved_ = frame_.saveCellsUnder();
    frame_.draw();
}

void MessageWindow::close() { saved_.restore(); }

// ---- the "ERROR" box and questions ----

namespace {

void showMessageBox(std::string_view title, std::string_view message, int foreground, int background) {
    MessageWindow box;
    box.setColors(foreground, background);
    box.setTitle(title);
    box.open();
    box.clear();
    box.newLine() << " " << message;
    box.newLine() << " ";
    box.pressAnyKey();
    box.close();
}

}  // namespace

void showError(std::string_view message) { showMessageBox("ERROR", message, white, red); }

void showMessage(std::string_view title, std::string_view message) { showMessageBox(title, message, yellow, blue); }

void writeHotLetters(OutputWindow& window, std::initializer_list<std::string_view> pieces) {
    writeAlternating(window, pieces);
}

void writeChoices(OutputWindow& window, std::string_view question,
                  std::initializer_list<std::string_view> choices) {
    std::vector<std::string> pieces;
    std::string plain = std::string(question) + "<";
    for (std::size_t i = 0; i < choices.size(); ++i) {
        std::string_view choice = choices.begin()[i];
        pieces.push_back(plain);
        pieces.emplace_back(choice.substr(0, 1));
        plain = ">" + std::string(choice.substr(1)) + (i + 1 < choices.size() ? " <" : " ");
    }
    pieces.push_back(plain);
    writeAlternating(window, pieces);
}
