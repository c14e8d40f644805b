/*
 * Reads a record's kind from ENTRYTYPE and moves the table over groups, each a head line followed
 * by its continuation lines. Every function works on the current record and leaves the table on a
 * new position.
 */
#include "catalog/listing.h"

#include <string>

#include "wnbbase/database.h"

namespace Listing {

namespace {

// The kind character is the second one of ENTRYTYPE.
DataField entryTypeOf(DataBase& listing) {
    DataField entryType = listing.field(entryTypeField);
    // raw()[1] is read next, so a one-character field is refused here rather than read past its
    // end.
    if (entryType.width() < 2)
        throw TableError(listing.fileName() + ": " + std::string(entryTypeField) + " is narrower than two characters.");
    return entryType;
}

}  // namespace

char kindCharacter(DataBase& listing) { return static_cast<char>(entryTypeOf(listing).raw()[1]); }

std::size_t kindCharacterOffset(DataBase& listing) { return entryTypeOf(listing).recordOffset() + 1; }

// This value tells the kinds apart: "-1" reads as -1, while kindCharacter gives '1' for it.
long kindValue(DataBase& listing) { return listing.field(entryTypeField).getInteger(); }

bool isContinuationLine(DataBase& listing) { return kindCharacter(listing) == continuationKind; }

// Stops at record 1, so a continuation line at the top of the listing is its own head.
void goToGroupHead(DataBase& listing) {
    while (!listing.eof() && isContinuationLine(listing) && listing.recNo() != 1) listing.skip(-1);
}

void skipPastGroup(DataBase& listing) {
    listing.skip(1);
    while (!listing.eof() && isContinuationLine(listing)) listing.skip(1);
}

void deleteFollowingContinuationLines(DataBase& listing) {
    listing.skip(1);
    while (!listing.eof() && isContinuationLine(listing)) {
        // Only marks the record as deleted, so skip is still needed to reach the next record.
        listing.deleteRecord();
        listing.skip(1);
    }
}

}  // namespace Listing
