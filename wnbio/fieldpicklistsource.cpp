/*
 * Gives pick-list entries the text of one table field, reading each record once and caching its
 * text.
 */
#include "wnbio/picklist.h"

#include <algorithm>

#include "wnbbase/database.h"

FieldPickListSource::FieldPickListSource(DataBase& table, std::string_view fieldName)
    : table_(table), fieldName_(fieldName), texts_(static_cast<std::size_t>(std::max(table.recCount(), 0L))) {}

std::string_view FieldPickListSource::entryText(long n) {
    // Entries count from 1, up to the record count taken at construction.
    std::optional<std::string>& text = texts_[n - 1];
    if (!text) {
        table_.go(n);
        text = table_.field(fieldName_).getText(3);
    }
    return *text;
}
