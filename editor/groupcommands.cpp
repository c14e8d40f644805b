// The editor's commands that work on more than one line or reach outside
// the listing: the file moving mode (M), which hands the tagged entries to
// the moving of files; the entry moving mode (L), which moves one group to
// another place of the listing; the search (S); and the sort offered when
// the listing is left.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/listing.h"
#include "editor/directoryeditor.h"
#include "maintenance/movefiles.h"
#include "maintenance/shownwindow.h"
#include "maintenance/sortlisting.h"
#include "wnbbase/asciitext.h"
#include "wnbio/fieldinput.h"
#include "wnbio/keyboard.h"

namespace {

// Character 251 of the code page, a check mark.
constexpr char tagMark = '\xFB';
constexpr int searchFieldWidth = 15;

// A record as it stands, deletion mark included.
using RecordImage = std::vector<std::uint8_t>;

RecordImage imageOf(DataBase& table) {
    const std::uint8_t* buffer = table.recordBuffer();
    return RecordImage(buffer, buffer + table.recordWidth());
}

void writeImage(DataBase& table, long record, const RecordImage& image) {
    table.go(record);
    table.markChanged();
    std::memcpy(table.recordBuffer(), image.data(), image.size());
}

// Typed letters become capitals for a scope.
class CapitalLetters {
public:
    CapitalLetters() : before_(theKeyboard->upperCase) { theKeyboard->upperCase = 1; }
    ~CapitalLetters() { theKeyboard->upperCase = before_; }
    CapitalLetters(const CapitalLetters&) = delete;
    CapitalLetters& operator=(const CapitalLetters&) = delete;

private:
    std::uint8_t before_;
};

bool holds(std::string_view text, std::string_view wanted) {
    return upperCaseAscii(text).find(wanted) != std::string::npos;
}

}  // namespace

// ---- the moving modes ----

void DirectoryEditor::fileMovingMode() {
    KeyBar bar(normalColour, backgroundColour, highlightColour);
    fillMoveKeyBar(bar);
    runMovingMode(bar, ModeStart::untagged, [this](unsigned key) { return handleTagKey(*this, key); });
}

void DirectoryEditor::entryMovingMode() {
    KeyBar bar(normalColour, backgroundColour, highlightColour);
    bar.addItem("CR", " Insert File Entry at Current Location ");
    bar.addItem("ESC", " Abort");
    runMovingMode(bar, ModeStart::cursorGroupTagged, [this](unsigned key) {
        if (key == Key::enter) moveTaggedEntry();
        return key == Key::enter || key == Key::esc;
    });
}

template <typename KeyHandler>
void DirectoryEditor::runMovingMode(KeyBar& bar, ModeStart start, KeyHandler handleModeKey) {
    {
        // On every way out the tags go and the key bar chosen with O is back.
        struct ModeScope {
            DirectoryEditor& editor;
            ~ModeScope() {
                editor.taggedEntries.clear();
                editor.tagMode = false;
                editor.currentKeyBar = editor.secondKeyBar ? &editor.keyBar2 : &editor.keyBar1;
            }
        } scope{*this};
        currentKeyBar = &bar;
        tagMode = true;
        if (start == ModeStart::cursorGroupTagged) {
            toggleTag(*this);
            drawTagMarks(*this);
        }
        drawKeyBar();
        for (;;) {
            const unsigned key = waitKey();
            if (!moveCursorByKey(key) && handleModeKey(key)) break;
        }
    }
    drawAll();
}

// The cursor keys of the browser, and Left and Right between groups; false
// for any other key.
bool DirectoryEditor::moveCursorByKey(unsigned key) {
    switch (key) {
        case Key::home: goTop(); return true;
        case Key::up: lineUp(); return true;
        case Key::pgUp: pageUp(); return true;
        case Key::end: goBottom(); return true;
        case Key::down: lineDown(); return true;
        case Key::pgDn: pageDown(); return true;
        case Key::left: previousGroup(); return true;
        case Key::right: nextGroup(); return true;
        default: return false;
    }
}

void DirectoryEditor::showTagMark(long head, bool tagged) {
    const long row = head - cursorRecord + cursorRow;
    if (row < 0 || row >= height) return;
    theScreen->setCursor(x + 1, listRow(static_cast<int>(row)));
    if (tagged) {
        theScreen->writeCharColored(tagMark, normalColour);
        return;
    }
    // Untagged, the row shows its own marker again.
    catalog.go(head);
    writeMarker(Listing::kindValue(catalog), catalog.isDeleted());
    if (row == cursorRow) writePointer();
}

// The tagged group goes to the group under the cursor: after it when that
// lies further down, before it when it lies further up. The group's
// records, deletion marks included, are held as images while the records
// between move by the group's length; no record is added or removed, and
// the cursor stays on its row.
void DirectoryEditor::moveTaggedEntry() {
    if (taggedEntries.empty()) return;
    const long moved = taggedEntries.front();
    ShownWindow window(white, green, "Please Wait");
    window.newLine() << " Moving File Entry.";

    catalog.go(cursorRecord);
    goToHead();
    const long target = catalog.recNo();
    if (target == moved) return;

    std::vector<RecordImage> group;
    catalog.go(moved);
    do {
        group.push_back(imageOf(catalog));
        catalog.skip(1);
    } while (!catalog.eof() && Listing::isContinuationLine(catalog));
    const long length = static_cast<long>(group.size());

    long first;   // where the group lands
    if (moved < target) {
        // The records up to the end of the target group move up.
        long next = moved + length;
        for (; next <= catalog.recCount(); ++next) {
            catalog.go(next);
            if (next > target && !Listing::isContinuationLine(catalog)) break;
            writeImage(catalog, next - length, imageOf(catalog));
        }
        first = next - length;
    } else {
        // The records from the target group on move down.
        for (long record = moved - 1; record >= target; --record) {
            catalog.go(record);
            writeImage(catalog, record + length, imageOf(catalog));
        }
        first = target;
    }
    for (long i = 0; i < length; ++i) writeImage(catalog, first + i, group[static_cast<std::size_t>(i)]);
}

// ---- search ----

// From the record after the cursor to the end of the listing, no wrap: the
// first record whose name or description holds the text, letters a to z in
// either case, comes onto the cursor's row.
void DirectoryEditor::searchListing() {
    {
        ShownWindow window(20, 8, 61, 10, white, green, "Search");
        window.newLine() << " Enter search string: ";
        unsigned key;
        {
            CapitalLetters capitals;
            TextInput field(searchText, searchFieldWidth);
            key = window.readKey(field);
        }
        searchText.erase(searchText.find_last_not_of(' ') + 1);
        if (key != Key::esc && !searchText.empty()) {
            const std::string wanted = upperCaseAscii(searchText);
            catalog.go(cursorRecord);
            for (catalog.skip(1); !catalog.eof(); catalog.skip(1)) {
                if (holds(catalog.field(Listing::dosNameField).getText(3), wanted) ||
                    holds(catalog.field(Listing::descriptionField).getText(3), wanted)) {
                    cursorRecord = catalog.recNo();
                    break;
                }
            }
        }
    }
    drawPage();
}

// ---- sort on exit ----

// The exit dialog's window becomes the sort menu; only 1, 2 and 3 are
// taken. True when the listing was sorted and saved, or the operator gave
// up after a failure; false to go back to the listing.
bool DirectoryEditor::sortOnExit(MessageWindow& window) {
    window.setColors(white, green);
    window.frame().draw();
    window.clear();
    window << " Sort by:";
    window.newLine();
    for (const char* line : {"1> Name", "2> Date (ascending)", "3> Date (descending)"}) {
        writeHotLetters(window, {" <", std::string_view(line, 1), line + 1});
        window.newLine();
    }
    const unsigned key = window.readKey(KeyInput("123"));
    try {
        if (key == '1') {
            window << " Sorting by name...";
            sortListing(catalog, SortOrder::byName);
        } else if (key == '2') {
            window << " Sorting by date (ascending)...";
            sortListing(catalog, SortOrder::byDateAscending);
        } else {
            window << " Sorting by date (descending)...";
            sortListing(catalog, SortOrder::byDateDescending);
        }
        return true;
    } catch (const MessageError& failure) {
        return sortFailed(failure.text());
    }
}

// Esc gives the changes up; any other key goes back to the listing as the
// sort left it. A sort that failed after the sorted listing was in place
// has closed the working copy: then there is nothing left to go back to.
bool DirectoryEditor::sortFailed(const std::string& failure) {
    unsigned key;
    {
        ShownWindow box(10, 9, 69, 14, white, red, "ERROR");
        box.newLine() << " Unable to sort directory file.";
        box.newLine() << " " << failure;
        box.newLine() << " Press any key to continue.  <ESC> to abort changes.";
        key = box.readKey(KeyInput());
    }
    return key == Key::esc || !catalog.isOpen();
}

// The purge of a failed sort may have removed records: the cursor goes
// onto the last record when it stood past it, and a listing left empty gets
// its one blank comment line.
void DirectoryEditor::cursorIntoListing() {
    giveEmptyListingALine();
    if (cursorRecord > catalog.recCount()) cursorRecord = catalog.recCount();
    if (cursorRow > cursorRecord - 1) cursorRow = static_cast<int>(cursorRecord - 1);
}
