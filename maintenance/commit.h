// Saving the working copy of a listing: the purge of deleted entries and
// new-file entries, and the replacement of the listing table.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "maintenance/diskfilelist.h"

class Catalog;
class OutputWindow;

// Purges and packs the working copy, then puts it in place of the listing
// table in one step. When that fails and the operator gives up, the working
// copy is kept under a recovery name beside the listing and the operator is
// told where; false is returned then. Leaves the catalog's table closed.
// unlistedFiles: the directory's files that no entry the save keeps names,
// as a check has just found them, where nothing can have changed the
// folder since (the batch clean); the purge then offers its files from it,
// and uses it up, instead of reading the folder again.
bool commitListing(Catalog& catalog, DiskFileList* unlistedFiles = nullptr);

// Gives the working copy, still open, a recovery name beside the listing,
// so that no later selection of the directory overwrites the changes it
// holds, and tells the window where they are kept.
void keepWorkingCopy(const Catalog& catalog, OutputWindow& window);

// The files of a directory that the save may offer to delete from disk: the
// file that a deleted entry's name stands for, matched as the check matches
// names (a name the check reports not found has none), unless an entry
// the save keeps stands for it too. A CD-ROM directory offers none: its
// files are on a disc. The folder is read at the first deleted entry, so a
// save without one costs nothing more; a list of the unlisted files given
// instead (see commitListing) is taken as it is.
class DeletableFiles {
public:
    explicit DeletableFiles(Catalog& catalog, DiskFileList* unlistedFiles = nullptr)
        : catalog_(catalog), files_(unlistedFiles) {}

    // The file that the name stands for, when it may be offered; null
    // otherwise. The listing's current record stays where it is.
    const DiskFile* find(std::string_view name);
    // The file found last has had its question.
    void offered();

private:
    // The folder's files, less those that the entries kept name.
    void readFolder();

    Catalog& catalog_;
    DiskFileList* files_;                  // the files that may be offered, once known
    std::optional<DiskFileList> folder_;   // read here when none was given
};

// Removes deleted entries with their continuation lines and every new-file
// entry, offering to delete the files of deleted entries from disk; packs.
// unlistedFiles as for commitListing.
void purgeDeletedEntries(Catalog& catalog, DiskFileList* unlistedFiles = nullptr);
// The purge without the pack: every record that it removes is marked
// deleted, for a caller that leaves out the deleted records itself.
void markEntriesToPurge(Catalog& catalog, DiskFileList* unlistedFiles = nullptr);

// Asks whether the current entry's file is to be deleted from disk, when
// it may be offered; true when the question is to be asked again.
bool confirmFileDelete(Catalog& catalog, DeletableFiles& files);
