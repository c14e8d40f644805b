// How many bytes the terminal backend sends for a redraw: the screen runs on
// a pseudo-terminal (xterm-256color, UTF-8, 80x25) and everything it writes
// is counted on the other side. A refresh sends only the cells that changed
// since the last one, so a redraw of an unchanged screen costs next to
// nothing and one changed row costs about one row.
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "wnbio/terminalconsole.h"

namespace {

// Counts the bytes arriving on the terminal's side of the pseudo-terminal.
class ByteCounter {
public:
    explicit ByteCounter(int master) : thread_([this, master] { count(master); }) {}
    ~ByteCounter() { thread_.join(); }

    // The bytes counted once the output has stopped arriving.
    long settled() const {
        long last = -1;
        while (bytes_.load() != last) {
            last = bytes_.load();
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        return last;
    }

private:
    void count(int master) {
        char buffer[4096];
        // Ends when the program's side is closed (EIO).
        for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) bytes_ += n;
    }

    std::atomic<long> bytes_{0};
    std::thread thread_;
};

// The bytes that one drawing action and the refresh after it send.
template <typename Drawing>
long bytesFor(const ByteCounter& counter, Drawing draw) {
    long before = counter.settled();
    draw();
    theScreen->refresh();
    return counter.settled() - before;
}

void drawFullScreen() {
    theScreen->drawDesktop("Vireka");
    theScreen->attribute = makeAttr(white, blue);
    theScreen->clear(10, 5, 69, 18);
    for (int y = 6; y < 18; ++y) {
        theScreen->setCursor(12, y);
        theScreen->write("FILE" + std::to_string(y) + ".ZIP   12345  01/02/03  Some description text");
    }
}

// Text that the terminal cannot repeat or erase cheaply.
std::string varied(int length, int seed) {
    std::string text;
    for (int i = 0; i < length; ++i) text += static_cast<char>('A' + (i * 7 + seed) % 26);
    return text;
}

void changeEveryCell() {
    theScreen->attribute = makeAttr(yellow, red);
    for (int y = 0; y < screenRows; ++y) {
        theScreen->setCursor(0, y);
        theScreen->write(varied(screenColumns, y));
    }
}

}  // namespace

int main() {
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    int master = -1;
    int slave = -1;
    winsize size{};
    size.ws_row = screenRows;
    size.ws_col = screenColumns;
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
        std::perror("openpty");
        return 1;
    }

    long firstDraw = 0;
    long unchanged = 0;
    long oneRow = 0;
    long everyCell = 0;
    double refreshMicroseconds = 0;
    constexpr int refreshRuns = 2000;
    {
        ByteCounter counter(master);
        {
            TerminalConsole console(slave, slave);
            firstDraw = bytesFor(counter, drawFullScreen);
            unchanged = bytesFor(counter, drawFullScreen);
            oneRow = bytesFor(counter, [] {
                theScreen->setCursor(0, 12);
                theScreen->writeColored(varied(screenColumns, 0), white, black);
            });
            everyCell = bytesFor(counter, changeEveryCell);

            auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < refreshRuns; ++i) theScreen->refresh();
            std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
            refreshMicroseconds = spent.count() / refreshRuns;
        }
        close(slave);
    }
    close(master);

    std::printf("redraw_bench: 80x25 screen on a pseudo-terminal, TERM=xterm-256color, UTF-8\n");
    std::printf("  first full draw                 %7ld bytes\n", firstDraw);
    std::printf("  same screen drawn again         %7ld bytes\n", unchanged);
    std::printf("  one row changed                 %7ld bytes\n", oneRow);
    std::printf("  every cell changed              %7ld bytes\n", everyCell);
    std::printf("  refresh with nothing changed    %7.2f us each (%d runs)\n", refreshMicroseconds, refreshRuns);
    return 0;
}
