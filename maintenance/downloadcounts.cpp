#include "maintenance/downloadcounts.h"

#include <set>
#include <string>
#include <string_view>

#include "catalog/catalog.h"
#include "catalog/controltables.h"
#include "catalog/listing.h"
#include "wnbbase/database.h"
#include "wnbbase/fileops.h"
#include "wnbbase/tableguard.h"
#include "wnbio/screen.h"

namespace {

constexpr std::string_view downloadLog = DownloadLog::fileName;

// What became of one log record.
enum class Outcome {
    counted,   // the count was written, or the file is not listed: the record goes
    kept       // the record stays in the log for the next run
};

// One run over the download log. The log is held under the whole-file lock
// for the whole run, so that two runs never count the same record.
class DownloadCountRun {
public:
    explicit DownloadCountRun(DataBase& log) : log_(log) {}

    // Goes through the records present when the log was opened; records the
    // bulletin board appends meanwhile are left for the next run.
    void processLog() {
        for (log_.goTop(); !log_.eof(); log_.skip(1)) {
            // Counted by a run that stopped before the log was packed.
            if (log_.isDeleted()) continue;
            if (processRecord() == Outcome::kept) {
                keptAny_ = true;
                continue;
            }
            // Removed at once, so that a run stopping later cannot count it again.
            log_.deleteRecord();
            log_.flushToDisk();
        }
    }

    bool keptAny() const { return keptAny_; }

private:
    Outcome processRecord() {
        const std::string listingName = log_.field(DownloadLog::listingName.name).getText(3);
        const std::string fileName = log_.field(DownloadLog::dosName.name).getText(3);

        std::string folder, baseName;
        try {
            folder = listingFolderOf(listingName);
            baseName = listingBaseName(listingName);
        } catch (const MessageError& e) {
            theScreen->writeLine("Skipped: " + e.text() + "  File: " + fileName);
            return Outcome::kept;
        }
        const std::string listingPath = folder + listingName;
        theScreen->writeLine("Updating: " + listingPath + "  File: " + fileName);

        // A blank name would match the blank DOSNAME of a comment line.
        if (fileName.empty()) {
            theScreen->writeLine("Skipped: the log record names no file.");
            return Outcome::kept;
        }
        try {
            if (isBeingEdited(listingPath, folder + baseName + ".$$$")) {
                theScreen->writeLine("Kept for the next run: " + listingPath + " is being edited.");
                return Outcome::kept;
            }
            countDownload(listingPath, fileName);
        } catch (const MessageError& e) {
            theScreen->writeLine("Kept for the next run: " + e.text());
            return Outcome::kept;
        }
        return Outcome::counted;
    }

    // An operator holds the listing's working copy: a count added to the
    // listing now would be lost when that copy replaces it. A held copy is
    // remembered for the rest of the run, since a held lock is tried for
    // some seconds; a free one is asked about again at every record, as an
    // operator may take the directory at any moment.
    bool isBeingEdited(const std::string& listingPath, const std::string& workingCopy) {
        if (beingEdited_.contains(listingPath)) return true;
        bool held = false;
        if (fileExists(workingCopy)) {
            DataBase copy(workingCopy);
            OpenTable open(copy);
            held = copy.lock() == LockResult::HeldByOther;
            open.close();
        }
        if (held) beingEdited_.insert(listingPath);
        return held;
    }

    // Adds one to the DLCOUNT of the first record listing the file, in the
    // listing table itself, and puts the file's times back afterwards.
    void countDownload(const std::string& listingPath, const std::string& fileName) {
        // Read before the table is opened, which may already touch the
        // last-access time; a missing listing is reported by the open.
        // The table's own file name: a DFILE without extension gets ".DBF".
        DataBase listing(listingPath);
        const std::string& listingFile = listing.fileName();
        FileStamps stamps;
        const bool haveStamps = getFileStamps(listingFile, stamps) == 0;
        OpenTable open(listing);
        if (!haveStamps) theScreen->writeLine("Error retrieving file time.");
        if (!listing.locate(Listing::dosNameField, fileName, false)) {
            DataField count = listing.field(Listing::downloadCountField);
            count.setInteger(count.getInteger() + 1);
            // The count is on disk before its log record is removed.
            listing.flushToDisk();
        }
        open.close();

        // Writing is the access the time stamps are set back with.
        if (!opensForWriting(listingFile))
            theScreen->writeLine("Error opening file.");
        else if (haveStamps && setFileStamps(listingFile, stamps) != 0)
            theScreen->writeLine("Error setting file time.");
    }

    DataBase& log_;
    std::set<std::string> beingEdited_;
    bool keptAny_ = false;
};

// Packs the counted records away through a handle of its own: the log's
// record count is read afresh, so records the bulletin board appended since
// the run began are kept.
void packLog() {
    DataBase log(downloadLog);
    OpenTable open(log);
    log.pack();
    open.close();
}

}  // namespace

bool updateDownloadCounts() {
    DataBase log(downloadLog);
    OpenTable open(log);
    theScreen->writeLine("Opening: " + std::string(downloadLog));

    switch (log.lock()) {
    case LockResult::Locked:
        break;
    case LockResult::HeldByOther:
        theScreen->writeLine(std::string(downloadLog) + " is being updated by another run: nothing was done.");
        open.close();
        return false;
    case LockResult::Failed:
        throw TableError(std::string(downloadLog) + " cannot be locked.");
    }

    DownloadCountRun run(log);
    run.processLog();

    theScreen->writeLine("Purging: " + std::string(downloadLog));
    packLog();
    open.close();
    return !run.keptAny();
}
