#include "editor/directoryeditor.h"

#include <string>

#include "catalog/catalog.h"
#include "catalog/listing.h"
#include "editor/editorrows.h"
#include "maintenance/checkfiles.h"
#include "maintenance/commit.h"
#include "maintenance/exportlisting.h"
#include "maintenance/shownwindow.h"
#include "wnbbase/asciitext.h"
#include "wnbbase/fileops.h"
#include "wnbio/keyboard.h"

namespace {

constexpr int editorWidth = 78;
constexpr int editorHeight = 20;
constexpr const char* helpFile = "HELP\\VRK.HLP";

enum class CheckAnswer { check, skip, leave };

}  // namespace

DirectoryEditor::DirectoryEditor(Catalog& catalog)
    : TableBrowser(&catalog, 0, 0, editorWidth, editorHeight),
      catalog(catalog),
      keyBar1(white, blue, yellow),
      keyBar2(white, blue, yellow) {
    normalColour = white;
    backgroundColour = blue;
    highlightColour = yellow;
    keyBar1.addItem("CR", " Edit");
    keyBar1.addItem("D", "el");
    keyBar1.addItem("I", "nvis");
    keyBar1.addItem("M", "ovFiles");
    keyBar1.addItem("L", "ileMov");
    keyBar1.addItem("S", "earch");
    keyBar1.addItem("E", "xam");
    keyBar1.addItem("H", "elp");
    keyBar1.addItem("O", "ther");
    keyBar2.addItem("F2", "Show Owner");
    keyBar2.addItem("F5", "Ins Cmnt");
    keyBar2.addItem("F6", "Ins Desc ");
    keyBar2.addItem("R", "ename");
    keyBar2.addItem("C", "hange");
    keyBar2.addItem("X", "port");
    keyBar2.addItem("O", "ther");
    currentKeyBar = &keyBar1;
}

// ---- the editing run ----

void DirectoryEditor::run() {
    if (refuseReadOnlyListing()) {
        catalog.discardWorkingCopy();
        return;
    }
    try {
        browseGuarded();
    } catch (const MessageError& failure) {
        keepChangesAfterFailure(failure.text());
    }
    catalog.discardWorkingCopy();
}

// A listing that cannot be replaced could never take the changes of the
// run: the operator is told before any work goes into it.
bool DirectoryEditor::refuseReadOnlyListing() {
    const std::string listing = catalog.listingFolder() + catalog.listingTableName();
    if (!isReadOnlyFile(listing)) return false;
    showError(listing + " is read-only: it cannot be changed.");
    return true;
}

void DirectoryEditor::browseGuarded() {
    const CheckAnswer answer = [] {
        ShownWindow window(red, cyan);
        window.newLine() << " Check file entries with directory";
        window.newLine() << " information on disk (Y/N)? ";
        const unsigned key = window.readKey(KeyInput("YyNn\r\x1b"));
        if (key == Key::esc) return CheckAnswer::leave;
        return key == 'Y' || key == 'y' ? CheckAnswer::check : CheckAnswer::skip;
    }();
    if (answer == CheckAnswer::leave) return;
    if (answer == CheckAnswer::check) checkFiles(catalog, false);

    setTitle(catalog.areaName() + " - " + std::to_string(catalog.directoryNumber()) + " " +
             catalog.directoryDescription());
    giveEmptyListingALine();
    TableBrowser::run();
}

void DirectoryEditor::giveEmptyListingALine() {
    if (catalog.recCount() != 0) return;
    catalog.appendBlank();
    catalog.field(Listing::entryTypeField).setInteger(Listing::commentLine);
}

// The failure is shown, and the working copy with the run's changes is kept
// under a recovery name instead of being thrown away.
void DirectoryEditor::keepChangesAfterFailure(const std::string& failure) {
    showError(failure);
    if (!catalog.isOpen()) return;
    ShownWindow window(white, red);
    try {
        catalog.flushToDisk();
    } catch (const MessageError& reason) {
        window.newLine() << " " << reason.text();
    }
    keepWorkingCopy(catalog, window);
    try {
        catalog.close();
    } catch (const MessageError& reason) {
        window.newLine() << " " << reason.text();
    }
    window.waitForReader();
}

bool DirectoryEditor::exitDialog() {
    {   // the dialog's window, closed before the listing is drawn again
        ShownWindow window(white, red);
        window << " Save Changes:";
        window.newLine();
        writeHotLetters(window, {" <", "Y", ">es"});
        window.newLine();
        writeHotLetters(window, {" <", "N", ">o"});
        window.newLine();
        writeHotLetters(window, {" <", "S", ">ort on exit"});
        window.newLine();
        writeHotLetters(window, {" <", "C", ">ancel  "});
        const unsigned key = window.readKey(KeyInput("YyNnSsCc\x1b"));
        switch (key) {
            case 'Y':
            case 'y':
                // A commit that gives up has kept the changes under a recovery
                // name and told the operator where: the run ends all the same.
                commitListing(catalog);
                return true;
            case 'N':
            case 'n':
                return true;
            case 'S':
            case 's':
                if (sortOnExit(window)) return true;
                break;
            default:
                return false;
        }
    }
    // A sort that failed may have purged the listing already: the operator
    // goes on with it as it is now.
    cursorIntoListing();
    drawPage();
    return false;
}

// ---- the key table ----

bool DirectoryEditor::handleKey(unsigned key) {
    switch (key) {
        case Key::enter: editEntry(); return false;
        case Key::del: toggleDeleted(); return false;
        case Key::f2: toggleOwnerDisplay(); return false;
        case Key::f5: insertCommentLine(); return false;
        case Key::f6: insertContinuationLine(); return false;
        case Key::left: previousGroup(); return false;
        case Key::right: nextGroup(); return false;
        case Key::esc: return exitDialog();
        default: break;
    }
    if (key > 0xFF) return false;
    switch (upperAscii(static_cast<char>(key))) {
        case 'M': fileMovingMode(); break;
        case 'L': entryMovingMode(); break;
        case 'S': runSafely([this] { searchListing(); }); break;
        case 'D': toggleDeleted(); break;
        case 'I': toggleInvisible(); break;
        case 'R': renameFile(); break;
        case 'C': changeEntry(); break;
        case 'E': examineFile(); break;
        case 'X': runSafely([this] { exportToFile(); }); break;
        case 'H': runSafely([this] { showHelp(); }); break;
        case 'O': switchKeyBar(); break;
        case 'Q': return exitDialog();
        default: break;
    }
    return false;
}

template <typename Command>
void DirectoryEditor::runSafely(Command command) {
    try {
        command();
    } catch (const MessageError& failure) {
        showError(failure.text());
    }
}

void DirectoryEditor::showHelp() { helpViewer.view(helpFile); }

void DirectoryEditor::exportToFile() {
    exportListing(catalog);
    catalog.go(cursorRecord);
}

void DirectoryEditor::switchKeyBar() {
    secondKeyBar = !secondKeyBar;
    currentKeyBar = secondKeyBar ? &keyBar2 : &keyBar1;
    drawKeyBar();
}

void DirectoryEditor::toggleOwnerDisplay() {
    showOwner = !showOwner;
    drawPage();
}

// ---- cursor moves ----

void DirectoryEditor::goToHead() { Listing::goToGroupHead(catalog); }

void DirectoryEditor::goToNextHead() { Listing::skipPastGroup(catalog); }

// Where the cursor lands as if it had walked there line by line: the
// pointer moves within the page, and a record above or below the page
// comes in on the top or the bottom row.
void DirectoryEditor::moveCursorTo(long record) {
    if (record == cursorRecord) return;
    const long top = cursorRecord - cursorRow;
    if (record >= top && record < top + height) {
        blankPointer();
        cursorRow = static_cast<int>(record - top);
        cursorRecord = record;
        writePointer();
        return;
    }
    cursorRow = record < top ? 0 : height - 1;
    cursorRecord = record;
    drawPage();
}

// To the head of the group that holds the line above the cursor.
void DirectoryEditor::previousGroup() {
    if (cursorRecord == 1) return;
    catalog.go(cursorRecord - 1);
    goToHead();
    moveCursorTo(catalog.recNo());
}

// To the head of the next group; inside the last group nothing moves.
void DirectoryEditor::nextGroup() {
    if (catalog.recCount() <= cursorRecord) return;
    catalog.go(cursorRecord);
    goToNextHead();
    if (catalog.eof()) {
        catalog.skip(-1);
        goToHead();
    }
    if (catalog.recNo() > cursorRecord) moveCursorTo(catalog.recNo());
}

// ---- drawing ----

void DirectoryEditor::drawPage() {
    // Continuation lines on the top row take the dim state of their group.
    catalog.go(cursorRecord - cursorRow);
    goToHead();
    dimEntry = EditorRows::isDimHead(catalog);
    TableBrowser::drawPage();
    if (tagMode) drawTagMarks(*this);
}

void DirectoryEditor::drawRow() {
    const long kind = Listing::kindValue(catalog);
    writeMarker(kind, catalog.isDeleted());
    if (kind == Listing::invisibleFileEntry || kind == Listing::newFileEntry)
        dimEntry = true;
    else if (kind != Listing::continuationLine)
        dimEntry = false;

    int colour = dimEntry ? dimColour : normalColour;
    if (kind == Listing::commentLine) colour = highlightColour;
    theScreen->setForeground(colour);
    if (kind == Listing::commentLine)
        theScreen->write(description(1, Listing::descriptionWidth));
    else if (kind == Listing::continuationLine)
        theScreen->write(EditorRows::blanks(EditorRows::descriptionColumn - 3) +
                         description(1, Listing::descriptionLineWidth));
    else
        writeEntryColumns();
    theScreen->setForeground(normalColour);
}

// "D " for a deleted record (never on a continuation line), "N " for a
// new-file entry, else two blanks.
void DirectoryEditor::writeMarker(long kind, bool deleted) {
    if (deleted && kind != Listing::continuationLine)
        theScreen->writeColored("D ", red);
    else if (kind == Listing::newFileEntry)
        theScreen->writeColored("N ", green);
    else
        theScreen->write("  ");
}

void DirectoryEditor::writeEntryColumns() {
    const long kind = Listing::kindValue(catalog);
    std::string row = EditorRows::fitted(catalog.field(Listing::dosNameField).getText(), 12) + "  " +
                      EditorRows::fitted(catalog.field(Listing::sizeField).getText(), 4) + "k  " +
                      EditorRows::fitted(catalog.field(Listing::dateField).getText(), 8) + "  ";
    if (showOwner && (kind == Listing::fileEntry || kind == Listing::invisibleFileEntry))
        row += "Owner: " + description(Listing::ownerColumn + 1, Listing::ownerWidth) + EditorRows::blanks(8);
    else
        row += description(1, Listing::descriptionLineWidth);
    theScreen->write(row);
}

// Characters first to first + count - 1 of DESCRIPTIO (counted from 1), as
// stored, padded with blanks.
std::string DirectoryEditor::description(int first, int count) {
    const std::string text = catalog.field(Listing::descriptionField).getText();
    return EditorRows::fitted(first - 1 < static_cast<int>(text.size()) ? text.substr(static_cast<std::size_t>(first - 1)) : "",
                              count);
}
