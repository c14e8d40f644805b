#include "catalog/catalog.h"

#include <memory>

#include "catalog/controltables.h"
#include "wnbbase/asciitext.h"
#include "wnbbase/dospath.h"
#include "wnbbase/errors.h"
#include "wnbbase/fileops.h"
#include "wnbbase/tableguard.h"
#include "wnbio/picklist.h"
#include "wnbio/window.h"

namespace {

constexpr std::size_t baseNameLength = 8;

}  // namespace

Catalog theCatalog;

std::string listingFolderOf(std::string_view listingName) {
    requirePlainFileName(listingName);
    // The table layer ends a table's name at its first blank, so such a
    // name would open some other file.
    if (listingName.find(' ') != std::string_view::npos)
        throw MessageError("Listing name \"" + std::string(listingName) + "\" holds a blank.");
    if (listingName.size() < baseNameLength)
        throw MessageError("Listing name \"" + std::string(listingName) +
                           "\" is too short: its eighth character names its folder.");
    return std::string("DIRFILES\\") + listingName[baseNameLength - 1] + "\\";
}

std::string listingBaseName(std::string_view listingName) {
    listingFolderOf(listingName);
    if (listingName.size() > baseNameLength && listingName[baseNameLength] != '.')
        throw MessageError("Listing name \"" + std::string(listingName) +
                           "\" is not an 8.3 name with an eight-character base name.");
    return std::string(listingName.substr(0, baseNameLength));
}

Catalog::Catalog() = default;

std::string Catalog::listingTableName() const { return listingBaseName(listingName_) + ".DBF"; }

std::string Catalog::workListingPath() const {
    const std::string listing = listingFolder_ + listingTableName();
    return dryRun_ ? dryRun_->shadowOf(listing) : listing;
}

std::string Catalog::workFolder() const { return dryRun_ ? dryRun_->folder() : listingFolder_; }

std::string Catalog::readOnlyText() const { return listingFolder_ + listingName_ + " is read-only"; }

std::string Catalog::refusalText() const {
    switch (selection_) {
    case Selection::listingReadOnly:
        return readOnlyText();
    case Selection::listingMiscounted:
        return miscountedText_;
    default:
        return inUseText();
    }
}

std::string Catalog::inUseText() const {
    return "Directory " + std::to_string(directoryNumber_) + " of " + areaName_ +
           " is being edited by another operator";
}

std::string Catalog::unreadableFolderText(int errorNumber) const {
    std::string text;
    const auto add = [&text](const std::string& fact) { text += (text.empty() ? "" : "; ") + fact; };
    // The blank disk of a directory without a disk name is never online.
    if (!online_ && !diskName_.empty()) add("disk " + diskName_ + " is offline");
    if (isAsciiLetter(driveLetter_)) {
        const DriveMapping drive = driveMapping(driveLetter_);
        const std::string letter = std::string(1, driveLetter_) + ":";
        if (drive.state == DriveMapping::noEntry)
            add("drive " + letter + " has no dosdevices entry (" + drive.entry + " is missing)");
        else if (drive.state == DriveMapping::targetMissing)
            add("drive " + letter + " leads to " + drive.target + ", which is missing (" + drive.entry + ")");
    }
    return text.empty() ? SystemError(errorNumber).text() : text;
}

long Catalog::directoryCount(std::string_view areaName) const {
    DataBase areaTable(areaFolder_ + std::string(areaName));
    OpenTable open(areaTable);
    long count = areaTable.recCount();
    open.close();
    return count;
}

bool Catalog::pickArea() {
    DataBase areas(AreaNames::fileName);
    OpenTable open(areas);
    areas.field(AreaNames::areaName.name);

    PickList list(15, 4, 11, 15, std::make_unique<FieldPickListSource>(areas, AreaNames::areaName.name));
    list.setDefaultColors();
    list.setTitle("AREAS");
    areaPosition_ = list.run(1, areas.recCount(), areaPosition_);
    if (areaPosition_ > 0) {
        areas.go(areaPosition_);
        areaName_ = areas.field(AreaNames::areaName.name).getText(3);
    }
    open.close();
    return areaPosition_ < 1;
}

bool Catalog::pickDirectory() {
    DataBase areaTable(areaTableName());
    OpenTable open(areaTable);
    areaTable.field(AreaTable::description.name);
    if (areaTable.recCount() == 0) {
        // An empty list would show a box without a word; the operator goes
        // back to the areas knowing why.
        open.close();
        directoryNumber_ = 0;
        showMessage("File Directories", "Area " + areaName_ + " has no directories.");
        return true;
    }

    PickList list(15, 4, 45, 15, std::make_unique<FieldPickListSource>(areaTable, AreaTable::description.name));
    list.setColors(red, cyan);
    list.setTitle("File Directories");
    directoryNumber_ = list.run(1, areaTable.recCount(), directoryNumber_);
    if (directoryNumber_ > 0) {
        areaTable.go(directoryNumber_);
        readDirectoryRecord(areaTable);
        makeWorkingCopy();
    }
    open.close();
    return !(directoryNumber_ > 0 && isOpen());
}

void Catalog::selectDirectory(std::string_view areaName, long number) {
    areaName_ = areaName;
    DataBase areaTable(areaTableName());
    OpenTable open(areaTable);
    if (number < 1 || number > areaTable.recCount()) throw MessageError("Invalid directory number.");
    directoryNumber_ = number;
    areaTable.go(number);
    readDirectoryRecord(areaTable);
    open.close();
    makeWorkingCopy();
}

void Catalog::readDirectoryRecord(DataBase& areaTable) {
    listingName_ = areaTable.field(AreaTable::listingName.name).getText(3);
    directoryPath_ = areaTable.field(AreaTable::path.name).getText(3);
    directoryDescription_ = areaTable.field(AreaTable::description.name).getText(3);
    diskName_ = areaTable.field(AreaTable::diskName.name).getText(3);
    readDiskRecord();
    if (driveLetter_ != ' ') directoryPath_ = std::string(1, driveLetter_) + ":" + directoryPath_;
}

// Searches the disk table from its first record. The comparison comes before
// the end test, so a blank disk name finds the blank record of end-of-table.
void Catalog::readDiskRecord() {
    DataBase disks(DiskNames::fileName);
    OpenTable open(disks);
    disks.field(DiskNames::diskName.name);
    while (disks.field(DiskNames::diskName.name).getText(3) != diskName_) {
        if (disks.eof()) throw TableError(diskName_ + " not a valid disk name.");
        disks.skip(1);
    }
    driveLetter_ = static_cast<char>(disks.field(DiskNames::driveLetter.name).raw()[0]);
    online_ = disks.field(DiskNames::online.name).getLogical();
    cdRom_ = disks.field(DiskNames::cdRom.name).getLogical();
    diskNumber_ = static_cast<std::int16_t>(disks.field(DiskNames::diskNumber.name).getInteger());
    open.close();
}

namespace {

MessageError cannotCopy(const std::string& listing, int error) {
    return MessageError("Can't create temporary file for:\r\n" + listing + "\r\n" + SystemError(error).text());
}

// Lets go of a directory taken for a working copy unless the copy is made:
// a failure on the way removes what was written into it.
class DirectoryTaken {
public:
    explicit DirectoryTaken(DirectoryLock& lock) noexcept : lock_(lock) {}
    ~DirectoryTaken() {
        if (!kept_) lock_.release(true);
    }
    DirectoryTaken(const DirectoryTaken&) = delete;
    DirectoryTaken& operator=(const DirectoryTaken&) = delete;
    void keep() noexcept { kept_ = true; }

private:
    DirectoryLock& lock_;
    bool kept_ = false;
};

// The listing as a table of its own, read under the directory lock before
// it is copied: a damaged listing is named by its own name, and one whose
// header counts fewer records than it holds is refused (its text).
std::string listingRefusal(const std::string& listing) {
    DataBase table(listing);
    OpenTable open(table);
    std::string refusal = miscountedListingText(table);
    open.close();
    return refusal;
}

}  // namespace

void Catalog::makeWorkingCopy() {
    listingFolder_ = listingFolderOf(listingName_);
    const std::string baseName = listingBaseName(listingName_);
    discardWorkingCopy();
    setFileName(listingFolder_ + baseName + ".$$$");
    replacedLeftover_ = false;
    miscountedText_.clear();
    if (dryRun_) {
        makeDryRunCopy(baseName + ".$$$");
        return;
    }
    const std::string listing = listingFolder_ + listingName_;

    // Nothing could save or sort a read-only listing: it is refused before
    // any work is done on it.
    if (isReadOnlyFile(listing)) {
        selection_ = Selection::listingReadOnly;
        return;
    }
    switch (directory_.take(listingFolder_, baseName)) {
    case LockResult::Locked:
        break;
    case LockResult::HeldByOther:
        selection_ = Selection::inUse;
        return;
    case LockResult::Failed:
        throw cannotCopy(listing, directory_.error());
    }
    DirectoryTaken taken(directory_);
    replacedLeftover_ = directory_.foundLeftover();
    // The copy is always the program's own writable file, whatever the
    // listing's permission bits, so that it can be changed and removed.
    if (int error = directory_.fillWorkingCopy(listing)) throw cannotCopy(listing, error);
    miscountedText_ = listingRefusal(listing);
    if (!miscountedText_.empty()) {
        selection_ = Selection::listingMiscounted;
        return;
    }
    open();
    listingName_ = baseName + ".$$$";
    selection_ = Selection::open;
    taken.keep();
}

// The same refusals as the real selection, asked of the installation: a
// read-only listing, a directory that another job holds (asked of its
// working copy, whose lock is the directory lock, without keeping it), a
// miscounted listing. A working copy left behind is reported where the
// real run would replace it: at the directory's first work in the run. A
// folder in which the real run could not make its working copy stops the
// dry run with the same words.
void Catalog::makeDryRunCopy(const std::string& workingName) {
    if (isReadOnlyFile(listingFolder_ + listingName_)) {
        selection_ = Selection::listingReadOnly;
        return;
    }
    const bool firstWork = !dryRun_->hasShadow(listingFolder_ + listingTableName());
    if (fileExists(fileName())) {
        if (probeLock(fileName()) == LockResult::HeldByOther) {
            selection_ = Selection::inUse;
            return;
        }
        replacedLeftover_ = firstWork;
    }
    const std::string listing = listingFolder_ + listingName_;
    // The real run makes its working copy in the listing's folder, or opens
    // the one left behind there.
    if (!opensForWriting(fileName()))
        if (int error = canMakeFilesIn(listingFolder_)) throw cannotCopy(listing, error);
    const std::string copy = dryRun_->folder() + workingName;
    if (int error = copyFile(workListingPath(), copy, CopyAccess::ownWritable)) throw cannotCopy(listing, error);
    miscountedText_ = listingRefusal(listing);
    if (!miscountedText_.empty()) {
        removeWorkFile(copy);
        selection_ = Selection::listingMiscounted;
        return;
    }
    setFileName(copy);
    listingName_ = workingName;
    open();
    selection_ = Selection::open;
}

// Only a working copy that this catalog holds open is deleted: a file of the
// same name that another operator holds, or one already turned into the
// listing, is left alone. The file goes while it is still locked, so that
// no other operator's fresh copy of that name can go in its place. What
// the copy fails to write as it closes does not matter, as the copy is
// gone; so this never fails, and a guard can call it on the way out of a
// failure.
void Catalog::discardWorkingCopy() {
    if (isOpen()) {
        removeWorkFile(fileName());
        try {
            close();
        } catch (const MessageError&) {
            // Closed all the same: the table layer lets go of a table whose
            // close failed.
        }
    }
    directory_.release(false);
}
