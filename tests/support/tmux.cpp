/*
 * Runs tmux as a child program, without a shell, once per request, against a private server whose
 * socket name is unique to this process and session, and turns what tmux prints into screens,
 * cursor positions and exit statuses for tests. The constructor writes a config file and starts a
 * detached session named vrk. Every later call goes through tmux(), which adds -u, -L with the
 * socket name and -f with the config, and by default throws when tmux exits non-zero. The waits
 * poll capture-pane or display-message every 20 ms until a condition holds or a deadline passes,
 * and keep the last screen for failure messages. colourAt replays the SGR sequences of a coloured
 * capture to find one cell's colours, and the destructor kills the server and removes its files.
 */
#include "support/tmux.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

// The process environment, which tmuxEnvironment copies into each child's envp.
extern char** environ;

namespace {

// status is the exit code; it stays -1 when the program could not be spawned or did not exit
// normally.
struct RunResult {
    int status = -1;
    std::string output;
    std::string errors;
};

// Reads to end-of-file and retries reads that a signal interrupted; any other read error ends the
// loop and returns what was gathered so far.
std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// The environment for tmux: ours, without TMUX (so that a test run from
// inside tmux still gets a server of its own), with a UTF-8 locale for the
// server.
std::vector<std::string> tmuxEnvironment() {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        std::string_view variable(*entry);
        // The inherited LC_ALL is dropped so that the child sees only the single LC_ALL appended
        // below.
        if (variable.starts_with("TMUX=") || variable.starts_with("LC_ALL=")) continue;
        variables.emplace_back(variable);
    }
    variables.emplace_back("LC_ALL=C.UTF-8");
    return variables;
}

// Runs a program (no shell) and collects what it writes.
RunResult run(const std::vector<std::string>& arguments) {
    int out[2];
    int err[2];
    // O_CLOEXEC keeps the original pipe descriptors out of the spawned program; only the dup2
    // copies on descriptors 1 and 2 survive the exec.
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input comes from /dev/null, so the child can never read from the test's terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);

    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    auto variables = tmuxEnvironment();
    std::vector<char*> envp;
    for (auto& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    // posix_spawnp searches PATH for argv[0], so a bare "tmux" is enough.
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its own write ends here; while it holds them, readAll would never see
    // end-of-file.
    close(out[1]);
    close(err[1]);
    RunResult result;
    if (spawned == 0) {
        // Standard output is read to end-of-file first, then standard error.
        result.output = readAll(out[0]);
        result.errors = readAll(err[0]);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // A child killed by a signal also gives -1. When spawning fails, status stays -1 and both
        // texts stay empty.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    close(out[0]);
    close(err[0]);
    return result;
}

// The pid keeps test processes that run side by side apart, and the atomic counter keeps sessions
// within one process apart, e.g. "vrk-test-4242-0", then "vrk-test-4242-1".
std::string uniqueSocketName() {
    static std::atomic<int> counter{0};
    return "vrk-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

// Applies the parameters of one SGR sequence.
void applySgr(CellColours& colours, std::string_view parameters) {
    // Splits the parameters at semicolons, and an empty parameter counts as 0: "" gives {0}, a
    // reset, and "1;;31" gives {1, 0, 31}.
    std::vector<int> values;
    std::size_t start = 0;
    // The <= makes a trailing empty parameter count too, so "1;" gives {1, 0}.
    while (start <= parameters.size()) {
        std::size_t end = parameters.find(';', start);
        if (end == std::string_view::npos) end = parameters.size();
        values.push_back(end > start ? std::atoi(std::string(parameters.substr(start, end - start)).c_str()) : 0);
        start = end + 1;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        int value = values[i];
        if (value == 0) {
            colours = CellColours{};
        } else if (value == 1) {
            colours.bold = true;
        } else if (value == 22) {
            colours.bold = false;
        } else if (value == 7) {
            colours.reverse = true;
        } else if (value == 27) {
            colours.reverse = false;
        } else if (value >= 30 && value <= 37) {
            colours.foreground = value - 30;
        } else if (value == 39) {
            colours.foreground = -1;
        } else if (value >= 40 && value <= 47) {
            colours.background = value - 40;
        } else if (value == 49) {
            colours.background = -1;
        } else if (value >= 90 && value <= 97) {
            // The bright colours 90 to 97 map to 8 to 15; for example, 93 gives 11.
            colours.foreground = value - 90 + 8;
        } else if (value >= 100 && value <= 107) {
            colours.background = value - 100 + 8;
        } else if ((value == 38 || value == 48) && i + 2 < values.size() && values[i + 1] == 5) {
            (value == 38 ? colours.foreground : colours.background) = values[i + 2];
            i += 2;
        }
    }
}

}  // namespace

// Walks the capture while keeping the colours in effect. CSI sequences take no column, and those
// ending in 'm' update the colours. A newline starts the next row, and each UTF-8 character takes
// one column. When the cell is never reached, the result is the colours left at the end of the
// capture.
CellColours colourAt(std::string_view capture, int x, int y) {
    CellColours colours;
    int column = 0;
    int row = 0;
    for (std::size_t i = 0; i < capture.size();) {
        char c = capture[i];
        if (c == '\x1b' && i + 1 < capture.size() && capture[i + 1] == '[') {
            // Parameter bytes up to the final byte.
            std::size_t end = i + 2;
            while (end < capture.size() && capture[end] >= 0x20 && capture[end] <= 0x3F) ++end;
            // An unterminated sequence at the end stops the walk, with the colours gathered so
            // far.
            if (end == capture.size()) break;
            // Sequences with other final bytes, such as cursor moves, are passed over without
            // effect.
            if (capture[end] == 'm') applySgr(colours, capture.substr(i + 2, end - i - 2));
            i = end + 1;
            continue;
        }
        if (c == '\n') {
            ++row;
            column = 0;
            ++i;
            continue;
        }
        // The check comes before the cell's character is passed, so the result holds every
        // sequence written before that character. For "\x1b[31mAB" with x=1, y=0, the sequence
        // sets foreground 1, A takes column 0, and B at column 1 returns foreground 1.
        if (row == y && column == x) return colours;
        ++column;
        // Past the continuation bytes of a UTF-8 character.
        for (++i; i < capture.size() && (static_cast<unsigned char>(capture[i]) & 0xC0) == 0x80; ++i) {
        }
    }
    return colours;
}

// The result is true only when tmux -V was spawned and exited with 0. A pipe failure throws inside
// run and is caught here as false.
bool TmuxSession::available() {
    try {
        return run({"tmux", "-V"}).status == 0;
    } catch (const std::exception&) {
        return false;
    }
}

TmuxSession::TmuxSession(const std::string& command) : TmuxSession(command, Options{}) {}

TmuxSession::TmuxSession(const std::string& command, Options options) : socket_(uniqueSocketName()) {
    // The config file is named after the socket, so sessions that run side by side never share
    // one.
    configFile_ = (std::filesystem::temp_directory_path() / (socket_ + ".conf")).string();
    {
        // The pane gets TERM from default-terminal, not from the environment.
        std::ofstream config(configFile_);
        // remain-on-exit keeps the dead pane, so waitForExit can read its exit status. status off
        // gives every row to the program. escape-time 0 passes an Escape on at once.
        config << "set -g default-terminal '" << options.term << "'\n"
               << "set -g default-shell /bin/sh\n"
               << "set -g status off\n"
               << "set -g remain-on-exit on\n"
               << "set -s escape-time 0\n";
    }
    // Every later call targets the session by this name, "vrk", with -t.
    std::vector<std::string> arguments = {"new-session", "-d", "-s", "vrk", "-x", std::to_string(options.width),
                                          "-y", std::to_string(options.height), "-e", "LC_ALL=" + options.locale};
    for (const auto& variable : options.environment) {
        arguments.push_back("-e");
        arguments.push_back(variable);
    }
    arguments.push_back(command);
    tmux(arguments);
    // The socket's path is asked of the running server, so that the destructor can remove the
    // socket file.
    socketPath_ = format("#{socket_path}");
}

TmuxSession::~TmuxSession() {
    try {
        // check is false, so a server that is already gone raises nothing. run can still throw on
        // a pipe failure, and that is caught because a destructor must not throw.
        tmux({"kill-server"}, false);
    } catch (const std::exception&) {
        // Nothing more to do: the server was not there.
    }
    // tmux leaves its socket file behind.
    std::error_code ignored;
    // The error_code overloads make a failed removal silent instead of throwing.
    if (!socketPath_.empty()) std::filesystem::remove(socketPath_, ignored);
    std::filesystem::remove(configFile_, ignored);
}

std::string TmuxSession::tmux(const std::vector<std::string>& arguments, bool check) const {
    // -u makes tmux treat the terminal as UTF-8, and -L selects the private server. arguments must
    // not be empty, since the error message uses its first word.
    std::vector<std::string> command = {"tmux", "-u", "-L", socket_, "-f", configFile_};
    command.insert(command.end(), arguments.begin(), arguments.end());
    RunResult result = run(command);
    if (check && result.status != 0)
        throw std::runtime_error("tmux " + arguments.front() + " failed: " + result.errors);
    return result.output;
}

std::string TmuxSession::format(const std::string& text) const {
    // display-message -p prints the expanded format on standard output. Trailing newlines are
    // stripped so that results compare directly, e.g. with "1".
    std::string value = tmux({"display-message", "-p", "-t", "vrk", text});
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
}

void TmuxSession::sendKeys(std::initializer_list<std::string_view> keys) const {
    // One send-keys per name makes each one be looked up as a single key name.
    for (auto key : keys) tmux({"send-keys", "-t", "vrk", std::string(key)});
}

// With -l the text is sent as it stands, so typing "Enter" gives five letters, not a key press.
void TmuxSession::typeText(std::string_view text) const { tmux({"send-keys", "-t", "vrk", "-l", std::string(text)}); }

void TmuxSession::sendBytes(std::string_view bytes) const {
    std::vector<std::string> arguments = {"send-keys", "-t", "vrk", "-H"};
    // With -H each byte goes as two hex digits; "\x1b[" becomes "1b" "5b". The unsigned char keeps
    // bytes above 0x7F from printing sign-extended.
    for (unsigned char byte : bytes) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", byte);
        arguments.emplace_back(hex);
    }
    tmux(arguments);
}

void TmuxSession::sendBytesSpaced(std::initializer_list<std::string_view> pieces,
                                  std::chrono::milliseconds gap) const {
    std::chrono::steady_clock::duration passing{};
    bool first = true;
    for (auto piece : pieces) {
        // passing is how long the last sendBytes took to spawn tmux, and it is taken off the gap.
        // With a 100 ms gap and a 30 ms send, the sleep is 70 ms. A send longer than the gap gives
        // no sleep, and none comes before the first piece.
        if (!first && passing < gap) std::this_thread::sleep_for(gap - passing);
        const auto start = std::chrono::steady_clock::now();
        sendBytes(piece);
        passing = std::chrono::steady_clock::now() - start;
        first = false;
    }
}

void TmuxSession::recordOutput(const std::string& file) const {
    // The server runs the command through the shell; the name is quoted.
    std::string quoted = "'";
    // Each single quote becomes '\'' (close the quote, an escaped quote, reopen the quote), so
    // it's becomes 'it'\''s'.
    for (char c : file) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    // -O pipes only what the pane's program writes, not what is typed into it.
    tmux({"pipe-pane", "-t", "vrk", "-O", "cat >> " + quoted});
}

std::pair<int, int> TmuxSession::cursorPosition() const {
    const std::string position = format("#{cursor_x} #{cursor_y}");
    const std::size_t blank = position.find(' ');
    // The format gives "column row", e.g. "5 12", which becomes {5, 12}; the first atoi stops at
    // the blank.
    return {std::atoi(position.c_str()), std::atoi(position.c_str() + blank + 1)};
}

void TmuxSession::resize(int width, int height) const {
    tmux({"resize-window", "-t", "vrk", "-x", std::to_string(width), "-y", std::to_string(height)});
}

std::string TmuxSession::capture(CaptureStyle style) const {
    std::vector<std::string> arguments = {"capture-pane", "-p", "-t", "vrk"};
    // capture-pane -p prints the screen on standard output, and -e adds the escape sequences for
    // colours and attributes.
    if (style == withColours) arguments.push_back("-e");
    return tmux(arguments);
}

std::vector<std::string> TmuxSession::rows(CaptureStyle style) const {
    std::vector<std::string> lines;
    std::string text = capture(style);
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    // A last line without a newline still counts as a row, while a trailing newline adds no empty
    // row.
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

bool TmuxSession::waitFor(std::string_view text, std::chrono::milliseconds deadline) const {
    // The text can match anywhere on the captured screen, newlines included.
    return waitUntil([text](const std::string& screen) { return screen.find(text) != std::string::npos; }, deadline);
}

bool TmuxSession::waitUntil(const std::function<bool(const std::string&)>& condition,
                            std::chrono::milliseconds deadline) const {
    // The condition is tested at least once even with a zero deadline. The capture comes before
    // the deadline check, so screen() shows the latest state on failure.
    auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        lastScreen_ = capture();
        if (condition(lastScreen_)) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

int TmuxSession::waitForExit(std::chrono::milliseconds deadline) const {
    auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        std::string state = format("#{pane_dead} #{pane_dead_status}");
        // pane_dead is 1 once the command has ended, kept by remain-on-exit, and the status
        // follows the blank: "1 3" gives 3.
        if (state.starts_with("1 ")) return std::atoi(state.c_str() + 2);
        if (std::chrono::steady_clock::now() >= end) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool TmuxSession::shellAnswers() const {
    // The typed line holds "ok-$((1+1))", never "ok-2". So "ok-2" on a line of its own can only
    // come from the shell running the line after Enter, while the first wait proves that the typed
    // text echoed after the prompt.
    typeText("echo ok-$((1+1))");
    if (!waitFor("vrk$ echo ok-$((1+1))")) return false;
    sendKeys({"Enter"});
    return waitUntil([](const std::string& screen) { return screen.find("\nok-2\n") != std::string::npos; });
}
