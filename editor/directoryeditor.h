// The editor of one directory's listing: the working copy shown as a
// scrolling list, one row per listing record, changed with single keys.
#pragma once

#include <string>
#include <vector>

#include "maintenance/movefiles.h"
#include "wnbio/keybar.h"
#include "wnbio/tablebrowser.h"
#include "wnbio/textviewer.h"

class Catalog;
class MessageWindow;

class DirectoryEditor : public TableBrowser, public TaggingEditor {
public:
    // Over the working copy that the catalog holds while a directory is
    // selected; made once, run once for each directory chosen. The key bar
    // and the owner display chosen stay from one run to the next.
    explicit DirectoryEditor(Catalog& catalog);

    // The whole editing run of the directory the catalog has selected: the
    // check offered, the listing browsed and edited until it is saved or
    // abandoned; the working copy is gone afterwards.
    void run() override;

    void drawPage() override;
    bool handleKey(unsigned key) override;
    void drawRow() override;

    // What the moving of files works with.
    Catalog& editedListing() override { return catalog; }
    long recordUnderCursor() const override { return cursorRecord; }
    std::vector<long>& tags() override { return taggedEntries; }
    void showTagMark(long head, bool tagged) override;

protected:
    // The table on the head of the current record's group, or on the head
    // of the next group (end-of-table after the last).
    void goToHead();
    void goToNextHead();

    Catalog& catalog;
    bool tagMode = false;
    bool secondKeyBar = false;
    // The group being drawn is headed by an invisible or a new-file entry;
    // carried from row to row while a page is drawn.
    bool dimEntry = false;
    bool showOwner = false;
    int dimColour = 7;
    // Heads of the groups tagged while a moving mode runs.
    std::vector<long> taggedEntries;
    KeyBar keyBar1;
    KeyBar keyBar2;
    TextViewer helpViewer;
    // The text of the last search, offered again by the next one, in this
    // directory or another.
    std::string searchText;

private:
    // The run's steps.
    bool refuseReadOnlyListing();
    bool askForCheck();
    void browseGuarded();
    // The browser needs a record: an empty listing gets one empty comment
    // line.
    void giveEmptyListingALine();
    void keepChangesAfterFailure(const std::string& failure);
    bool exitDialog();

    // Cursor moves.
    void moveCursorTo(long record);
    void previousGroup();
    void nextGroup();
    void switchKeyBar();
    void toggleOwnerDisplay();
    // Runs a command that leaves the listing as it is (help, export): its
    // failure is shown in the "ERROR" box and the operator stays in the
    // listing with every change kept.
    template <typename Command>
    void runSafely(Command command);
    void showHelp();
    void exportToFile();
    // E: the file of the entry under the cursor in the archive contents
    // viewer when its extension has an archiver, else as text; a failure
    // is shown in the "ERROR" box.
    void examineFile();
    void examine(const std::string& name);

    // Moving groups, search and sort on exit.
    void fileMovingMode();
    void entryMovingMode();
    // Whether a moving mode starts with the group under the cursor tagged.
    enum class ModeStart { untagged, cursorGroupTagged };
    // Reads keys with the mode's key bar shown until the handler returns
    // true; the cursor keys and Left and Right move the cursor.
    template <typename KeyHandler>
    void runMovingMode(KeyBar& bar, ModeStart start, KeyHandler handleModeKey);
    bool moveCursorByKey(unsigned key);
    void moveTaggedEntry();
    void searchListing();
    bool sortOnExit(MessageWindow& window);
    bool sortFailed(const std::string& failure);
    void cursorIntoListing();

    // Row drawing.
    void writeMarker(long kind, bool deleted);
    void writeEntryColumns();
    std::string description(int first, int count);

    // Entry editing.
    void editEntry();
    void editComment();
    void editDescription();
    void wrapWord(std::string& lineText, int& fieldPosition);
    void storeDescriptionLine(const std::string& lineText);
    void drawEntryLines();
    void removeEmptyContinuationLines();
    void toggleDeleted();
    void toggleInvisible();
    void insertCommentLine();
    void insertContinuationLine();
    void renameFile();
    void changeEntry();
    // The cursor onto the head of its group; false when the head is no
    // file entry (visible or not), which R and C leave alone.
    bool cursorToFileEntryHead();

    // The record numbers of the description being edited, head first.
    std::vector<long> descriptionLines_;
};
