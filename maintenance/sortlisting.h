// Sorting a listing by file name or file date.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "maintenance/batchdriver.h"
#include "wnbbase/database.h"

class Catalog;

// The orders the callers offer: by name; by date, oldest first; by date,
// newest first.
enum class SortOrder { byName, byDateAscending, byDateDescending };

// Purges the catalog's working copy and writes it as the listing table, its
// file entries (invisible ones too) in the order of the field, ascending or
// descending (equal keys keep their order). The leading comment lines stay
// on top, followed by whatever else stands before the first file entry;
// every entry keeps the records that follow it up to the next file entry.
// The sorted listing is written under a temporary name and renamed over
// the listing table in one step. On success the working copy is closed
// and deleted (tidying up that fails once the listing is in place is no
// failure); on a failure the listing table is as it was and the working
// copy stays open, holding the purged listing.
void sortListing(Catalog& catalog, std::string_view fieldName, bool descending = false);
void sortListing(Catalog& catalog, SortOrder order);

// The "/S" batch operation on one directory (runOnDirectories takes it
// over an area): "Sorting." with the area and number, then the sort. Held
// when the directory is being edited by another operator, refused when its
// listing is read-only (reported; nothing is sorted). A failure passes on
// after the working copy is thrown away.
DirectoryOutcome runBatchSort(Catalog& catalog, std::string_view areaName, long number, SortOrder order);

// The step of the sort that writes: creates the new listing with the
// working copy's structure and fills it with the working copy's records,
// the groups of the file entries in the order of the field.
void writeSortedListing(Catalog& catalog, DataBase& newListing, std::string_view fieldName, bool descending);
