#include "maintenance/importfiles.h"

#include <algorithm>
#include <unordered_map>

#include "catalog/catalog.h"
#include "catalog/listing.h"
#include "catalog/workingcopyguard.h"
#include "maintenance/commit.h"
#include "maintenance/diskfilelist.h"
#include "wnbbase/asciitext.h"
#include "wnbbase/errors.h"
#include "wnbio/screen.h"

namespace {

constexpr std::string_view unpackFolderName = "UNPACK";

// TEMPDIR, in which the run's private work folder is made; a dry run makes
// it in its own folder, so that nothing in the installation changes, after
// the checks that would stop the real run from making it in TEMPDIR.
std::string workFolderFor(const Catalog& catalog) {
    const std::string parent = workFolderParent();
    if (!catalog.dryRun()) return parent;
    WorkFolder::checkParent(parent);
    return catalog.dryRun()->folder();
}

}  // namespace

// The first record of each DOSNAME in the working copy, letters folded: the
// look-up of every file of a big folder in a big listing then costs one
// pass over the listing instead of one pass per file.
class FileImporter::ListingNames {
public:
    explicit ListingNames(Catalog& listing) {
        DataField name = listing.field(Listing::dosNameField);
        for (listing.goTop(); !listing.eof(); listing.skip(1)) add(name.getText(3), listing.recNo());
    }

    // The record of the first entry that lists the file, or 0.
    long find(std::string_view fileName) const {
        auto found = first_.find(upperCaseAscii(fileName));
        return found == first_.end() ? 0 : found->second;
    }
    void add(std::string_view name, long record) {
        if (!name.empty()) first_.emplace(upperCaseAscii(name), record);
    }
    // Records from `from` on have moved down by `count`.
    void moveDown(long from, long count) {
        for (auto& [name, record] : first_)
            if (record >= from) record += count;
    }

private:
    std::unordered_map<std::string, long> first_;
};

FileImporter::FileImporter(Catalog& catalog, UnpackLimits limits)
    : catalog_(catalog),
      limits_(limits),
      work_(workFolderFor(catalog)),
      unpackFolder_(work_.subfolder(unpackFolderName)),
      importer_(catalog, work_.path()) {}

ImportResult FileImporter::importDirectory(const std::string& directoryPath, BatchCounts& counts) {
    theScreen->writeLine("Importing: " + directoryPath);
    ArchiverCommands archivers;
    DescriptionExtractor extractor(archivers, unpackFolder_, limits_);
    ListingNames names(catalog_);
    const int nameWidth = catalog_.field(Listing::dosNameField).width();
    for (bool done = finder_.findFirst(directoryPath + "*.*"); !done; done = finder_.findNext()) {
        const std::string name = finder_.name();
        // Nothing is run for a file that could never be listed.
        if (archivers.find(archiveExtension(name)) && !fitsListing(name, nameWidth)) {
            ++counts.filesPassedOver;
            continue;
        }
        importFile(directoryPath, name, extractor, names, counts);
    }
    if (finder_.searchFailed()) {
        theScreen->writeLine("Directory " + directoryPath + " cannot be read: " +
                             catalog_.unreadableFolderText(finder_.searchError()) + ". Listing left unchanged.");
        return ImportResult::folderUnreadable;
    }
    counts.filesPassedOver += extractor.takeProblems();
    return counts.filesPassedOver > 0 ? ImportResult::withProblems : ImportResult::imported;
}

bool FileImporter::fitsListing(const std::string& name, int nameWidth) {
    if (static_cast<int>(name.size()) <= nameWidth) return true;
    theScreen->writeLine(name + ": name too long for the listing; not imported.");
    return false;
}

void FileImporter::importFile(const std::string& directoryPath, const std::string& name,
                              DescriptionExtractor& extractor, ListingNames& names, BatchCounts& counts) {
    std::unique_ptr<std::istream> description = extractor.extractDescription(directoryPath, name);
    if (!description) return;
    theScreen->writeLine("Importing: " + name);
    if (long listed = names.find(name)) {
        catalog_.go(listed);
    } else {
        appendFileEntry(name);
        ++counts.entriesAdded;
        names.add(name, catalog_.recNo());
    }
    DescriptionImporter::Merge merged = importer_.importDescription(*description);
    if (merged.moved > 0) names.moveDown(merged.end, merged.inserted);
}

// A new file entry for the file the search stands on, with its size in
// kilobytes and its date with the real century; no download count.
void FileImporter::appendFileEntry(const std::string& name) {
    const DateTime stamp = finder_.time();
    const DiskFile file{name, finder_.size(), {}, formatDate(stamp.date), stamp.date};
    catalog_.appendBlank();
    catalog_.field(Listing::entryTypeField).setInteger(Listing::fileEntry);
    catalog_.field(Listing::dosNameField).setText(name);
    catalog_.field(Listing::sizeField)
        .setInteger(static_cast<long>(std::min<long long>(sizeInKilobytes(file.size), Listing::maximumSizeKilobytes)));
    catalog_.field(Listing::dateField).setText(listingDate(file));
}

DirectoryOutcome importFiles(FileImporter& importer, Catalog& catalog, std::string_view areaName, long number) {
    catalog.selectDirectory(areaName, number);
    if (!catalog.isOpen()) {
        theScreen->writeLine(catalog.refusalText() + "; not imported.");
        return {catalog.selection() == Catalog::Selection::inUse ? DirectoryResult::heldByOther
                                                                 : DirectoryResult::refused};
    }
    // A directory that cannot be imported, or a failure, leaves the listing
    // as it was.
    WorkingCopyGuard workingCopy(catalog);
    BatchCounts changes;
    if (importer.importDirectory(catalog.directoryPath(), changes) == ImportResult::folderUnreadable)
        return {DirectoryResult::folderUnreadable};
    if (!commitListing(catalog)) return {DirectoryResult::failed};
    return {DirectoryResult::done, changes};
}
