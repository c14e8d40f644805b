#include "maintenance/movefiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/listedfile.h"
#include "catalog/listing.h"
#include "catalog/workingcopyguard.h"
#include "maintenance/commit.h"
#include "maintenance/shownwindow.h"
#include "wnbbase/dospath.h"
#include "wnbbase/fileops.h"
#include "wnbio/keybar.h"
#include "wnbio/keyboard.h"

namespace {

// The window of the transfer: its text rectangle.
constexpr int windowLeft = 10;
constexpr int windowTop = 9;
constexpr int windowRight = 69;
constexpr int windowBottom = 14;

bool namesFile(DataBase& listing) {
    const char kind = Listing::kindCharacter(listing);
    return kind == Listing::fileKind || kind == Listing::newFileKind;
}

std::string entryName(DataBase& listing) { return listing.field(Listing::dosNameField).getText(3); }

// The first description line of an entry as stored.
std::string firstLine(DataBase& listing) {
    return listing.field(Listing::descriptionField).getText().substr(0, Listing::descriptionLineWidth);
}

MessageError cannotCopy(const std::string& target, const std::string& reason) {
    return MessageError("Cannot copy to file: \r\n " + target + "\r\n " + reason);
}

// ---- the target directory ----

// The directory the entries go to, with a working copy of its own. This is
// the one place where the target listing is taken and let go: its working
// copy is locked from the choice of the directory until the listing is
// saved, and thrown away on every other way out.
class TargetDirectory {
public:
    explicit TargetDirectory(const Catalog& source) : source_(source) {}

    // Lets the operator pick an area and a directory until one can take
    // the entries; false when the area list is left, or the directory
    // chosen is the source itself.
    bool pick();
    // Makes the working copy the target listing; false when that was given
    // up (the changes are kept under a recovery name).
    bool save() { return commitListing(target_); }
    Catalog& catalog() { return target_; }

private:
    bool isSource() const;
    // Why the chosen directory cannot take entries, in one line; empty
    // when it can.
    std::string refusal() const;

    const Catalog& source_;
    Catalog target_;
    WorkingCopyGuard workingCopy_{target_};
};

bool TargetDirectory::pick() {
    for (;;) {
        if (target_.pickArea()) return false;
        target_.pickDirectory();
        // The directory list left without a choice goes back to the areas.
        if (target_.directoryNumber() < 1) continue;
        if (isSource()) {
            target_.discardWorkingCopy();
            return false;
        }
        const std::string refused = refusal();
        if (refused.empty()) return true;
        target_.discardWorkingCopy();
        showError(refused);
    }
}

// The same listing, or the same folder reached another way (letter case,
// another drive letter mapped to it): moving a file onto itself would
// remove it.
bool TargetDirectory::isSource() const {
    return target_.fileName() == source_.fileName() || target_.directoryPath() == source_.directoryPath() ||
           isSameFile(target_.fileName(), source_.fileName()) ||
           isSameFile(target_.directoryPath(), source_.directoryPath());
}

std::string TargetDirectory::refusal() const {
    const std::string listing = target_.listingFolder() + target_.listingTableName();
    if (isReadOnlyFile(listing)) return listing + " is read-only: it cannot be changed.";
    if (!target_.isOpen()) return target_.refusalText() + ".";
    return {};
}

// Offline and CD-ROM directories take no files: told in the window, which
// waits for a key. True when the target is refused.
bool refusesFiles(const Catalog& target, ShownWindow& window) {
    const char* kind = !target.isOnline() ? "OFFLINE" : target.isCdRom() ? "CD-ROM" : nullptr;
    if (!kind) return false;
    window.newLine() << " Cannot copy to " << kind << " directory:";
    window.newLine() << " " << target.directoryDescription();
    window.waitForReader();
    return true;
}

// True when the operator wants the originals deleted; the window is then
// titled "Moving Files".
bool originalsToGo(ShownWindow& window) {
    window.newLine() << " Delete original files (Y/N)? ";
    const unsigned key = window.readKey(KeyInput("YNyn"));
    if (key != 'Y' && key != 'y') return false;
    window.setTitle("Moving Files");
    window.frame().draw();
    window.clear();
    return true;
}

// ---- the names of the target listing ----

// Where each name being transferred first stands among the target's
// entries not marked deleted (an entry marked deleted goes at the save, so
// it is no entry to keep). Found in one pass and kept up to date as records
// are written and inserted, so that a long target listing is read once and
// not once for every entry.
class TargetNames {
public:
    TargetNames(DataBase& target, std::unordered_set<std::string> wanted);

    std::optional<long> find(const std::string& name);
    // The record now holds newName (and held oldName before).
    void written(long record, const std::string& oldName, const std::string& newName);
    // A record was inserted there: the records from there on moved down.
    void inserted(long record);

private:
    bool isWanted(const std::string& name) const { return wanted_.count(name) != 0; }
    void searchAgain(const std::string& name);

    DataBase& target_;
    std::unordered_set<std::string> wanted_;
    std::unordered_map<std::string, long> first_;
    // Names whose first record was overwritten: found again when asked for.
    std::unordered_set<std::string> lost_;
};

TargetNames::TargetNames(DataBase& target, std::unordered_set<std::string> wanted)
    : target_(target), wanted_(std::move(wanted)) {
    for (target_.goTop(); !target_.eof(); target_.skip(1)) {
        if (target_.isDeleted()) continue;
        const std::string name = entryName(target_);
        if (isWanted(name)) first_.emplace(name, target_.recNo());
    }
}

std::optional<long> TargetNames::find(const std::string& name) {
    if (lost_.count(name)) searchAgain(name);
    const auto found = first_.find(name);
    if (found == first_.end()) return std::nullopt;
    return found->second;
}

void TargetNames::searchAgain(const std::string& name) {
    lost_.erase(name);
    first_.erase(name);
    for (target_.goTop(); !target_.eof(); target_.skip(1)) {
        if (!target_.isDeleted() && entryName(target_) == name) {
            first_.emplace(name, target_.recNo());
            return;
        }
    }
}

void TargetNames::written(long record, const std::string& oldName, const std::string& newName) {
    if (oldName == newName) return;
    const auto old = first_.find(oldName);
    if (old != first_.end() && old->second == record) {
        first_.erase(old);
        lost_.insert(oldName);
    }
    if (!isWanted(newName) || lost_.count(newName)) return;
    const auto place = first_.find(newName);
    if (place == first_.end())
        first_.emplace(newName, record);
    else
        place->second = std::min(place->second, record);
}

void TargetNames::inserted(long record) {
    for (auto& place : first_)
        if (place.second >= record) ++place.second;
}

// ---- one entry ----

bool sameStructure(const DataBase& a, const DataBase& b) {
    if (a.fieldCount() != b.fieldCount()) return false;
    for (int i = 0; i < a.fieldCount(); ++i) {
        const FieldDefinition one = a.fieldDefinition(i), other = b.fieldDefinition(i);
        if (one.name != other.name || one.type != other.type || one.width != other.width ||
            one.decimals != other.decimals)
            return false;
    }
    return true;
}

// The transfer of the tagged entries into the target, entry by entry, and
// the removal of the originals once the target listing names their files.
class EntryTransfer {
public:
    EntryTransfer(TaggingEditor& editor, Catalog& target, ShownWindow& window, bool moving);

    // One tagged entry: its file into the target folder, its records into
    // the target's working copy. A failure leaves the entry as it was.
    void transferEntry(long record);
    // The originals of the entries moved go, and their entries are marked
    // deleted; an original that cannot go keeps its entry.
    void removeOriginals();

private:
    enum class Keep { source, target, both };
    // An entry moved: its head in the source, its file's two paths (empty
    // for a line without a file).
    struct Moved {
        long record;
        std::string original;
        std::string copy;
    };

    void placeFile(const std::string& original, const std::string& copy);
    Keep askWhichToKeep(const std::string& name, long record, long existing);
    void copyGroup(long record, Keep keep);
    void copyRecord();
    std::unordered_set<std::string> namesOfTaggedFiles();

    TaggingEditor& editor_;
    Catalog& source_;
    Catalog& target_;
    ShownWindow& window_;
    const bool moving_;
    TargetNames names_;
    // The fields of the target that the source has too, when the two
    // tables are not of one structure (a record is then copied by field).
    std::vector<std::pair<DataField, DataField>> commonFields_;
    bool sameStructure_;
    std::vector<Moved> moved_;
};

EntryTransfer::EntryTransfer(TaggingEditor& editor, Catalog& target, ShownWindow& window, bool moving)
    : editor_(editor),
      source_(editor.editedListing()),
      target_(target),
      window_(window),
      moving_(moving),
      names_(target, namesOfTaggedFiles()),
      sameStructure_(sameStructure(source_, target_)) {
    if (sameStructure_) return;
    for (int i = 0; i < target_.fieldCount(); ++i) {
        const std::string name = target_.fieldDefinition(i).name;
        for (int j = 0; j < source_.fieldCount(); ++j)
            if (source_.fieldDefinition(j).name == name) commonFields_.emplace_back(target_.field(name), source_.field(name));
    }
}

std::unordered_set<std::string> EntryTransfer::namesOfTaggedFiles() {
    std::unordered_set<std::string> names;
    for (long record : editor_.tags()) {
        source_.go(record);
        if (namesFile(source_)) names.insert(entryName(source_));
    }
    return names;
}

void EntryTransfer::transferEntry(long record) {
    source_.go(record);
    Keep keep = Keep::both;
    Moved moved{record, {}, {}};
    if (namesFile(source_)) {
        const std::string name = entryName(source_);
        requirePlainFileName(name);
        window_.clear();
        window_.newLine() << " File: " << name;
        window_.newLine() << " Path: " << target_.directoryPath();
        moved.original = listedFilePath(source_.directoryPath(), name);
        moved.copy = targetFilePath(target_.directoryPath(), name);
        if (moved.original.empty()) throw cannotCopy(moved.copy, source_.directoryPath() + name + " does not exist.");
        placeFile(moved.original, moved.copy);
        editor_.moveStepDone(MoveStep::filePlaced);
        if (const std::optional<long> existing = names_.find(name)) keep = askWhichToKeep(name, record, *existing);
    }
    window_.newLine() << " Moving description...";
    copyGroup(record, keep);
    editor_.moveStepDone(MoveStep::entryCopied);
    if (moving_) moved_.push_back(std::move(moved));
}

// Puts the file into the target folder, replacing a file of that name
// there, and leaves the original in place. A move gives the file its new
// name as a second name where the folders share a file system and no file
// has the name yet; otherwise the data is copied, and for a move the copy
// is compared with the original before anything relies on it.
void EntryTransfer::placeFile(const std::string& original, const std::string& copy) {
    if (moving_ && linkFile(original, copy) == 0) return;
    if (int error = copyFile(original, copy)) throw cannotCopy(copy, SystemError(error).text());
    if (!moving_) return;
    bool same = false;
    if (int error = compareFiles(original, copy, same)) throw cannotCopy(copy, SystemError(error).text());
    if (!same) throw cannotCopy(copy, "The copy differs from the original.");
}

EntryTransfer::Keep EntryTransfer::askWhichToKeep(const std::string& name, long record, long existing) {
    window_.clear();
    window_.newLine() << " An entry for " << name << " already exists.";
    source_.go(record);
    window_.newLine() << " (1) " << firstLine(source_);
    target_.go(existing);
    window_.newLine() << " (2) " << firstLine(target_);
    window_.newLine();
    writeHotLetters(window_, {" Keep <", "1", ">, <", "2", ">, or <", "B", ">oth: "});
    const unsigned key = window_.readKey(KeyInput("12Bb"));
    source_.go(record);
    return key == '1' ? Keep::source : key == '2' ? Keep::target : Keep::both;
}

// The group's records into the target: appended at its end (both kept),
// or over the existing entry's records (the source's kept), with lines
// inserted where the source has more and the target's surplus lines marked
// deleted. Keeping the target's entry writes nothing. The source stands on
// the group's head, the target on the existing entry.
void EntryTransfer::copyGroup(long record, Keep keep) {
    if (keep == Keep::target) return;
    source_.go(record);
    for (;;) {
        if (keep == Keep::both) target_.appendBlank();
        copyRecord();
        source_.skip(1);
        if (source_.eof() || !Listing::isContinuationLine(source_)) break;
        if (keep == Keep::source) {
            target_.skip(1);
            if (target_.eof() || !Listing::isContinuationLine(target_)) {
                target_.insertBlankRecord();
                names_.inserted(target_.recNo());
            }
        }
    }
    if (keep == Keep::source) Listing::deleteFollowingContinuationLines(target_);
}

// The source's current record into the target's, not marked deleted: a
// copy of a moved entry arrives undeleted.
void EntryTransfer::copyRecord() {
    const std::string oldName = entryName(target_);
    target_.markChanged();
    if (sameStructure_) {
        std::memcpy(target_.recordBuffer(), source_.recordBuffer(), source_.recordWidth());
    } else {
        target_.blank();
        for (auto& [to, from] : commonFields_) to.assignFrom(from);
    }
    target_.recall();
    names_.written(target_.recNo(), oldName, entryName(target_));
}

void EntryTransfer::removeOriginals() {
    for (const Moved& entry : moved_) {
        if (!entry.original.empty()) {
            // The file must still be where the target listing names it.
            if (!fileExists(entry.copy)) {
                showError(entry.copy + " is gone: " + entry.original + " stays where it is.");
                continue;
            }
            const int error = removeFile(entry.original);
            if (error != 0 && error != ENOENT) {
                showError("Cannot remove " + entry.original + ":\r\n " + SystemError(error).text() +
                          "\r\n It stays listed in both directories.");
                continue;
            }
        }
        source_.go(entry.record);
        source_.deleteRecord();
        editor_.moveStepDone(MoveStep::originalRemoved);
    }
}

}  // namespace

// ---- tagging ----

void fillMoveKeyBar(KeyBar& bar) {
    bar.addItem("CR", " Move Files ");
    bar.addItem("SPACE", " Tag Entry ");
    bar.addItem("A", " Tag All Entries");
}

bool handleTagKey(TaggingEditor& editor, unsigned key) {
    switch (key) {
        case Key::enter:
            if (!editor.tags().empty()) moveTaggedEntries(editor);
            return true;
        case Key::esc:
            return true;
        case ' ':
            toggleTag(editor);
            return false;
        case 'A':
        case 'a':
            tagAll(editor);
            drawTagMarks(editor);
            return false;
        default:
            return false;
    }
}

void toggleTag(TaggingEditor& editor) {
    Catalog& listing = editor.editedListing();
    listing.go(editor.recordUnderCursor());
    Listing::goToGroupHead(listing);
    const long head = listing.recNo();
    std::vector<long>& tags = editor.tags();
    const auto tag = std::find(tags.begin(), tags.end(), head);
    const bool tagged = tag == tags.end();
    if (tagged)
        tags.push_back(head);
    else
        tags.erase(tag);
    editor.showTagMark(head, tagged);
}

void tagAll(TaggingEditor& editor) {
    Catalog& listing = editor.editedListing();
    std::vector<long>& tags = editor.tags();
    std::vector<long> before;
    before.swap(tags);
    for (listing.goTop(); !listing.eof(); Listing::skipPastGroup(listing))
        if (!listing.isDeleted()) tags.push_back(listing.recNo());
    // A deleted head tagged by hand before is no longer tagged.
    for (long head : before)
        if (!std::binary_search(tags.begin(), tags.end(), head)) editor.showTagMark(head, false);
}

void drawTagMarks(TaggingEditor& editor) {
    for (long head : editor.tags()) editor.showTagMark(head, true);
}

// ---- the transfer ----

void moveTaggedEntries(TaggingEditor& editor) {
    try {
        TargetDirectory target(editor.editedListing());
        if (!target.pick()) return;
        ShownWindow window(windowLeft, windowTop, windowRight, windowBottom, white, green, "Copying Files");
        if (refusesFiles(target.catalog(), window)) return;
        const bool moving = !editor.editedListing().isCdRom() && originalsToGo(window);

        EntryTransfer transfer(editor, target.catalog(), window, moving);
        for (long record : editor.tags()) {
            try {
                transfer.transferEntry(record);
            } catch (const MessageError& failure) {
                showError(failure.text());
            }
        }
        if (!target.save()) {
            if (moving) showError("The target listing was not saved: the originals stay where they are.");
            return;
        }
        editor.moveStepDone(MoveStep::targetSaved);
        if (moving) transfer.removeOriginals();
    } catch (const MessageError& failure) {
        showError(failure.text());
    }
}
