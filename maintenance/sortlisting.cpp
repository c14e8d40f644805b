#include "maintenance/sortlisting.h"

#include <cerrno>
#include <string>

#include "maintenance/commit.h"
#include "catalog/catalog.h"
#include "catalog/listing.h"
#include "catalog/workingcopyguard.h"
#include "wnbbase/errors.h"
#include "wnbbase/fileops.h"
#include "wnbbase/tableguard.h"
#include "wnbio/screen.h"

namespace {

// The sorted listing is written under this extension beside the listing, a
// name the bulletin board never reads, and then renamed over the listing.
constexpr const char* newListingExtension = ".$NW";
// The work table that sorts of earlier versions kept beside the listing.
constexpr const char* workTableExtension = ".SRT";

// The keys are what the sort has always compared: DOSNAME as a text field
// of 12 characters, DATE as a date field, whatever the listing's own fields
// are like (a text DATE in MM/DD/YY form sorts by its date).
GroupKey sortKey(DataBase& listing, std::string_view fieldName, bool descending) {
    const bool byName = fieldName == Listing::dosNameField;
    return listing.keyAssignedFrom(fieldName, byName ? 'C' : 'D', byName ? 12 : 8, descending);
}

void throwIfFailed(int errorNumber) {
    if (errorNumber != 0) throw SystemError(errorNumber);
}

}  // namespace

void writeSortedListing(Catalog& catalog, DataBase& newListing, std::string_view fieldName, bool descending) {
    const GroupKey key = sortKey(catalog, fieldName, descending);
    newListing.copyStructure(catalog);
    newListing.create();
    if (newListing.recordWidth() != catalog.recordWidth())
        throw TableError(catalog.fileName() + ": its structure cannot be copied to " + newListing.fileName() + ".");
    // Each file entry heads a group that takes along every record up to
    // the next file entry; whatever stands before the first entry belongs
    // to none and stays on top in its order.
    const std::size_t kindAt = Listing::kindCharacterOffset(catalog);
    catalog.appendSortedGroups(newListing, key,
                               [kindAt](const std::uint8_t* record) { return record[kindAt] == Listing::fileKind; });
}

namespace {

// The sorted listing takes the listing's place; the working copy goes.
void replaceListingSorted(Catalog& catalog, std::string_view fieldName, bool descending) {
    const std::string folder = catalog.workFolder();
    const std::string baseName = listingBaseName(catalog.listingName());
    // A work table that an interrupted sort of an earlier version left.
    removeWorkFile(folder + baseName + workTableExtension);
    DataBase newListing(folder + baseName + newListingExtension);
    // The new listing does not outlive a failed sort. The working copy
    // stays open and locked until the sorted listing is in place, so nobody
    // selects the directory meanwhile; a failure leaves the listing as it
    // was and the working copy to the caller.
    TemporaryTable newFile(newListing);
    writeSortedListing(catalog, newListing, fieldName, descending);
    newListing.flushToDisk();
    newListing.close();
    const std::string listingTable = catalog.workListingPath();
    if (int err = copyPermissions(listingTable, newListing.fileName()); err != ENOENT) throwIfFailed(err);
    throwIfFailed(replaceFile(newListing.fileName(), listingTable));
    newFile.keep();   // it is the listing now

    // The sort has succeeded: what is left to tidy cannot undo it, so a
    // failure here is no failure of the sort. A working copy that stays
    // behind is replaced at the directory's next selection.
    catalog.discardWorkingCopy();
}

}  // namespace

void sortListing(Catalog& catalog, std::string_view fieldName, bool descending) {
    // The sort leaves out the records that the purge marks, so the working
    // copy is packed only when the sort fails: then it holds the purged
    // listing for the caller, as a purge leaves it.
    markEntriesToPurge(catalog);
    try {
        replaceListingSorted(catalog, fieldName, descending);
    } catch (...) {
        try {
            catalog.pack();
        } catch (const MessageError&) {
            // The failure that ended the sort is the one to report.
        }
        throw;
    }
}

void sortListing(Catalog& catalog, SortOrder order) {
    switch (order) {
    case SortOrder::byName:
        sortListing(catalog, Listing::dosNameField);
        return;
    case SortOrder::byDateAscending:
        sortListing(catalog, Listing::dateField);
        return;
    case SortOrder::byDateDescending:
        sortListing(catalog, Listing::dateField, true);
        return;
    }
}

DirectoryOutcome runBatchSort(Catalog& catalog, std::string_view areaName, long number, SortOrder order) {
    theScreen->writeLine("Sorting.  Area:" + std::string(areaName) + "  Directory #:" + std::to_string(number));
    catalog.selectDirectory(areaName, number);
    if (!catalog.isOpen()) {
        theScreen->writeLine(catalog.refusalText() + "; not sorted.");
        return {catalog.selection() == Catalog::Selection::inUse ? DirectoryResult::heldByOther
                                                                 : DirectoryResult::refused};
    }
    if (catalog.replacedLeftover())
        theScreen->writeLine("A working copy left behind was replaced: " + catalog.listingFolder() + catalog.listingName());
    // A failure leaves the listing as it was; the purged working copy is
    // not kept, so that its lock goes with it.
    WorkingCopyGuard workingCopy(catalog);
    sortListing(catalog, order);
    return {DirectoryResult::done};
}
