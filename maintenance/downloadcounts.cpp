#include "maintenance/downloadcounts.h"

#include <array>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
struct Outcome {
    enum Kind {
        counted,    // the count was written, or the file is not listed: the record goes
        kept,       // the record stays in the log for the next run
        rejected    // the record can never be counted: it moves to the reject table
    };
    Kind kind = counted;
    std::string reason;   // why a record was rejected

    static Outcome of(Kind kind) { return {kind, {}}; }
    static Outcome rejectedFor(std::string why) { return {rejected, std::move(why)}; }
};

// CTL\DLREJECT.DBF beside the log: the records that can never be counted,
// each with the log's fields and the reason. Made, with the log's fields
// and REASON, when the first record goes there.
class RejectTable {
public:
    // Adds the log's current record with the reason, on disk before the
    // log record is removed, so that nothing is lost either way.
    void add(DataBase& log, const std::string& reason) {
        if (!table_.isOpen()) openOrCreate(log);
        // Every field is looked up before the record is added: a reject
        // table that lacks one gets no half record.
        std::vector<std::pair<DataField, DataField>> copies;
        for (int i = 0; i < log.fieldCount(); ++i) {
            const std::string name = log.fieldDefinition(i).name;
            copies.emplace_back(table_.field(name), log.field(name));
        }
        DataField why = table_.field(DownloadRejects::reason.name);
        table_.appendBlank();
        for (auto& [to, from] : copies) to.assignFrom(from);
        why.setText(reason);
        table_.flushToDisk();
    }
    void close() { table_.close(); }

private:
    void openOrCreate(DataBase& log) {
        if (fileExists(table_.fileName())) {
            table_.open();
            return;
        }
        table_.copyStructure(log);
        addFields(table_, std::array{DownloadRejects::reason});
        table_.create();
    }

    DataBase table_{DownloadRejects::fileName};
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
            const Outcome outcome = processRecord();
            if (outcome.kind == Outcome::kept || (outcome.kind == Outcome::rejected && !reject(outcome.reason))) {
                ++counts_.keptForLater;
                continue;
            }
            if (outcome.kind == Outcome::rejected) ++counts_.recordsRejected;
            // Removed at once, so that a run stopping later cannot count it again.
            log_.deleteRecord();
            log_.flushToDisk();
        }
        rejects_.close();
    }

    const BatchCounts& counts() const { return counts_; }

private:
    Outcome processRecord() {
        const std::string listingName = log_.field(DownloadLog::listingName.name).getText(3);
        const std::string fileName = log_.field(DownloadLog::dosName.name).getText(3);

        std::string folder, baseName;
        try {
            folder = listingFolderOf(listingName);
            baseName = listingBaseName(listingName);
        } catch (const MessageError& e) {
            // No folder to show: the record's own DFILE is.
            theScreen->writeLine("Updating: " + listingName + "  File: " + fileName);
            return Outcome::rejectedFor(e.text());
        }
        const std::string listingPath = folder + listingName;
        theScreen->writeLine("Updating: " + listingPath + "  File: " + fileName);

        // A blank name would match the blank DOSNAME of a comment line.
        if (fileName.empty()) return Outcome::rejectedFor("The log record names no file.");
        try {
            if (isBeingEdited(listingPath, folder + baseName + ".$$$")) {
                theScreen->writeLine("Kept for the next run: " + listingPath + " is being edited.");
                return Outcome::of(Outcome::kept);
            }
            return countDownload(listingPath, fileName);
        } catch (const MessageError& e) {
            theScreen->writeLine("Kept for the next run: " + e.text());
            return Outcome::of(Outcome::kept);
        }
    }

    // Moves the log's current record to the reject table, reported once;
    // false when it could not, and the record stays in the log.
    bool reject(const std::string& reason) {
        try {
            rejects_.add(log_, reason);
        } catch (const MessageError& e) {
            theScreen->writeLine("Kept for the next run: " + reason + " " + e.text());
            return false;
        }
        theScreen->writeLine("Moved to " + std::string(DownloadRejects::fileName) + ": " + reason);
        return true;
    }

    // An operator holds the listing's working copy: a count added to the
    // listing now would be lost when that copy replaces it. Only the lock
    // counts, not what the copy holds: a copy left behind by a crash, no
    // table at all, is held by nobody. A copy that cannot even be asked is
    // taken as held. A held copy is remembered for the rest of the run,
    // since a held lock is tried for some seconds; a free one is asked
    // about again at every record, as an operator may take the directory at
    // any moment.
    bool isBeingEdited(const std::string& listingPath, const std::string& workingCopy) {
        if (beingEdited_.contains(listingPath)) return true;
        const bool held = fileExists(workingCopy) && probeLock(workingCopy) != LockResult::Locked;
        if (held) beingEdited_.insert(listingPath);
        return held;
    }

    // Adds one to the DLCOUNT of the first record listing the file, in the
    // listing table itself, and puts the file's times back afterwards. A
    // listing that does not exist, or a count that its field cannot take one
    // higher, can never be counted.
    Outcome countDownload(const std::string& listingPath, const std::string& fileName) {
        // The table's own file name: a DFILE without extension gets ".DBF".
        DataBase listing(listingPath);
        const std::string& listingFile = listing.fileName();
        if (!fileExists(listingFile)) return Outcome::rejectedFor("There is no listing " + listingFile + ".");
        // Read before the table is opened, which may already touch the
        // last-access time.
        FileStamps stamps;
        const bool haveStamps = getFileStamps(listingFile, stamps) == 0;
        OpenTable open(listing);
        if (!haveStamps) theScreen->writeLine("Error retrieving file time.");
        if (!listing.locate(Listing::dosNameField, fileName, false)) {
            DataField count = listing.field(Listing::downloadCountField);
            if (!fitsOneMore(count)) {
                open.close();
                return Outcome::rejectedFor("The count of " + fileName + " in " + listingFile +
                                            " is at the largest value its field holds.");
            }
            count.setInteger(count.getInteger() + 1);
            // The count is on disk before its log record is removed.
            listing.flushToDisk();
            ++counts_.downloadsAdded;
        }
        open.close();

        // Writing is the access the time stamps are set back with.
        if (!opensForWriting(listingFile))
            theScreen->writeLine("Error opening file.");
        else if (haveStamps && setFileStamps(listingFile, stamps) != 0)
            theScreen->writeLine("Error setting file time.");
        return Outcome::of(Outcome::counted);
    }

    // Whether the numeric field can take its value plus one.
    static bool fitsOneMore(const DataField& count) {
        const int decimals = count.decimals();
        const std::size_t room = static_cast<std::size_t>(count.width() - (decimals > 0 ? decimals + 1 : 0));
        return std::to_string(count.getInteger() + 1).size() <= room;
    }

    DataBase& log_;
    RejectTable rejects_;
    std::set<std::string> beingEdited_;
    BatchCounts counts_;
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

DirectoryOutcome updateDownloadCounts() {
    DataBase log(downloadLog);
    OpenTable open(log);
    theScreen->writeLine("Opening: " + std::string(downloadLog));

    switch (log.lock()) {
    case LockResult::Locked:
        break;
    case LockResult::HeldByOther:
        theScreen->writeLine(std::string(downloadLog) + " is being updated by another run: nothing was done.");
        open.close();
        return {DirectoryResult::heldByOther};
    case LockResult::Failed:
        throw TableError(std::string(downloadLog) + " cannot be locked.");
    }

    DownloadCountRun run(log);
    run.processLog();

    theScreen->writeLine("Purging: " + std::string(downloadLog));
    packLog();
    open.close();
    return {DirectoryResult::done, run.counts()};
}
