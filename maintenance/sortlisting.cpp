#include "maintenance/sortlisting.h"

#include <cerrno>
#include <cstring>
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

constexpr std::string_view recordNumberField = "RECNUM";
// Record numbers of the working copy: nine digits leave room for listings
// of any length.
constexpr int recordNumberWidth = 9;

// The sorted listing is written under this extension beside the listing, a
// name the bulletin board never reads, and then renamed over the listing.
constexpr const char* newListingExtension = ".$NW";
constexpr const char* workTableExtension = ".SRT";

bool isFileEntry(DataBase& listing) { return Listing::kindCharacter(listing) == Listing::fileKind; }

// Appends the working copy's current record to the new listing as it
// stands: every field and the deletion flag.
void copyRecord(DataBase& workingCopy, DataBase& newListing) {
    newListing.appendBlank();
    newListing.markChanged();
    std::memcpy(newListing.recordBuffer(), workingCopy.recordBuffer(), workingCopy.recordWidth());
}

void throwIfFailed(int errorNumber) {
    if (errorNumber != 0) throw SystemError(errorNumber);
}

}  // namespace

int descendingCompare(const std::uint8_t* a, const std::uint8_t* b, std::size_t length) {
    return std::memcmp(b, a, length);
}

void buildSortTable(Catalog& catalog, DataBase& workTable) {
    workTable.addField(Listing::entryTypeField, 'N', 2);
    workTable.addField(Listing::dosNameField, 'C', 12);
    workTable.addField(Listing::dateField, 'D', 8);
    workTable.addField(recordNumberField, 'N', recordNumberWidth);
    workTable.create();
    for (catalog.goTop(); !catalog.eof(); catalog.skip(1)) {
        if (!isFileEntry(catalog)) continue;
        workTable.appendBlank();
        for (std::string_view name : {Listing::entryTypeField, Listing::dosNameField, Listing::dateField})
            workTable.field(name).assignFrom(catalog.field(name));
        workTable.field(recordNumberField).setInteger(catalog.recNo());
    }
}

void writeSortedListing(Catalog& catalog, DataBase& newListing, DataBase& workTable) {
    newListing.copyStructure(catalog);
    newListing.create();
    if (newListing.recordWidth() != catalog.recordWidth())
        throw TableError(catalog.fileName() + ": its structure cannot be copied to " + newListing.fileName() + ".");

    // Everything before the first file entry belongs to no entry: the
    // leading comment lines, and whatever follows them up to the first
    // entry, stay on top in their order.
    catalog.goTop();
    for (; !catalog.eof() && !isFileEntry(catalog); catalog.skip(1)) copyRecord(catalog, newListing);

    // Each entry takes along every record up to the next file entry.
    for (workTable.goTop(); !workTable.eof(); workTable.skip(1)) {
        catalog.go(workTable.field(recordNumberField).getInteger());
        do {
            copyRecord(catalog, newListing);
            catalog.skip(1);
        } while (!catalog.eof() && !isFileEntry(catalog));
    }
}

void sortListing(Catalog& catalog, std::string_view fieldName, const KeyCompare& compare) {
    purgeDeletedEntries(catalog);

    const std::string folder = catalog.listingFolder();
    const std::string baseName = listingBaseName(catalog.listingName());
    DataBase workTable(folder + baseName + workTableExtension);
    DataBase newListing(folder + baseName + newListingExtension);
    // Neither work file outlives the sort. The working copy stays open and
    // locked until the sorted listing is in place, so nobody selects the
    // directory meanwhile; a failure leaves the listing as it was and the
    // working copy to the caller.
    TemporaryTable workFile(workTable);
    TemporaryTable newFile(newListing);
    buildSortTable(catalog, workTable);
    workTable.sortBy(fieldName, compare);
    writeSortedListing(catalog, newListing, workTable);
    newListing.flushToDisk();
    newListing.close();
    const std::string listingTable = folder + catalog.listingTableName();
    if (int err = copyPermissions(listingTable, newListing.fileName()); err != ENOENT) throwIfFailed(err);
    throwIfFailed(replaceFile(newListing.fileName(), listingTable));
    newFile.keep();   // it is the listing now

    // The sort has succeeded: what is left to tidy cannot undo it, so a
    // failure here is no failure of the sort. The work table goes with its
    // guard; a working copy that stays behind is replaced at the
    // directory's next selection.
    catalog.discardWorkingCopy();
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
        sortListing(catalog, Listing::dateField, descendingCompare);
        return;
    }
}

DirectoryOutcome runBatchSort(Catalog& catalog, std::string_view areaName, long number, SortOrder order) {
    theScreen->writeLine("Sorting.  Area:" + std::string(areaName) + "  Directory #:" + std::to_string(number));
    catalog.selectDirectory(areaName, number);
    if (!catalog.isOpen()) {
        const bool readOnly = catalog.selection() == Catalog::Selection::listingReadOnly;
        theScreen->writeLine((readOnly ? catalog.readOnlyText() : catalog.inUseText()) + "; not sorted.");
        return {readOnly ? DirectoryResult::refused : DirectoryResult::heldByOther};
    }
    if (catalog.replacedLeftover())
        theScreen->writeLine("A working copy left behind was replaced: " + catalog.fileName());
    // A failure leaves the listing as it was; the purged working copy is
    // not kept, so that its lock goes with it.
    WorkingCopyGuard workingCopy(catalog);
    sortListing(catalog, order);
    return {DirectoryResult::done};
}
