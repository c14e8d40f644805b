// The check of a listing against its directory's files, interactive or as
// the unattended clean of the command line.
#pragma once

#include <optional>
#include <string_view>

#include "maintenance/batchdriver.h"
#include "maintenance/diskfilelist.h"

class Catalog;
class OutputWindow;

enum class CheckResult {
    checked,           // the working copy was compared with the files
    folderUnreadable,  // the folder could not be read: nothing was changed
    indexIncomplete,   // the disc index lists no files for the folder: nothing was changed
    listingInUse,      // another operator holds the working copy: nothing was changed
    listingReadOnly,   // the listing is read-only: no working copy, nothing was changed
    listingMiscounted  // the listing's header counts fewer records than it holds: nothing was changed
};

// Compares the working copy with the directory's files: missing files'
// entries are marked deleted, sizes and dates corrected, and (interactive
// only) new-file entries appended for files that are not listed. A batch
// check writes what it finds to DIRCLEAN.LOG as well. Counts, when given,
// receive what the check changed in the working copy. unlistedFiles, when
// given, takes the files that no entry it kept names, for a save that
// follows at once: the folder's files that no entry matched, where no
// entry already marked deleted matched one (such an entry goes at the
// save and leaves its file unlisted); nothing when the files came from a
// disc index.
CheckResult checkFiles(Catalog& catalog, bool batch, BatchCounts* counts = nullptr,
                       std::optional<DiskFileList>* unlistedFiles = nullptr);

// Appends a new-file entry for every file still in the list, its name in
// the tables' code page. A file whose name does not fit DOSNAME, or has a
// character the code page lacks, is reported in the window instead;
// returns whether any was. Counts the entries appended.
bool appendNewFileEntries(Catalog& catalog, const DiskFileList& files, OutputWindow& window, BatchCounts& counts);

// The "/C" batch operation on one directory (runOnDirectories takes it
// over an area): check, log to DIRCLEAN.LOG and save. A directory that
// cannot be checked (unreadable folder, incomplete disc index, listing in
// use or read-only) is reported and left as it is, and so is one whose
// save gave up; the outcome says which, with what the save changed. A
// failure passes on after the working copy is thrown away.
DirectoryOutcome cleanDirectory(Catalog& catalog, std::string_view areaName, long number);
