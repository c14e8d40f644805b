// The check of a listing against its directory's files, interactive or as
// the unattended clean of the command line.
#pragma once

#include <string_view>

class Catalog;
class DiskFileList;

enum class CheckResult {
    checked,          // the working copy was compared with the files
    folderUnreadable  // the folder could not be read: nothing was changed
};

// Compares the working copy with the directory's files: missing files'
// entries are marked deleted, sizes and dates corrected, and (interactive
// only) new-file entries appended for files that are not listed.
CheckResult checkFiles(Catalog& catalog, bool batch);

// Appends a new-file entry for every file still in the list.
void appendNewFileEntries(Catalog& catalog, DiskFileList& files);

// The "/C" batch operation for one directory (number > 0) or every
// directory of the area: check, log to DIRCLEAN.LOG and save. Returns false
// when a directory could not be checked or saved (it is reported, and the
// run goes on with the next directory).
bool cleanDirectory(Catalog& catalog, std::string_view areaName, long number);
