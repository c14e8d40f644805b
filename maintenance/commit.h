// Saving the working copy of a listing: the purge of deleted entries and
// new-file entries, and the replacement of the listing table.
#pragma once

class Catalog;
class OutputWindow;

// Purges and packs the working copy, then puts it in place of the listing
// table in one step. When that fails and the operator gives up, the working
// copy is kept under a recovery name beside the listing and the operator is
// told where; false is returned then. Leaves the catalog's table closed.
bool commitListing(Catalog& catalog);

// Gives the working copy, still open, a recovery name beside the listing,
// so that no later selection of the directory overwrites the changes it
// holds, and tells the window where they are kept.
void keepWorkingCopy(const Catalog& catalog, OutputWindow& window);

// Removes deleted entries with their continuation lines and every new-file
// entry, offering to delete the files of deleted entries from disk; packs.
void purgeDeletedEntries(Catalog& catalog);

// Asks whether the current entry's file is to be deleted from disk; true
// when the question is to be asked again.
bool confirmFileDelete(Catalog& catalog);
