// Moving and copying tagged entries, with their files, to another
// directory; and the tagging of entries that the editor's moving modes use.
#pragma once

#include <vector>

class Catalog;
class KeyBar;

// The steps of a move, in the order in which they happen. The order keeps
// every file on disk and named by at least one listing whenever the program
// stops: each file is first put into the target folder beside its original
// (as a second name of the file, or as a copy checked against it), its
// entry goes into the target's working copy, then the target listing is
// saved, naming every file put there; only then are the originals removed
// and their entries marked deleted in the source's working copy, which the
// editor's save makes the source listing.
enum class MoveStep {
    filePlaced,       // one file is in the target folder, its original still in place
    entryCopied,      // its entry is in the target's working copy
    targetSaved,      // the target listing names every file placed
    originalRemoved   // one original is gone and its entry marked deleted
};

// The listing editor as the moving of files works with it: its listing,
// its cursor, its tags and the marks on its rows. The directory editor
// implements it.
class TaggingEditor {
public:
    // The working copy of the listing being edited.
    virtual Catalog& editedListing() = 0;
    // The record under the cursor.
    virtual long recordUnderCursor() const = 0;
    // The heads of the tagged groups, in the order in which they were tagged.
    virtual std::vector<long>& tags() = 0;
    // Shows the tag mark on the row of a head line, or takes it away, when
    // that row is on the screen.
    virtual void showTagMark(long head, bool tagged) = 0;
    // Told after each step of a move, in the order of MoveStep; nothing by
    // default. A test stops the program here.
    virtual void moveStepDone(MoveStep step) { (void)step; }

protected:
    ~TaggingEditor() = default;
};

// The items of the file moving mode's key bar: <CR> Move Files, <SPACE> Tag
// Entry, <A> Tag All Entries. The bar has the editor's colours.
void fillMoveKeyBar(KeyBar& bar);

// One key of the file moving mode that the cursor keys did not take; true
// when the mode ends: Enter (which moves the tagged entries, if any) or Esc.
bool handleTagKey(TaggingEditor& editor, unsigned key);

// Tags the group under the cursor (its head line), or takes its tag away.
void toggleTag(TaggingEditor& editor);
// Tags the head of every group not marked deleted, comment lines too, in
// listing order; earlier tags go (a deleted head loses its mark).
void tagAll(TaggingEditor& editor);
// The tag mark on the row of every tagged head that is on the screen.
void drawTagMarks(TaggingEditor& editor);

// Lets the operator choose the target directory and whether the originals
// go, then copies or moves every tagged entry with its description lines
// and its file, in the order tagged, and saves the target listing. A
// target that another operator holds is refused before anything moves; an
// entry whose file cannot be copied stays where it is, with the reason
// shown; any other failure ends the operation and is shown. The moved
// entries are left marked deleted in the source's working copy.
void moveTaggedEntries(TaggingEditor& editor);
