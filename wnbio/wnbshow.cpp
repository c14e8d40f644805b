// wnbshow: the terminal backend on show, for the end-to-end tests and for a
// look by hand. Draws the desktop, a framed key line and a key bar, then
// shows the code of every key read, in hex, on row 10 ("KEY 4800  #3", the
// number counting the keys), until Esc twice in a row or q. The key m asks a
// question in a message box (the answer shows on row 11, "ANSWER y"), the
// key p shows a pick list over a small table (the choice shows on row 11,
// "PICKED 2"), the key e edits a text field on row 11 (Ins switches between
// overwrite and insert, "EDITED text" shows how it ended), the key w works
// for two seconds or more without drawing in a box "Waiting for a lock..."
// ("WORKED" afterwards).
#include <algorithm>
#include <cstdio>
#include <exception>
#include <iostream>
#include <vector>

#include <filesystem>
#include <memory>
#include <string>

#include "wnbbase/database.h"
#include "wnbbase/dbfengine.h"
#include "wnbbase/errors.h"
#include "wnbbase/systemcalls.h"
#include "wnbio/fieldinput.h"
#include "wnbio/keybar.h"
#include "wnbio/keyboard.h"
#include "wnbio/picklist.h"
#include "wnbio/terminalconsole.h"
#include "wnbio/window.h"

namespace {

constexpr int keyRow = 10;
constexpr int frameLeft = 1;
constexpr int frameRight = 30;

// A double-line frame around rows y1 + 1 to y2 - 1, its inside blank.
void drawFrame(int x1, int y1, int x2, int y2) {
    std::vector<std::uint8_t> row(static_cast<std::size_t>(x2 - x1 + 1));
    auto line = [&](std::uint8_t left, std::uint8_t fill, std::uint8_t right, int y) {
        std::fill(row.begin(), row.end(), fill);
        row.front() = left;
        row.back() = right;
        theScreen->writeChars(x1, y, x2, y, row.data());
    };
    line(0xC9, 0xCD, 0xBB, y1);
    for (int y = y1 + 1; y < y2; ++y) line(0xBA, ' ', 0xBA, y);
    line(0xC8, 0xCD, 0xBC, y2);
}

void showKey(unsigned key, int count) {
    char text[32];
    std::snprintf(text, sizeof text, "KEY %04X  #%-6d", key, count);
    theScreen->setCursor(frameLeft + 2, keyRow);
    theScreen->writeColored(text, yellow, blue);
}

void showResult(const std::string& text) {
    theScreen->setCursor(frameLeft + 2, keyRow + 1);
    theScreen->writeColored(text + "      ", yellow, blue);
}

void askQuestion() {
    MessageWindow box;
    box.setColors(white, red);
    box.setTitle("Question");
    box.open();
    box.clear();
    box.newLine();
    writeChoices(box, " Keep going?  ", {"Yes", "No"});
    unsigned answer = box.readKey(KeyInput("YyNn"));
    box.close();
    showResult("ANSWER " + std::string(1, static_cast<char>(answer)));
}

// A small table of colour names in a private temporary folder.
class ColourTable {
public:
    ColourTable() {
        std::string pattern = (std::filesystem::temp_directory_path() / "wnbshow-XXXXXX").string();
        if (sys::mkdtemp(pattern) != 0) throw MessageError("Cannot create a temporary folder.");
        folder_ = pattern;
        table.setFileName((folder_ / "COLOURS.DBF").string());
        table.addField("NAME", 'C', 11);
        table.create();
        for (const char* name : {"Black", "Blue", "Green", "Cyan", "Red", "Magenta", "Brown", "Grey"}) {
            table.appendBlank();
            table.field("NAME").setText(name);
        }
        table.goTop();
    }
    ~ColourTable() {
        table.close();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    DataBase table;

private:
    std::filesystem::path folder_;
};

void pickColour() {
    ColourTable colours;
    PickList list(40, 4, 12, 5, std::make_unique<FieldPickListSource>(colours.table, "NAME"));
    list.setDefaultColors();
    list.setTitle("COLOURS");
    long picked = list.run(1, colours.table.recCount(), 1);
    showResult("PICKED " + std::to_string(picked));
}

void editText() {
    std::string text = "edit me";
    theScreen->setCursor(frameLeft + 2, keyRow + 1);
    TextInput field(text, 20);
    const unsigned key = field.run(*theKeyboard);
    showResult("EDITED " + text + (key == Key::esc ? " (Esc)" : ""));
}

// A step that draws nothing while it works: the table's lock is held by one
// handle while another waits for it, three pauses of up to a second each,
// as an operator's program waits for a listing that someone else edits.
void workSilently() {
    MessageWindow box;
    box.setTitle("Working");
    box.open();
    box.clear();
    box.newLine() << " Waiting for a lock...";
    {
        ColourTable colours;
        TableEngine patient;
        patient.setLockAttempts(4);
        DataBase waiting(colours.table.fileName(), patient);
        waiting.open();
        colours.table.lock();
        waiting.lock();
        waiting.close();
    }
    box.close();
    showResult("WORKED");
}

void drawScreen() {
    theScreen->drawDesktop("wnbshow");
    ScreenStateGuard guard;
    theScreen->attribute = makeAttr(white, blue);
    drawFrame(frameLeft, keyRow - 2, frameRight, keyRow + 2);
    theScreen->setCursor(frameLeft + 2, keyRow - 1);
    theScreen->write("Press keys:");
    KeyBar bar(white, black, yellow);
    bar.addItem("ESC ESC", " Quit");
    bar.addItem("q", " Quit");
    bar.addItem("m", " Question");
    bar.addItem("p", " Pick list");
    theScreen->setCursor(0, 23);
    bar.draw();
}

void echoKeys() {
    int count = 0;
    bool lastWasEsc = false;
    for (;;) {
        unsigned key = waitKey();
        showKey(key, ++count);
        if (key == 'q' || (key == Key::esc && lastWasEsc)) return;
        lastWasEsc = key == Key::esc;
        if (key == 'm') askQuestion();
        if (key == 'p') pickColour();
        if (key == 'e') editText();
        if (key == 'w') workSilently();
    }
}

}  // namespace

int main() {
    try {
        TerminalConsole console;
        theScreen->setCursorShape(cursorHidden);
        drawScreen();
        echoKeys();
    } catch (const std::exception& failure) {
        // Written after the terminal is back, so that it stays readable.
        std::cerr << failure.what() << '\n';
        return 1;
    }
    return 0;
}
