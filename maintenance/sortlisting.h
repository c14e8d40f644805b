// Sorting a listing by file name or file date.
#pragma once

#include <string_view>

#include "wnbbase/database.h"

class Catalog;

// Writes the catalog's working copy as the listing table, its file entries
// in the order of the field (compare: none for ascending bytes), keeping the
// leading comment lines on top and every entry's following lines with it.
// The working copy is closed and deleted afterwards.
void sortListing(Catalog& catalog, std::string_view fieldName, const KeyCompare& compare = {});

// The descending order: the default byte order negated.
int descendingCompare(const std::uint8_t* a, const std::uint8_t* b, std::size_t length);
