// The geometry of the editor's rows and the small text helpers that drawing
// and editing them share.
#pragma once

#include <string>
#include <string_view>

#include "catalog/listing.h"
#include "wnbbase/database.h"

namespace EditorRows {

// Columns from the window's left column: the marker in 1-2 (the row
// pointer over 2), a name or a comment from 3, a size from 17, a date from
// 24, description lines from 34 in entries and continuation lines alike.
constexpr int nameColumn = 3;
constexpr int sizeColumn = 17;
constexpr int dateColumn = 24;
constexpr int descriptionColumn = 34;
constexpr int ownerFieldColumn = 41;
constexpr int nameWidth = 12;
constexpr int ownerFieldWidth = 38;

inline std::string blanks(int count) { return std::string(static_cast<std::size_t>(count > 0 ? count : 0), ' '); }

// The text cut or padded with blanks to width characters.
inline std::string fitted(std::string_view text, int width) {
    std::string result(text.substr(0, static_cast<std::size_t>(width)));
    result.resize(static_cast<std::size_t>(width), ' ');
    return result;
}

// A head line whose group is drawn dim: an invisible file entry (its
// ENTRYTYPE text begins with '-') or a new-file entry.
inline bool isDimHead(DataBase& listing) {
    return listing.field(Listing::entryTypeField).raw()[0] == '-' ||
           Listing::kindCharacter(listing) == Listing::newFileKind;
}

}  // namespace EditorRows
