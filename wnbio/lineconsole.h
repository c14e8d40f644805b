// Line mode for batch runs: nothing is drawn; teletype output and new lines
// go to standard output as plain lines, and questions are answered without
// waiting, so that a nightly job never stalls and its mail shows what
// happened.
#pragma once

#include <iostream>
#include <optional>
#include <string>

#include "wnbio/console.h"

// The cells are kept (unseen) so that reading the screen back still works;
// only teletype output and new lines reach the output stream. Output windows
// send their text this way in line mode, so this is the one path to standard
// output.
class LineScreen : public CellScreen {
public:
    // Each line is sent on at once when the output is a terminal; else the
    // stream's buffer collects the lines, and the stream is flushed when the
    // screen goes.
    explicit LineScreen(std::ostream& out = std::cout);
    // Ends a line left open, so that the output always ends with a line end,
    // and flushes the stream.
    ~LineScreen() override;

    bool isLineMode() const override { return true; }
    void lineFeed(int n = 1) override;
    void writeTeletype(std::string_view text) override;

    // Told of every line as it begins and as it ends (its text in code page
    // 437, without the line end): the run report keeps them, each with the
    // work it was begun in.
    class LineWatcher {
    public:
        virtual ~LineWatcher() = default;
        virtual void lineBegun() = 0;
        virtual void lineEnded(const std::string& text) = 0;
    };
    void watchLines(LineWatcher* watcher) { watcher_ = watcher; }

private:
    // Code page 437 text as UTF-8.
    void send(std::string_view text);
    void endLine();

    std::ostream& out_;
    LineWatcher* watcher_ = nullptr;
    std::string line_;   // the text of the line not yet ended, for the watcher
    bool flushEachLine_;
    bool lineOpen_ = false;
};

// Never waits: a question gets "N" where it offers N (else "n"), otherwise
// Esc where Esc is accepted or any key is taken; a question that accepts
// neither cannot be answered and fails the run.
class LineKeyboard : public Keyboard {
public:
    std::optional<unsigned> autoAnswer(const KeySet* accepted) override;
    unsigned readKey(bool noWait = false) override;
    unsigned peekKey() override { return 0; }
    void flush() override {}
};

class LineConsole : public Console {
public:
    explicit LineConsole(std::ostream& out = std::cout) : screen(out) { install(screen, keyboard); }

    LineScreen screen;
    LineKeyboard keyboard;
};
