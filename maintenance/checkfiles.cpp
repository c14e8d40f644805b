#include "maintenance/checkfiles.h"

#include <algorithm>

#include "maintenance/commit.h"
#include "maintenance/diskfilelist.h"
#include "maintenance/shownwindow.h"
#include "maintenance/verify.h"
#include "catalog/catalog.h"
#include "catalog/configuration.h"
#include "catalog/listing.h"
#include "catalog/workingcopyguard.h"
#include "wnbbase/asciitext.h"
#include "wnbbase/cp437.h"

namespace {

constexpr const char* cleaningLog = "DIRCLEAN.LOG";

// From here on everything the window shows goes to the log as well. Each
// block starts with the line break that ends the block before and an empty
// line.
void startLogBlock(OutputWindow& window, const Catalog& catalog) {
    // A dry run shows the block and keeps the log as it is.
    if (!catalog.dryRun()) window.setLogFile(cleaningLog);
    window.newLine();
    window.newLine() << "AUTO-CLEANING: " << currentDateTime();
    window.newLine() << "Directory: " << catalog.areaName() << " - " << catalog.listingName() << " - "
                     << catalog.directoryDescription();
    window.newLine() << "Disk: " << catalog.diskName();
}

void reportLeftUnchanged(OutputWindow& window, std::string_view reason) {
    window.newLine() << reason;
    window.newLine() << " Listing left unchanged.";
}

// One pass over the working copy; true when a file entry's file is missing.
// deletedMatched tells whether an entry already marked deleted matched a
// file.
bool checkEntries(Catalog& catalog, DiskFileList& files, MessageWindow& window, bool& ask, BatchCounts& counts,
                  bool& deletedMatched) {
    bool missing = false;
    for (catalog.goTop(); !catalog.eof(); catalog.skip(1)) {
        window.spin();
        if (Listing::kindCharacter(catalog) != Listing::fileKind) continue;
        std::string name = catalog.field(Listing::dosNameField).getText(3);
        if (!files.find(name)) {
            window.newLine() << " " + name + " not found.";
            missing = true;
            catalog.deleteRecord();
            ++counts.entriesRemoved;
            continue;
        }
        if (catalog.isDeleted()) deletedMatched = true;
        if (verifySize(catalog, ask, window, name, files.current())) ++counts.sizesCorrected;
        if (verifyDate(catalog, ask, window, name, files.current())) ++counts.datesCorrected;
        // Each file satisfies one entry only: a second entry for it is missing.
        files.removeCurrent();
    }
    return missing;
}

void appendNewFileEntry(Catalog& catalog, const DiskFile& file, const std::string& tableName) {
    catalog.appendBlank();
    catalog.field(Listing::entryTypeField).setInteger(Listing::newFileEntry);
    catalog.field(Listing::dosNameField).setText(upperCaseAscii(tableName));
    catalog.field(Listing::sizeField)
        .setInteger(static_cast<long>(std::min<long long>(sizeInKilobytes(file.size), Listing::maximumSizeKilobytes)));
    DataField date = catalog.field(Listing::dateField);
    date.setText(listingDate(file, date.type()));
    catalog.field(Listing::downloadCountField).setInteger(0);
}

bool hasFileEntries(Catalog& catalog) {
    for (catalog.goTop(); !catalog.eof(); catalog.skip(1))
        if (Listing::kindCharacter(catalog) == Listing::fileKind) return true;
    return false;
}

// Why the catalog holds no working copy of the selected directory.
std::string refusalText(const Catalog& catalog) {
    if (catalog.selection() != Catalog::Selection::inUse) return " " + catalog.refusalText() + ".";
    return " " + catalog.listingFolder() + catalog.listingName() + " is in use by another operator.";
}

}  // namespace

CheckResult checkFiles(Catalog& catalog, bool batch, BatchCounts* counts, std::optional<DiskFileList>* unlistedFiles) {
    BatchCounts changes;
    ShownWindow window(white, blue, "Checking Files  ");
    if (batch) startLogBlock(window, catalog);
    if (!catalog.isOpen()) {
        reportLeftUnchanged(window, refusalText(catalog));
        switch (catalog.selection()) {
        case Catalog::Selection::listingReadOnly:
            return CheckResult::listingReadOnly;
        case Catalog::Selection::listingMiscounted:
            return CheckResult::listingMiscounted;
        default:
            return CheckResult::listingInUse;
        }
    }
    if (catalog.replacedLeftover())
        window.newLine() << " A working copy left behind was replaced: " << catalog.listingFolder() << catalog.listingName();
    window.newLine() << " Scanning directory...";
    DiskFileList files(catalog, theConfiguration);
    if (files.unreadable()) {
        reportLeftUnchanged(window, " Directory " + catalog.directoryPath() + " cannot be read: " +
                                        catalog.unreadableFolderText(files.readError()));
        if (!batch) window.waitForReader();
        return CheckResult::folderUnreadable;
    }
    // An index that lists nothing for the folder lacks the folder; it does
    // not say that the disc is empty.
    if (files.fromIndex() && files.empty() && hasFileEntries(catalog)) {
        reportLeftUnchanged(window, " The disc index " + files.indexTable() + " lists no files for " +
                                        catalog.directoryPath());
        if (!batch) window.waitForReader();
        return CheckResult::indexIncomplete;
    }

    bool ask = !batch;
    bool deletedMatched = false;
    bool reported = checkEntries(catalog, files, window, ask, changes, deletedMatched);
    if (!batch) reported = appendNewFileEntries(catalog, files, window, changes) || reported;
    if (!batch && ask && reported) window.waitForReader();
    if (counts) *counts = changes;
    // Each entry kept has taken its file from the list, in the order the
    // save's own reading would take them.
    if (unlistedFiles && !files.fromIndex() && !deletedMatched) unlistedFiles->emplace(std::move(files));
    return CheckResult::checked;
}

bool appendNewFileEntries(Catalog& catalog, const DiskFileList& files, OutputWindow& window, BatchCounts& counts) {
    const int nameWidth = catalog.field(Listing::dosNameField).width();
    bool passedOver = false;
    for (const DiskFile& file : files) {
        // An index already holds the tables' code page.
        const Cp437Name name = files.fromIndex() ? Cp437Name{file.name} : fileNameToCp437(file.name);
        if (!name.exact) {
            window.newLine() << " " << name.text << ": name has characters the listing cannot hold.";
            passedOver = true;
        } else if (static_cast<int>(name.text.size()) > nameWidth) {
            window.newLine() << " " << name.text << ": name too long for the listing.";
            passedOver = true;
        } else {
            appendNewFileEntry(catalog, file, name.text);
            ++counts.entriesAdded;
        }
    }
    return passedOver;
}

// A directory that cannot be checked keeps its listing; a failure throws
// the working copy away. Between the check and the save nothing changes
// the folder, so the save's purge offers the files the check left.
DirectoryOutcome cleanDirectory(Catalog& catalog, std::string_view areaName, long number) {
    catalog.selectDirectory(areaName, number);
    WorkingCopyGuard workingCopy(catalog);
    BatchCounts changes;
    std::optional<DiskFileList> unlisted;
    switch (checkFiles(catalog, true, &changes, &unlisted)) {
    case CheckResult::checked:
        break;
    case CheckResult::folderUnreadable:
        return {DirectoryResult::folderUnreadable};
    case CheckResult::listingInUse:
        return {DirectoryResult::heldByOther};
    case CheckResult::indexIncomplete:
    case CheckResult::listingReadOnly:
    case CheckResult::listingMiscounted:
        return {DirectoryResult::refused};
    }
    if (!commitListing(catalog, unlisted ? &*unlisted : nullptr)) return {DirectoryResult::failed};
    return {DirectoryResult::done, changes};
}
