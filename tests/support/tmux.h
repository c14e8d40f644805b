// Test support: a program in a real terminal. TmuxSession runs a shell
// command in a detached tmux session of a given size, on a tmux server of its
// own (a private socket, so tests can run side by side and never touch a
// user's tmux), types keys into it with send-keys and reads the screen back
// with capture-pane. Every wait has a deadline: a text that never comes
// fails the test instead of hanging it. The server is killed when the
// session object goes.
//
//   TmuxSession tmux(VRK_BUILD_DIR "/wnbshow");          // 80x25, xterm-256color, UTF-8
//   TmuxSession small(command, TmuxSession::Options().withSize(70, 20).withTerm("screen-256color"));
//   ASSERT_TRUE(tmux.waitFor("Press keys")) << tmux.screen();
//   tmux.sendKeys({"Up"});                                  // tmux key names: Up, PPage, F5, BSpace, C-y, ...
//   ASSERT_TRUE(tmux.waitFor("KEY 4800")) << tmux.screen();
//   tmux.typeText("echo hi");                               // literal text
//   tmux.sendBytes("\x1b[");                               // raw bytes, e.g. half a key
//   tmux.recordOutput(path);                                // what the program sends, into a file
//   CellColours title = colourAt(tmux.capture(TmuxSession::withColours), 1, 24);
//
// An interactive shell in the pane shows what a program leaves behind:
//
//   TmuxSession shell(TmuxSession::plainShell);             // /bin/sh, prompt "vrk$ "
//   shell.typeText("build/wnbshow; echo status=$?");
//   shell.sendKeys({"Enter"});
//
// /bin/sh has no line editor of its own, so what it shows of typed text is
// the terminal's own echo: a terminal left in raw mode shows it at once.
#pragma once

#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The colours of one cell of a capture withColours, in the terminal's own
// numbering (0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan,
// 7 white, 8 to 15 their bright forms; -1 the terminal's default).
struct CellColours {
    int foreground = -1;
    int background = -1;
    bool bold = false;
    bool reverse = false;
};

// The colours in effect at column x of row y (0-based) of a capture
// withColours; every character counts as one column.
CellColours colourAt(std::string_view capture, int x, int y);

class TmuxSession {
public:
    struct Options {
        int width = 80;
        int height = 25;
        // TERM inside the pane.
        std::string term = "xterm-256color";
        // LC_ALL inside the pane.
        std::string locale = "C.UTF-8";
        // Further NAME=value pairs for the pane's environment.
        std::vector<std::string> environment;

        Options& withSize(int columns, int rows) {
            width = columns;
            height = rows;
            return *this;
        }
        Options& withTerm(std::string type) {
            term = std::move(type);
            return *this;
        }
        Options& withLocale(std::string name) {
            locale = std::move(name);
            return *this;
        }
        Options& withVariable(std::string nameIsValue) {
            environment.push_back(std::move(nameIsValue));
            return *this;
        }
    };

    enum CaptureStyle { textOnly, withColours };

    // The command for an interactive /bin/sh with the prompt "vrk$ ".
    static constexpr std::string_view plainShell = "PS1='vrk$ ' exec /bin/sh";
    static constexpr std::chrono::milliseconds defaultDeadline{10000};

    // True when tmux can be run here.
    static bool available();

    // Starts command (a shell command line) in a new detached session.
    explicit TmuxSession(const std::string& command);
    TmuxSession(const std::string& command, Options options);
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    // Keys by tmux's names (Up, Down, PPage, NPage, IC, DC, F1, BSpace,
    // Enter, Escape, C-y, a, ...), each sent as one key press.
    void sendKeys(std::initializer_list<std::string_view> keys) const;
    // Text typed as it stands (UTF-8).
    void typeText(std::string_view text) const;
    // Bytes as the terminal would send them, all in one piece (a key's
    // escape sequence, or part of it to split it up).
    void sendBytes(std::string_view bytes) const;
    // Pieces of bytes, each arriving about `gap` after the one before, as a
    // slow link delivers the bytes of a key (the time tmux takes to pass a
    // piece on counts toward the gap).
    void sendBytesSpaced(std::initializer_list<std::string_view> pieces, std::chrono::milliseconds gap) const;
    // From now on everything the pane's program writes to the terminal is
    // appended to the file.
    void recordOutput(const std::string& file) const;
    void resize(int width, int height) const;

    // The visible screen, one line per row; withColours keeps the SGR
    // sequences of colours and attributes.
    std::string capture(CaptureStyle style = textOnly) const;
    std::vector<std::string> rows(CaptureStyle style = textOnly) const;
    // The screen as last captured by a wait (for failure messages).
    const std::string& screen() const { return lastScreen_; }

    // Waits until the screen shows text; false at the deadline.
    bool waitFor(std::string_view text, std::chrono::milliseconds deadline = defaultDeadline) const;
    bool waitUntil(const std::function<bool(const std::string&)>& condition,
                   std::chrono::milliseconds deadline = defaultDeadline) const;
    // Waits until the pane's command has ended; its exit status, or -1 at
    // the deadline.
    int waitForExit(std::chrono::milliseconds deadline = defaultDeadline) const;

    // In a plainShell session after the program ended: typed text echoes and
    // a line runs when Enter ends it, so the terminal is back in its
    // ordinary mode. False, with screen() showing why, when it is not.
    bool shellAnswers() const;

    bool cursorVisible() const { return format("#{cursor_flag}") == "1"; }
    // The cursor's column and row.
    std::pair<int, int> cursorPosition() const;
    bool alternateScreen() const { return format("#{alternate_on}") == "1"; }

private:
    std::string tmux(const std::vector<std::string>& arguments, bool check = true) const;
    std::string format(const std::string& text) const;

    std::string socket_;
    std::string socketPath_;
    std::string configFile_;
    mutable std::string lastScreen_;
};
