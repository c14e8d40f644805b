// Importing new files ("/I"): every archive of a directory's folder that
// carries a FILE_ID.DIZ gets a file entry with that description (a listed
// one has its description replaced), and the listing is saved.
#pragma once

#include <string>
#include <string_view>

#include "maintenance/archivers.h"
#include "maintenance/batchdriver.h"
#include "maintenance/description.h"
#include "wnbbase/filefinder.h"
#include "wnbbase/workfolder.h"

class Catalog;

enum class ImportResult {
    imported,          // every file was looked at
    withProblems,      // an archiver was stopped or a description refused (reported)
    folderUnreadable   // the folder could not be read (reported): nothing may change
};

// One "/I" run, over one directory or many: the work folder and the
// temporary description table last for the run.
class FileImporter {
public:
    explicit FileImporter(Catalog& catalog, UnpackLimits limits = UnpackLimits::forDescription());

    // Gives each archive of the folder with a FILE_ID.DIZ its description in
    // the catalog's working copy, appending a file entry for an archive that
    // is not listed. Writes "Importing: " and the folder, then per archive
    // the "Executing: " line and, when it had a description, "Importing: "
    // and its name. Counts the entries appended and the files left out. The
    // table layer's failures and "Import Failed: invalid stream." pass on.
    ImportResult importDirectory(const std::string& directoryPath, BatchCounts& counts);

private:
    class ListingNames;

    // Reports a name the listing cannot hold; true when it could.
    bool fitsListing(const std::string& name, int nameWidth);
    void importFile(const std::string& directoryPath, const std::string& name, DescriptionExtractor& extractor,
                    ListingNames& names, BatchCounts& counts);
    void appendFileEntry(const std::string& name);

    Catalog& catalog_;
    UnpackLimits limits_;
    WorkFolder work_;
    std::string unpackFolder_;
    DescriptionImporter importer_;
    FileFinder finder_;
};

// The "/I" batch operation on one directory (runOnDirectories takes it over
// an area), with the importer of the run: import, then save the listing. A
// directory that cannot be imported (listing in use or read-only, folder
// unreadable) is reported and left as it is, and so is one whose save gave
// up; the outcome says which, with what the import changed and the files
// it reported and left out. A failure passes on after the working copy is
// thrown away.
DirectoryOutcome importFiles(FileImporter& importer, Catalog& catalog, std::string_view areaName, long number);
