// The commands that change the group under the cursor: comments and
// descriptions edited in place, deletion and visibility marks, inserted
// lines, the file renamed and the entry changed.
#include <memory>
#include <string>

#include "catalog/catalog.h"
#include "catalog/listedfile.h"
#include "catalog/listing.h"
#include "editor/directoryeditor.h"
#include "editor/editorrows.h"
#include "maintenance/shownwindow.h"
#include "wnbbase/asciitext.h"
#include "wnbbase/dospath.h"
#include "wnbbase/fileops.h"
#include "wnbio/fieldinput.h"
#include "wnbio/form.h"
#include "wnbio/recordform.h"

namespace {

constexpr int lineWidth = Listing::descriptionLineWidth;
// A word moves to the next line only when the blank before it stands at
// this position (counted from 1) or later.
constexpr std::size_t wrapFrom = 32;
// How a name typed for R becomes an 8.3 name: upper case; a name without a
// dot, or whose dot comes after the eighth character, is cut to eight
// characters and ends in a dot.
constexpr std::size_t baseLength = 8;

// Sets the field editing modes for a scope and puts the earlier ones back
// on every way out.
class EditingModes {
public:
    EditingModes(bool autoExit, bool clearOnFirstKey)
        : autoExit_(theKeyboard->autoExit), clearOnFirstKey_(theKeyboard->clearOnFirstKey) {
        theKeyboard->autoExit = autoExit;
        theKeyboard->clearOnFirstKey = clearOnFirstKey;
    }
    ~EditingModes() {
        theKeyboard->autoExit = autoExit_;
        theKeyboard->clearOnFirstKey = clearOnFirstKey_;
    }
    EditingModes(const EditingModes&) = delete;
    EditingModes& operator=(const EditingModes&) = delete;

private:
    std::uint8_t autoExit_;
    std::uint8_t clearOnFirstKey_;
};

std::string eightDotThree(const std::string& typed) {
    std::string name = upperCaseAscii(typed);
    const auto dot = name.find('.');
    if (dot == std::string::npos || dot >= baseLength + 1) return name.substr(0, baseLength) + ".";
    return name.substr(0, EditorRows::nameWidth);
}

// Runs a field at the cursor in the colours of text being edited, red on
// grey; returns the key that ended it.
unsigned runField(InputObject& field) {
    ScreenStateGuard colours;
    theScreen->setForeground(red);
    theScreen->setBackground(lightGrey);
    return field.run(*theKeyboard);
}

bool isBlank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

}  // namespace

// ---- Enter ----

void DirectoryEditor::editEntry() {
    catalog.go(cursorRecord);
    if (Listing::kindValue(catalog) == Listing::commentLine) {
        editComment();
    } else {
        goToHead();
        const long head = Listing::kindValue(catalog);
        if (head == Listing::fileEntry || head == Listing::invisibleFileEntry) {
            editDescription();
        } else if (head == Listing::newFileEntry) {
            // Edited, the new-file entry becomes a file entry, so that the
            // next save keeps it.
            catalog.field(Listing::entryTypeField).setInteger(Listing::fileEntry);
            drawPage();
            catalog.go(cursorRecord);
            goToHead();
            editDescription();
        } else {
            // A continuation line under a comment line, or at the top of
            // the listing, has no entry to belong to: it becomes a comment.
            catalog.go(cursorRecord);
            catalog.field(Listing::entryTypeField).setInteger(Listing::commentLine);
            editComment();
        }
    }
    drawPage();
}

void DirectoryEditor::editComment() {
    EditingModes modes(theKeyboard->autoExit, false);
    std::string text = catalog.field(Listing::descriptionField).getText(3);
    TextInput field(text, Listing::descriptionWidth);
    theScreen->setCursor(x + EditorRows::nameColumn, listRow(cursorRow));
    runField(field);
    // Esc keeps what was typed, as Enter does.
    catalog.field(Listing::descriptionField).setText(std::string_view(text));
}

// A small editor of the group's description lines, one listing record
// each: it moves between them, wraps a word onto a new last line when the
// last line overflows and removes empty lines when it ends. The table
// stands on the group's head; the cursor may be on any of its lines.
void DirectoryEditor::editDescription() {
    FormExitKeys exitKeys(*theKeyboard);
    EditingModes modes(true, false);

    descriptionLines_.clear();
    do {
        descriptionLines_.push_back(catalog.recNo());
        catalog.skip(1);
    } while (!catalog.eof() && Listing::isContinuationLine(catalog));

    drawEntryLines();
    catalog.go(cursorRecord);
    std::string lineText = description(1, lineWidth);
    TextInput field(lineText, lineWidth);

    // Moves to the line above or below, its text in the field.
    auto moveTo = [&](bool down, int position) {
        storeDescriptionLine(lineText);
        if (down)
            lineDown();
        else
            lineUp();
        drawEntryLines();
        catalog.go(cursorRecord);
        lineText = description(1, lineWidth);
        if (position >= 0) field.position = position;
    };
    constexpr int samePosition = -1;

    for (;;) {
        theScreen->setCursor(x + EditorRows::descriptionColumn, listRow(cursorRow));
        const unsigned key = runField(field);
        const bool last = cursorRecord == descriptionLines_.back();
        const bool first = cursorRecord == descriptionLines_.front();
        catalog.go(cursorRecord);
        if (key == Key::esc || (key == Key::enter && last)) {
            storeDescriptionLine(lineText);
            break;
        }
        if (key == Key::enter || key == Key::right) {
            if (!last) moveTo(true, 0);
        } else if (key == Key::up || key == Key::pgUp) {
            if (!first) moveTo(false, samePosition);
        } else if (key == Key::left) {
            if (!first) moveTo(false, lineWidth - 1);
        } else if (key == Key::down || key == Key::pgDn) {
            if (!last) moveTo(true, samePosition);
        } else if (isPrintableKey(key)) {
            // Typed into the last position: the next line, or on the last
            // line a new one with the word that did not fit.
            if (last)
                wrapWord(lineText, field.position);
            else
                moveTo(true, 0);
        }
    }
    removeEmptyContinuationLines();
}

// The last word of a full last line moves, with the character just typed,
// onto a new continuation line after the group; the typing goes on after
// it.
void DirectoryEditor::wrapWord(std::string& lineText, int& fieldPosition) {
    std::string tail;
    const auto blank = lineText.rfind(' ');
    if (blank != std::string::npos && blank + 1 < lineText.size() && blank + 1 >= wrapFrom) {
        tail = lineText.substr(blank + 1);
        lineText.resize(blank);
    }
    storeDescriptionLine(lineText);

    catalog.go(cursorRecord);
    catalog.skip(1);
    catalog.insertBlankRecord();
    catalog.field(Listing::entryTypeField).setInteger(Listing::continuationLine);

    // On the last window row the line down has scrolled the page already.
    const bool scrolls = cursorRow + 1 == height;
    lineDown();
    descriptionLines_.push_back(cursorRecord);
    if (!scrolls) drawPage();
    drawEntryLines();
    catalog.go(cursorRecord);
    lineText = tail;
    fieldPosition = static_cast<int>(tail.size());
}

// The line text into characters 1 to 45 of the current record; the rest
// of DESCRIPTIO (the separator and the owner) stays as it is.
void DirectoryEditor::storeDescriptionLine(const std::string& lineText) {
    DataField field = catalog.field(Listing::descriptionField);
    const std::string stored = field.getText();
    const std::string rest = stored.size() > lineWidth ? stored.substr(lineWidth) : "";
    field.setText(EditorRows::fitted(lineText, lineWidth) + rest);
}

// Every visible line of the description being edited in red on grey.
void DirectoryEditor::drawEntryLines() {
    ScreenStateGuard state;
    theScreen->setForeground(red);
    theScreen->setBackground(lightGrey);
    for (long record : descriptionLines_) {
        const long row = record - cursorRecord + cursorRow;
        if (row < 0 || row >= height) continue;
        catalog.go(record);
        theScreen->setCursor(x + EditorRows::descriptionColumn, listRow(static_cast<int>(row)));
        theScreen->write(description(1, lineWidth));
    }
}

void DirectoryEditor::removeEmptyContinuationLines() {
    goToHead();
    catalog.skip(1);
    while (!catalog.eof() && Listing::isContinuationLine(catalog)) {
        if (!isBlank(catalog.field(Listing::descriptionField).getText())) {
            catalog.skip(1);
            continue;
        }
        ShownWindow window(white, green);
        window.newLine() << " Removing empty description.";
        // The record that moves up into this place is looked at next.
        catalog.removeRecord();
    }
}

// ---- marks ----

void DirectoryEditor::toggleDeleted() {
    catalog.go(cursorRecord);
    goToHead();
    if (catalog.isDeleted())
        catalog.recall();
    else
        catalog.deleteRecord();
    const long row = catalog.recNo() - cursorRecord + cursorRow;
    if (row >= 0 && row < height) {
        theScreen->setCursor(x + 1, listRow(static_cast<int>(row)));
        writeMarker(Listing::kindValue(catalog), catalog.isDeleted());
    }
    writePointer();
}

void DirectoryEditor::toggleInvisible() {
    catalog.go(cursorRecord);
    goToHead();
    if (Listing::kindCharacter(catalog) == Listing::fileKind) {
        const bool invisible = catalog.field(Listing::entryTypeField).raw()[0] == '-';
        catalog.field(Listing::entryTypeField)
            .setInteger(invisible ? Listing::fileEntry : Listing::invisibleFileEntry);
    }
    drawPage();
}

// ---- inserted lines ----

void DirectoryEditor::insertCommentLine() {
    catalog.go(cursorRecord);
    goToHead();
    moveCursorTo(catalog.recNo());
    catalog.go(cursorRecord);
    catalog.insertBlankRecord();
    catalog.field(Listing::entryTypeField).setInteger(Listing::commentLine);
    drawPage();
}

// The new line joins the group above the cursor, so never after a comment
// line nor at the top.
void DirectoryEditor::insertContinuationLine() {
    if (cursorRecord <= 1) return;
    catalog.go(cursorRecord - 1);
    if (Listing::kindCharacter(catalog) == Listing::commentKind) return;
    catalog.go(cursorRecord);
    catalog.insertBlankRecord();
    catalog.field(Listing::entryTypeField).setInteger(Listing::continuationLine);
    drawPage();
}

// ---- the file and the entry ----

bool DirectoryEditor::cursorToFileEntryHead() {
    catalog.go(cursorRecord);
    goToHead();
    moveCursorTo(catalog.recNo());
    catalog.go(cursorRecord);
    return Listing::kindCharacter(catalog) == Listing::fileKind;
}

// Renames the head's file on disk. DOSNAME takes the new name only when
// the file got it; an existing file is never replaced.
void DirectoryEditor::renameFile() {
    if (!cursorToFileEntryHead()) return;
    const std::string name = catalog.field(Listing::dosNameField).getText(3);
    // A name that is no plain file name cannot be a file of the folder.
    if (!isPlainFileName(name)) return;
    const std::string oldPath = listedFilePath(catalog.directoryPath(), name);
    if (oldPath.empty()) return;

    EditingModes modes(theKeyboard->autoExit, false);
    std::string typed = name;
    TextInput field(typed, EditorRows::nameWidth);
    theScreen->setCursor(x + EditorRows::nameColumn, listRow(cursorRow));
    if (runField(field) != Key::esc) {
        const std::string newName = eightDotThree(typed);
        if (!isPlainFileName(newName)) {
            showError("\"" + newName + "\" cannot be a file name.");
        } else if (newName != name) {
            const int error = ::renameFile(oldPath, targetFilePath(catalog.directoryPath(), newName));
            catalog.go(cursorRecord);
            if (error == 0)
                catalog.field(Listing::dosNameField).setText(std::string_view(newName));
            else
                showError("Cannot rename " + name + " to " + newName + ": " + SystemError(error).text());
        }
    }
    drawPage();
}

// Name, size, date and owner of the head in a form on its row.
void DirectoryEditor::changeEntry() {
    if (!cursorToFileEntryHead()) return;
    EditingModes modes(theKeyboard->autoExit, false);
    const int row = listRow(cursorRow);
    std::string owner = description(Listing::ownerColumn + 1, Listing::ownerWidth);
    owner.erase(owner.find_last_not_of(' ') + 1);

    RecordForm form(catalog, red, lightGrey);
    form.addField(Listing::dosNameField, "", x + EditorRows::nameColumn - 1, row);
    form.addField(Listing::sizeField, "", x + EditorRows::sizeColumn - 1, row);
    form.addField(Listing::dateField, "", x + EditorRows::dateColumn - 1, row);
    form.addItem(std::make_unique<TextInput>(owner, EditorRows::ownerFieldWidth), "",
                 x + EditorRows::ownerFieldColumn - 1, row);
    theScreen->setCursor(x + EditorRows::descriptionColumn, row);
    theScreen->write("Owner: ");
    form.loadFields();
    form.drawItems();
    if (form.run() != Key::esc) {
        catalog.go(cursorRecord);
        form.storeFields();
        const std::string stored = catalog.field(Listing::descriptionField).getText();
        catalog.field(Listing::descriptionField)
            .setText(EditorRows::fitted(stored, Listing::ownerColumn) + owner);
    }
    drawPage();
}
