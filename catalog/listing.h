// The directory listing table: its fields, the kinds of its records and the
// moves over groups of a head line with its continuation lines.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "catalog/controltables.h"

class DataBase;

namespace Listing {

// Field names; every field is looked up by name at each use.
constexpr std::string_view entryTypeField = "ENTRYTYPE";
constexpr std::string_view dosNameField = "DOSNAME";
constexpr std::string_view sizeField = "SIZE";
constexpr std::string_view dateField = "DATE";
constexpr std::string_view descriptionField = "DESCRIPTIO";
constexpr std::string_view downloadCountField = "DLCOUNT";

// The fields as this installation's tools create a listing (the demo, the
// tests). The program itself never creates a listing from nothing: it
// copies the structure of the listing it replaces, so the width of DLCOUNT
// and any further fields are the bulletin board's.
inline constexpr std::array fields{
    FieldSpec{entryTypeField, 'N', 2},    FieldSpec{dosNameField, 'C', 12},
    FieldSpec{sizeField, 'N', 4},         FieldSpec{dateField, 'D', 8},
    FieldSpec{descriptionField, 'C', 76}, FieldSpec{downloadCountField, 'N', 5}};

// DESCRIPTIO of an entry: the first description line in characters 1-45,
// a separator in 46, the owner in 47-76. A comment line uses all 76.
constexpr int descriptionLineWidth = 45;
constexpr int ownerColumn = 46;   // 0-based offset of the owner
constexpr int ownerWidth = 30;
constexpr int descriptionWidth = 76;

// Largest size in kilobytes that SIZE can hold.
constexpr long maximumSizeKilobytes = 9999;

// Record kinds by value (ENTRYTYPE read as a whole number).
enum EntryType : long {
    commentLine = 0,
    fileEntry = 1,
    invisibleFileEntry = -1,
    continuationLine = 2,
    newFileEntry = 4
};

// Record kinds by character: the second character of the stored ENTRYTYPE
// text. A file entry and an invisible file entry both read as '1'.
constexpr char commentKind = '0';
constexpr char fileKind = '1';
constexpr char continuationKind = '2';
constexpr char newFileKind = '4';

// The kind character of the current record.
char kindCharacter(DataBase& listing);
// Where the kind character stands in a record of the listing, counted from
// the deletion flag: for work on records as they are stored.
std::size_t kindCharacterOffset(DataBase& listing);
// The kind value of the current record.
long kindValue(DataBase& listing);
bool isContinuationLine(DataBase& listing);

// While the current record is a continuation line and not record 1, skip
// back: ends on the group's head line.
void goToGroupHead(DataBase& listing);
// Skip forward one record, then on over continuation lines: ends on the
// first record after the group, or at end-of-table.
void skipPastGroup(DataBase& listing);
// Marks deleted every continuation line that directly follows the current
// record; ends on the first record of another kind (or at end-of-table).
void deleteFollowingContinuationLines(DataBase& listing);

}  // namespace Listing
