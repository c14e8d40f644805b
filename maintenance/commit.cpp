#include "maintenance/commit.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

#include "maintenance/shownwindow.h"
#include "catalog/catalog.h"
#include "catalog/listing.h"
#include "wnbbase/dospath.h"
#include "wnbbase/fileops.h"

namespace {

bool isYes(unsigned key) { return key == 'Y' || key == 'y'; }

// Tells the operator that the listing could not be replaced; true when
// another try is wanted, false on Esc. The window stays open for the rest
// of the story when the operator gives up.
bool retryWanted(ShownWindow& window, const std::string& listing, int error) {
    window.newLine() << " Unable to close " << listing;
    window.newLine() << " " << SystemError(error).text();
    window.newLine() << " Press any key to retry.  <ESC> to abort.";
    return window.readKey(KeyInput()) != Key::esc;
}

// The working copy, the program's own writable file, takes the listing's
// permission bits as it takes its place, so that the bulletin board and
// the other users keep the access they had.
int replaceListing(const Catalog& catalog, const std::string& listing) {
    if (int error = copyPermissions(listing, catalog.fileName()); error != 0 && error != ENOENT) return error;
    return replaceFile(catalog.fileName(), listing);
}

// The copy is the listing now, flushed to disk before it took the
// listing's place: the save has succeeded, whatever its closing says.
void closeCommitted(Catalog& catalog) {
    try {
        catalog.close();
    } catch (const MessageError&) {
        // Its data is on disk and in place already.
    }
}

}  // namespace

// The recovery names are the base name with .RCV, then .RC1 to .RC9; an
// existing file is never replaced. Without a free one the changes stay in
// the working copy, which the next selection replaces, so the operator is
// told to copy it away.
void keepWorkingCopy(const Catalog& catalog, OutputWindow& window) {
    const std::string base = catalog.workFolder() + listingBaseName(catalog.listingName());
    for (const char* extension : {".RCV", ".RC1", ".RC2", ".RC3", ".RC4", ".RC5", ".RC6", ".RC7", ".RC8", ".RC9"}) {
        std::string recovery = base + extension;
        if (renameFile(catalog.fileName(), recovery) == 0) {
            window.newLine() << " Changes kept in " << recovery;
            return;
        }
    }
    window.newLine() << " Changes kept in " << catalog.fileName();
    window.newLine() << " Copy it away: selecting the directory again replaces it.";
}

bool commitListing(Catalog& catalog, DiskFileList* unlistedFiles) {
    purgeDeletedEntries(catalog, unlistedFiles);
    catalog.flushToDisk();
    // The complete new table takes the listing's place in one step; the
    // listing keeps its name on disk. The working copy stays open, and so
    // locked, until it is the listing or kept under its recovery name:
    // while a failed replacement waits for the operator, a second operator
    // cannot make a fresh working copy over these changes, and a download
    // count run keeps its records instead of adding them to the listing
    // that is about to be replaced.
    const std::string listing = catalog.workListingPath();
    for (;;) {
        const int error = replaceListing(catalog, listing);
        if (error == 0) {
            closeCommitted(catalog);
            return true;
        }
        ShownWindow window(10, 9, 69, 14, white, red);
        if (retryWanted(window, listing, error)) continue;
        keepWorkingCopy(catalog, window);
        catalog.close();
        window.waitForReader();
        return false;
    }
}

const DiskFile* DeletableFiles::find(std::string_view name) {
    if (catalog_.isCdRom()) return nullptr;
    if (!files_) readFolder();
    return files_->find(name) ? &files_->current() : nullptr;
}

void DeletableFiles::readFolder() {
    files_ = &folder_.emplace(catalog_.directoryPath());
    const long here = catalog_.recNo();
    for (catalog_.goTop(); !catalog_.eof(); catalog_.skip(1)) {
        if (catalog_.isDeleted() || Listing::kindCharacter(catalog_) != Listing::fileKind) continue;
        if (files_->find(catalog_.field(Listing::dosNameField).getText(3))) files_->removeCurrent();
    }
    catalog_.go(here);
}

void DeletableFiles::offered() { files_->removeCurrent(); }

void purgeDeletedEntries(Catalog& catalog, DiskFileList* unlistedFiles) {
    markEntriesToPurge(catalog, unlistedFiles);
    catalog.pack();
}

void markEntriesToPurge(Catalog& catalog, DiskFileList* unlistedFiles) {
    DeletableFiles files(catalog, unlistedFiles);
    catalog.goTop();
    if (catalog.eof()) return;
    // Only deleted file entries and new-file entries are purged, so the
    // walk stops at nothing else. Continuation lines are never among them:
    // they go with their entry, and those passed over keep their own
    // deleted marks.
    const std::size_t kindAt = Listing::kindCharacterOffset(catalog);
    const auto purged = [kindAt](const std::uint8_t* record) {
        return record[kindAt] == Listing::newFileKind ||
               (record[kindAt] == Listing::fileKind && isDeletedRecord(record));
    };
    for (catalog.skipTo(purged); !catalog.eof(); catalog.skipTo(purged)) {
        if (Listing::kindCharacter(catalog) == Listing::fileKind) {
            if (confirmFileDelete(catalog, files)) continue;   // asked again
        } else {
            // Unfinished entries never reach the listing; only a deleted
            // one offers to delete its file.
            if (catalog.isDeleted()) confirmFileDelete(catalog, files);
            catalog.deleteRecord();
        }
        Listing::deleteFollowingContinuationLines(catalog);
    }
}

bool confirmFileDelete(Catalog& catalog, DeletableFiles& files) {
    const std::string name = catalog.field(Listing::dosNameField).getText(3);
    const DiskFile* file = files.find(name);
    if (!file) return false;
    const std::string path = catalog.directoryPath() + file->name;

    ShownWindow window(white, red);
    window.newLine() << " Delete File: " << name;
    window.newLine();
    writeHotLetters(window, {" <", "Y", ">es  <", "N", ">o: "});
    if (isYes(window.readKey(KeyInput("YyNn"))) && removeFile(path) != 0) {
        window.newLine() << "Unable to delete file.";
        window.newLine() << "Remove entry anyway (Y/N)? ";
        if (!isYes(window.readKey(KeyInput("YyNn")))) return true;
    }
    files.offered();
    return false;
}
