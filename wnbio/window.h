// Framed boxes, output windows with their log file, message boxes, the
// "ERROR" box and the questions written with hot letters.
#pragma once

#include <cstdint>
#include <concepts>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wnbbase/datetime.h"
#include "wnbbase/descriptor.h"
#include "wnbio/input.h"
#include "wnbio/screen.h"

// A key whose low byte is an ASCII letter or digit: the answers that
// questions echo and the first letters that pick lists search for.
bool isLetterOrDigitKey(unsigned key);

// The cells of a screen rectangle, read when a box opens so that closing it
// puts back exactly what was beneath.
class SavedCells {
public:
    SavedCells() = default;
    SavedCells(int x1, int y1, int x2, int y2);
    // Writes the cells back; nothing when none were saved.
    void restore() const;

private:
    int x1_ = 0, y1_ = 0, x2_ = -1, y2_ = -1;
    std::vector<std::uint8_t> cells_;
};

// A double-line frame with an optional title in its top line, a busy
// spinner in the title and a drop shadow to the right and below.
class Window {
public:
    Window();   // 19, 6 to 60, 12
    Window(int x1, int y1, int x2, int y2);

    void setRegion(int x1, int y1, int x2, int y2);
    // Frame colours; the spinner takes them as well.
    void setColors(int foreground, int background);
    // The frame line opens around the title: 0xB5, blank, text, blank, 0xC6;
    // a text too long for the frame is cut.
    void setTitle(std::string_view text);
    // Writes the frame, its blank inside and its shadow.
    void draw();
    // Advances the spinner shown on the blank after the title text.
    void spin();
    // The cells under the frame and its shadow.
    SavedCells saveCellsUnder() const;

    int x1() const { return x1_; }
    int y1() const { return y1_; }
    int x2() const { return x2_; }
    int y2() const { return y2_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int shadowWidth() const { return shadowWidth_; }
    int shadowHeight() const { return shadowHeight_; }
    std::uint8_t frameAttribute() const { return frameAttribute_; }
    const std::string& title() const { return title_; }

private:
    // Not in line mode, and the frame lies on the screen.
    bool isDrawable() const;
    void decorateTitle();
    void composeShadowedStrip(std::vector<std::uint8_t>& image, const std::uint8_t* strip) const;

    int x1_ = 0, y1_ = 0, x2_ = 0, y2_ = 0;
    std::uint8_t foreground_ = yellow;
    std::uint8_t background_ = blue;
    std::uint8_t frameAttribute_ = makeAttr(yellow, blue);
    std::uint8_t shadowAttribute_ = 0x08;
    int width_ = 0;
    int height_ = 0;
    int shadowWidth_ = 0;
    int shadowHeight_ = 0;
    // The text as set, and as decorated and cut for the current frame.
    std::optional<std::string> titleText_;
    std::string title_;
    unsigned spinCount_ = 0;
    int spinnerColumn_ = -1;
};

// A rectangle of the screen that behaves like a small console: text wraps
// at its right edge and scrolls at its bottom, and everything written can be
// copied to a log file. In line mode nothing is drawn: the text goes to the
// screen's teletype output as plain lines.
class OutputWindow {
public:
    // Text collected for the log grows up to this many characters before it
    // is written out.
    static constexpr std::size_t logThreshold = 1024;

    OutputWindow(int x1, int y1, int x2, int y2);
    // Writes whatever log text is left; a failure is shown like any other.
    virtual ~OutputWindow();
    OutputWindow(const OutputWindow&) = delete;
    OutputWindow& operator=(const OutputWindow&) = delete;

    virtual OutputWindow& newLine();
    // "Press any key..." and one key, any key.
    virtual void pressAnyKey();
    // Blanks the text rectangle; the output goes on at its top-left corner.
    virtual void clear();
    // Blanks the row of the output position; the output goes on at its start.
    void clearLine();
    // An empty name stops logging. The file stays open from the first
    // flush until the window goes or is given another name.
    virtual void setLogFile(std::string_view name);
    // Appends the collected text to the log file; raises SystemError when
    // the file cannot be opened or written, keeping the text.
    virtual void flushLog();
    // Writes the rest of the log and closes its file; a failure is shown in
    // the window. The destructor does this too.
    void finishLog() noexcept;
    // Runs the input at the output position and echoes a letter or digit
    // answer after the question; returns the key that ended the input.
    virtual unsigned readKey(InputObject& input);
    unsigned readKey(InputObject&& input) { return readKey(input); }
    // Writes text at the output position, wrapping by characters.
    virtual OutputWindow& write(std::string_view text);

    // The text rectangle; the output position goes back to its corner.
    virtual void setRegion(int x1, int y1, int x2, int y2);
    virtual void setColors(int foreground, int background);
    // The question writers switch the foreground between their pieces.
    void setForeground(int foreground) { foreground_ = foreground; }

    // Stream-style writers.
    OutputWindow& writeFlag(bool value);                  // "Y" or "N"
    OutputWindow& writeChar(char c);                      // a tab up to the next stop of 8
    // Tabs expanded, carriage returns removed, each line feed a new line.
    OutputWindow& writeText(std::string_view text);
    OutputWindow& writeInteger(long long value);
    // Six decimals, then trailing zeros removed: 3.5 as "3.5", 3.0 as "3.".
    OutputWindow& writeReal(double value);
    // MM/DD/YY hh:mm:ss, the year in four digits outside 1901 to 1999.
    OutputWindow& writeTimeStamp(const DateTime& stamp);

    OutputWindow& operator<<(bool value) { return writeFlag(value); }
    OutputWindow& operator<<(char c) { return writeChar(c); }
    OutputWindow& operator<<(const char* text) { return writeText(text); }
    OutputWindow& operator<<(std::string_view text) { return writeText(text); }
    OutputWindow& operator<<(double value) { return writeReal(value); }
    OutputWindow& operator<<(const DateTime& stamp) { return writeTimeStamp(stamp); }
    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char>)
    OutputWindow& operator<<(T value) {
        return writeInteger(static_cast<long long>(value));
    }

    int column() const { return column_; }
    int row() const { return row_; }
    int foreground() const { return foreground_; }
    const std::string& logName() const { return logName_; }
    const std::string& logText() const { return logText_; }

private:
    void collectForLog(std::string_view text);
    // Draws text at the output position. A wrap only moves the output to
    // the next row: the log gets the text as it was written, one line per
    // newLine, however narrow the window.
    void show(std::string_view text);
    void advanceLine();
    void closeLog();
    void reportLogFailure(const std::string& reason);
    void echoAnswer(unsigned key, int answerColumn);
    void setScreenColors() const;

    int column_ = 0;
    int row_ = 0;
    int x1_, y1_, x2_, y2_;
    std::string logName_;
    std::string logText_;
    Descriptor log_;
    int foreground_ = yellow;
    int background_ = blue;
};

// The standard progress, report and question box: an output window inside a
// frame one cell larger on every side. open saves the cells beneath and
// draws; close puts them back (the destructor does not).
class MessageWindow : public OutputWindow {
public:
    MessageWindow();   // text 20, 7 to 59, 11; frame 19, 6 to 60, 12
    MessageWindow(int x1, int y1, int x2, int y2);

    void setRegion(int x1, int y1, int x2, int y2) override;
    void setColors(int foreground, int background) override;
    void setTitle(std::string_view text) { frame_.setTitle(text); }
    void spin() { frame_.spin(); }
    Window& frame() { return frame_; }

    void open();
    void close();

private:
    Window frame_;
    SavedCells saved_;
};

// The red "ERROR" box with the message and "Press any key...".
void showError(std::string_view message);
// The same for a message that is no failure: an ordinary box with a title.
void showMessage(std::string_view title, std::string_view message);

// A question with hot letters: the pieces alternate between white text and
// a yellow hot letter, starting and ending with white text, for instance
// {" Update Listing?  <", "Y", ">es <", "N", ">o <", "A", ">lways "}. The
// window's foreground is white afterwards.
void writeHotLetters(OutputWindow& window, std::initializer_list<std::string_view> pieces);

// The question followed by its choices, each as "<", its first letter in
// yellow, ">" and the rest of the word, separated by one blank and ended by
// one: (" Update Listing?  ", {"Yes", "No", "Always"}) makes the pieces of
// the example above.
void writeChoices(OutputWindow& window, std::string_view question,
                  std::initializer_list<std::string_view> choices);
