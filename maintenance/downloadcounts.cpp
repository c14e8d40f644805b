#include "maintenance/downloadcounts.h"

#include <array>
#include <cstring>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/controltables.h"
#include "catalog/directorylock.h"
#include "catalog/dryrun.h"
#include "catalog/listing.h"
#include "wnbbase/asciitext.h"
#include "wnbbase/database.h"
#include "wnbbase/dbfengine.h"
#include "wnbbase/filelock.h"
#include "wnbbase/fileops.h"
#include "wnbbase/tableguard.h"
#include "wnbio/screen.h"

// How a run counts every logged download exactly once, whenever a run
// dies and however often it is run again:
//
//  - The log is locked (whole-file lock) before it is read at all, and
//    stays locked to the end: one run at a time.
//  - The records are grouped by listing. A listing is taken under its
//    directory lock (catalog/directorylock.h) and all its counts go into a
//    complete new listing, base.$DL beside it, forced to disk. Then one
//    line of the journal, CTL\DLCOUNT.JNL, names the group's log records,
//    forced to disk; then base.$DL is renamed over the listing; then the
//    records are marked deleted in the log; then the directory is let go.
//    (Listings go in batches, their journal lines forced to disk together.)
//  - Only a run holding the log removes a base.$DL. So when a run finds
//    the journal, a dead run left it, and for each line the new listing
//    tells what happened: still there as base.$DL, the rename never took
//    place (the file goes and the records stay, to be counted now); gone,
//    the listing was replaced, and the records are marked. A line cut short
//    was written before any rename: its records stay.
//  - At the end the marks are forced to disk and only then the journal
//    removed. The pack moves the records that stay over the marked ones:
//    the records it moves and where they go are first written, forced to
//    disk, to CTL\DLCOUNT.PCK, which a later run finds and writes again
//    until the pack is complete; only then is it removed.

namespace {

constexpr std::string_view downloadLog = DownloadLog::fileName;
constexpr std::string_view journal = DownloadLog::journalName;
constexpr std::string_view packImage = DownloadLog::packImageName;
constexpr const char* newListingExtension = ".$DL";
// Neither journal grows beyond a log's size; this is far beyond any.
constexpr std::size_t largestJournal = std::size_t{1} << 32;

// What became of one log record.
struct Outcome {
    enum Kind {
        pending,    // not yet done
        counted,    // the count was written, or the file is not listed: the record goes
        kept,       // the record stays in the log for the next run
        rejected    // the record can never be counted: it moves to the reject table
    };
    Kind kind = pending;
    std::string reason;   // why a record was rejected
};

// One live record of the log, and the lines it is reported with.
struct LogRecord {
    long number = 0;
    std::string listingName;   // DFILE
    std::string fileName;      // DOSNAME
    std::string listingPath;   // folder + DFILE, or DFILE when it names no folder
    Outcome outcome;
    bool listed = false;              // its file is listed: a count is added
    std::vector<std::string> lines;   // after its "Updating: " line
};

// The files a run reads and changes: the installation's, or in a dry run
// their shadows (catalog/dryrun.h), each copied from the installation's
// file at its first use, so that the run goes as the real one would and
// changes nothing. The lines always name the installation's files; the
// locks are always the installation's, and a dry run only asks about them.
class RunFiles {
public:
    explicit RunFiles(DryRun* dryRun)
        : dryRun_(dryRun),
          logFile(of(downloadLog)),
          journalFile(of(journal)),
          packImageFile(of(packImage)),
          rejectsFile(of(DownloadRejects::fileName)) {}

    bool dryRun() const { return dryRun_ != nullptr; }
    // The file to work on for a file of the installation.
    std::string of(std::string_view path) const { return dryRun_ ? dryRun_->shadowOf(path) : std::string(path); }

private:
    DryRun* dryRun_;

public:
    const std::string logFile;
    const std::string journalFile;
    const std::string packImageFile;
    const std::string rejectsFile;
};

// CTL\DLREJECT.DBF beside the log: the records that can never be counted,
// each with the log's fields and the reason. Made, with the log's fields
// and REASON, when the first record goes there.
class RejectTable {
public:
    explicit RejectTable(const RunFiles& files) : table_(files.rejectsFile) {}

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

    DataBase table_;
};

// The record numbers of a journal line; false when the line is no list of
// numbers.
bool readNumbers(std::string_view line, std::vector<long>& numbers) {
    numbers.clear();
    long value = -1;
    for (char c : line) {
        if (c >= '0' && c <= '9') {
            value = (value < 0 ? 0 : value * 10) + (c - '0');
            if (value > 2000000000L) return false;
        } else if (c == ' ') {
            if (value >= 0) numbers.push_back(value);
            value = -1;
        } else {
            return false;
        }
    }
    if (value >= 0) numbers.push_back(value);
    return !numbers.empty();
}

std::string journalLine(const std::vector<long>& numbers) {
    std::string line;
    for (long n : numbers) line += (line.empty() ? "" : " ") + std::to_string(n);
    return line + "\n";
}

// The log's current record names the listing and is not yet marked.
bool isLiveRecordOf(DataBase& log, long number, const std::string& listingName) {
    if (number < 1 || number > log.recCount()) return false;
    log.go(number);
    return !log.isDeleted() && log.field(DownloadLog::listingName.name).getText(3) == listingName;
}

// Finishes what a run that died left in the journal (see the top of the
// file); the log is locked and open.
void finishJournal(DataBase& log, const RunFiles& files) {
    std::string text;
    const int error = readPlainFile(files.journalFile, largestJournal, text);
    if (error == ENOENT) return;
    if (error != 0) throw SystemError(error);
    std::vector<long> numbers;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        // A line cut short came before its rename: nothing to do.
        if (end == std::string::npos) break;
        const std::string_view line(text.data() + at, end - at);
        at = end + 1;
        if (!readNumbers(line, numbers) || numbers.front() < 1 || numbers.front() > log.recCount()) continue;
        log.go(numbers.front());
        const std::string listingName = log.field(DownloadLog::listingName.name).getText(3);
        std::string folder, baseName;
        try {
            folder = listingFolderOf(listingName);
            baseName = listingBaseName(listingName);
        } catch (const MessageError&) {
            continue;
        }
        const std::string newListing = files.of(folder + baseName + newListingExtension);
        if (fileExists(newListing)) {
            removeWorkFile(newListing);
        } else {
            for (long number : numbers)
                if (isLiveRecordOf(log, number, listingName)) log.deleteRecord();
        }
        // The dead run may have held the directory still: the working copy
        // its lock was on goes, unless a job holds the directory by now. A
        // dry run leaves it to the real run.
        if (files.dryRun()) continue;
        DirectoryLock directory;
        if (directory.take(folder, baseName) == LockResult::Locked) directory.release(true);
    }
    log.flushToDisk();
    if (int err = removeWorkFile(files.journalFile)) throw SystemError(err);
}

// The pack image: "first count width\n", the records that move, "end\n".
struct PackImage {
    long first = 0;          // where the first moving record goes
    long count = 0;          // how many move
    std::size_t width = 0;   // record width
    std::string records;

    std::string text() const {
        return std::to_string(first) + " " + std::to_string(count) + " " + std::to_string(width) + "\n" + records +
               "end\n";
    }
    // False when the text is no complete image.
    bool read(const std::string& text) {
        const std::size_t headerEnd = text.find('\n');
        std::vector<long> numbers;
        if (headerEnd == std::string::npos || !readNumbers(std::string_view(text).substr(0, headerEnd), numbers) ||
            numbers.size() != 3 || numbers[0] < 1 || numbers[2] < 1)
            return false;
        first = numbers[0];
        count = numbers[1];
        width = static_cast<std::size_t>(numbers[2]);
        const std::size_t size = static_cast<std::size_t>(count) * width;
        if (text.size() != headerEnd + 1 + size + 4 || !text.ends_with("end\n")) return false;
        records = text.substr(headerEnd + 1, size);
        return true;
    }
};

// Writes the moving records to their places and cuts the log after them;
// written again after a run died, it gives the same log.
void applyPack(DataBase& log, const PackImage& image) {
    if (image.width != log.recordWidth() || image.first - 1 + image.count > log.recCount()) return;
    for (long i = 0; i < image.count; ++i) {
        log.go(image.first + i);
        log.markChanged();
        std::memcpy(log.recordBuffer(), image.records.data() + static_cast<std::size_t>(i) * image.width,
                    image.width);
    }
    log.truncate(image.first - 1 + image.count);
    log.flushToDisk();
}

void finishPack(DataBase& log, const RunFiles& files) {
    std::string text;
    const int error = readPlainFile(files.packImageFile, largestJournal, text);
    if (error == ENOENT) return;
    if (error != 0) throw SystemError(error);
    PackImage image;
    // An image cut short was written before the log was touched.
    if (image.read(text)) applyPack(log, image);
    if (int err = removeWorkFile(files.packImageFile)) throw SystemError(err);
}

// Removes the marked records from the log (its own handle, opened now, so
// that the records the bulletin board appended since the run began count).
void packLog(const RunFiles& files) {
    DataBase log(files.logFile);
    OpenTable open(log);
    PackImage image;
    for (log.goTop(); !log.eof(); log.skip(1)) {
        if (log.isDeleted()) {
            if (image.first == 0) image.first = log.recNo();
            continue;
        }
        if (image.first == 0) continue;
        image.records.append(reinterpret_cast<const char*>(log.recordBuffer()), log.recordWidth());
        ++image.count;
    }
    if (image.first == 0) {
        open.close();
        return;
    }
    if (image.count == 0) {
        // Nothing moves: cutting the log is one step.
        log.truncate(image.first - 1);
        log.flushToDisk();
    } else {
        image.width = log.recordWidth();
        removeWorkFile(files.packImageFile);
        if (int err = appendDurably(files.packImageFile, image.text())) throw SystemError(err);
        applyPack(log, image);
        if (int err = removeWorkFile(files.packImageFile)) throw SystemError(err);
    }
    open.close();
}

// Whether the numeric field can take the value.
bool fits(const DataField& count, long value) {
    const int decimals = count.decimals();
    const std::size_t room = static_cast<std::size_t>(count.width() - (decimals > 0 ? decimals + 1 : 0));
    return std::to_string(value).size() <= room;
}

// The records of one listing, in log order.
struct ListingGroup {
    std::string listingName;   // DFILE of its first record
    std::string listingFile;   // the table's file name
    bool exists = false;
    std::string folder;
    std::string baseName;
    std::vector<LogRecord*> records;
};

// A listing of the batch on its way: held, its new listing written.
struct Prepared {
    ListingGroup* group;
    std::vector<long> numbers;   // its log records, for the journal
};

// How many listings are taken at once: their journal lines are forced to
// disk in one step.
constexpr std::size_t batchSize = 32;

// One run over the download log, which is locked and open.
class DownloadCountRun {
public:
    DownloadCountRun(DataBase& log, const RunFiles& files) : log_(log), files_(files) {}

    void run() {
        readLog();
        for (LogRecord& record : records_) classify(record);
        for (std::size_t first = 0; first < groups_.size(); first += batchSize) {
            countBatch(first, std::min(groups_.size(), first + batchSize));
            reportDone();
        }
        reportDone();
        rejects_.close();
    }

    const BatchCounts& counts() const { return counts_; }

private:
    // The records present when the run began; records the bulletin board
    // appends meanwhile are left for the next run. Records already marked
    // were counted by a run that stopped before the log was packed.
    void readLog() {
        DataField listing = log_.field(DownloadLog::listingName.name);
        DataField file = log_.field(DownloadLog::dosName.name);
        for (log_.goTop(); !log_.eof(); log_.skip(1)) {
            if (log_.isDeleted()) continue;
            LogRecord record;
            record.number = log_.recNo();
            record.listingName = listing.getText(3);
            record.fileName = file.getText(3);
            records_.push_back(std::move(record));
        }
    }

    // Records that can never be counted are rejected at once; the others
    // join their listing's group.
    void classify(LogRecord& record) {
        ListingGroup group;
        try {
            group.folder = listingFolderOf(record.listingName);
            group.baseName = listingBaseName(record.listingName);
        } catch (const MessageError& e) {
            // No folder to show: the record's own DFILE is.
            record.listingPath = record.listingName;
            reject(record, e.text());
            return;
        }
        record.listingPath = group.folder + record.listingName;
        // A blank name would match the blank DOSNAME of a comment line.
        if (record.fileName.empty()) {
            reject(record, "The log record names no file.");
            return;
        }
        // The listing's own file name: a DFILE without extension gets ".DBF".
        const std::string listingFile = DataBase(record.listingPath).fileName();
        auto [place, added] = groupOf_.emplace(upperCaseAscii(listingFile), groups_.size());
        if (added) {
            group.listingName = record.listingName;
            group.listingFile = listingFile;
            group.exists = fileExists(files_.of(listingFile));
            groups_.push_back(std::move(group));
        }
        ListingGroup& listing = groups_[place->second];
        if (!listing.exists) {
            reject(record, "There is no listing " + listing.listingFile + ".");
            return;
        }
        listing.records.push_back(&record);
    }

    // Counts a batch of listings: each is taken under its directory lock
    // and its new listing written; then the journal lines of them all are
    // forced to disk in one step, the new listings renamed over the old
    // ones and the records marked; then the directories are let go.
    void countBatch(std::size_t first, std::size_t end) {
        std::list<DirectoryLock> held;
        std::vector<Prepared> prepared;
        for (std::size_t i = first; i < end; ++i) {
            ListingGroup& group = groups_[i];
            if (group.records.empty()) continue;
            DirectoryLock& directory = held.emplace_back();
            if (!take(directory, group)) continue;
            try {
                if (std::optional<std::vector<long>> numbers = prepare(group))
                    prepared.push_back({&group, std::move(*numbers)});
            } catch (const MessageError& e) {
                keepAll(group, e.text());
            }
        }
        std::string lines;
        for (const Prepared& listing : prepared) lines += journalLine(listing.numbers);
        if (int err = lines.empty() ? 0 : appendDurably(files_.journalFile, lines)) {
            for (const Prepared& listing : prepared) {
                removeWorkFile(newListingOf(*listing.group));
                keepAll(*listing.group, std::string(journal) + " cannot be written: " + SystemError(err).text());
            }
            prepared.clear();
        }
        // From here the journal names the new listings: only a later run may
        // remove one, which tells by it that its listing was not replaced.
        for (const Prepared& listing : prepared) {
            ListingGroup& group = *listing.group;
            if (int err = replaceFile(newListingOf(group), files_.of(group.listingFile))) {
                keepAll(group, SystemError(err).text());
                continue;
            }
            markDone(group);
        }
        // The locks' working copies are of no use to anybody: they go.
        for (DirectoryLock& directory : held) directory.release(true);
    }

    // Takes the listing's directory; false, with its records kept, when
    // another job holds it or it cannot be taken.
    bool take(DirectoryLock& directory, ListingGroup& group) {
        switch (takeDirectory(directory, group)) {
        case LockResult::Locked:
            return true;
        case LockResult::HeldByOther:
            // An operator holds the directory: a count added to the listing
            // now would be lost when the working copy replaces it.
            keepAll(group, group.listingFile + " is being edited.");
            return false;
        case LockResult::Failed:
            break;
        }
        keepAll(group, directory.workingCopyName() + " cannot be made: " + SystemError(directory.error()).text());
        return false;
    }

    // A dry run asks whether another job holds the directory, of its
    // working copy, and holds nothing itself.
    LockResult takeDirectory(DirectoryLock& directory, const ListingGroup& group) {
        if (!files_.dryRun()) return directory.take(group.folder, group.baseName);
        const std::string workingCopy = group.folder + group.baseName + ".$$$";
        const bool held = fileExists(workingCopy) && probeLock(workingCopy) == LockResult::HeldByOther;
        return held ? LockResult::HeldByOther : LockResult::Locked;
    }

    // Reads the listing and writes its counts into a new listing beside it,
    // forced to disk; the record numbers for the journal, none when no
    // count changes (the records are marked done then).
    std::optional<std::vector<long>> prepare(ListingGroup& group) {
        const std::string listingFile = files_.of(group.listingFile);
        const std::string newListing = newListingOf(group);
        // Left by a run that died before its journal line: never the listing.
        removeWorkFile(newListing);

        // Read before the table is opened, which may already touch the
        // last-access time.
        FileStamps stamps;
        const bool haveStamps = getFileStamps(listingFile, stamps) == 0;
        if (!haveStamps) addLine(group, "Error retrieving file time.");
        std::map<long, long> newCounts = countsOf(group, group.listingFile);
        std::vector<long> numbers;
        for (LogRecord* record : group.records)
            if (record->outcome.kind == Outcome::pending) numbers.push_back(record->number);
        if (newCounts.empty()) {
            markDone(group);
            return std::nullopt;
        }

        if (int err = copyFileAsNew(listingFile, newListing)) throw SystemError(err);
        try {
            writeCounts(newListing, newCounts);
        } catch (const MessageError&) {
            removeWorkFile(newListing);
            throw;
        }
        if (haveStamps && setFileStamps(newListing, stamps) != 0) addLine(group, "Error setting file time.");
        return numbers;
    }

    std::string newListingOf(const ListingGroup& group) const {
        return files_.of(group.folder + group.baseName + newListingExtension);
    }

    // The new count of each listing record that gets downloads; the records
    // that cannot be counted are rejected on the way. Names are matched as
    // they are (case counts) against the first record listing them.
    std::map<long, long> countsOf(ListingGroup& group, const std::string& listingFile) {
        DataBase listing(files_.of(listingFile));
        OpenTable open(listing);
        const std::string miscounted = miscountedListingText(listing);
        if (!miscounted.empty()) throw MessageError(miscounted + ".");
        std::unordered_map<std::string, long> firstRecord;
        DataField name = listing.field(Listing::dosNameField);
        for (listing.goTop(); !listing.eof(); listing.skip(1)) firstRecord.emplace(name.getText(3), listing.recNo());
        DataField count = listing.field(Listing::downloadCountField);

        std::map<long, long> newCounts;
        for (LogRecord* record : group.records) {
            const auto found = firstRecord.find(record->fileName);
            if (found == firstRecord.end()) continue;
            listing.go(found->second);
            const auto raised = newCounts.find(found->second);
            const long value = raised != newCounts.end() ? raised->second : count.getInteger();
            if (!fits(count, value + 1)) {
                reject(*record, "The count of " + record->fileName + " in " + listingFile +
                                    " is at the largest value its field holds.");
                continue;
            }
            newCounts[found->second] = value + 1;
            record->listed = true;
        }
        open.close();
        return newCounts;
    }

    static void writeCounts(const std::string& newListing, const std::map<long, long>& newCounts) {
        DataBase table(newListing);
        OpenTable open(table);
        DataField count = table.field(Listing::downloadCountField);
        for (const auto& [number, value] : newCounts) {
            table.go(number);
            count.setInteger(value);
        }
        table.flushToDisk();
        open.close();
    }

    // The records still pending are done: marked in the log.
    void markDone(ListingGroup& group) {
        for (LogRecord* record : group.records) {
            if (record->outcome.kind != Outcome::pending) continue;
            record->outcome.kind = Outcome::counted;
            if (record->listed) ++counts_.downloadsAdded;
            log_.go(record->number);
            log_.deleteRecord();
        }
    }

    void keepAll(ListingGroup& group, const std::string& why) {
        for (LogRecord* record : group.records) {
            if (record->outcome.kind != Outcome::pending) continue;
            record->outcome.kind = Outcome::kept;
            record->lines.push_back("Kept for the next run: " + why);
            ++counts_.keptForLater;
        }
    }

    static void addLine(ListingGroup& group, const std::string& line) {
        for (LogRecord* record : group.records)
            if (record->outcome.kind == Outcome::pending) record->lines.push_back(line);
    }

    // Moves the record to the reject table, reported once; when it cannot,
    // the record stays in the log.
    void reject(LogRecord& record, const std::string& reason) {
        log_.go(record.number);
        try {
            rejects_.add(log_, reason);
        } catch (const MessageError& e) {
            record.lines.push_back("Kept for the next run: " + reason + " " + e.text());
            record.outcome.kind = Outcome::kept;
            ++counts_.keptForLater;
            return;
        }
        record.lines.push_back("Moved to " + std::string(DownloadRejects::fileName) + ": " + reason);
        record.outcome.kind = Outcome::rejected;
        ++counts_.recordsRejected;
        log_.deleteRecord();
    }

    // Writes the lines of every record done so far, in log order, up to the
    // first one still pending.
    void reportDone() {
        for (; reported_ < records_.size() && records_[reported_].outcome.kind != Outcome::pending; ++reported_) {
            const LogRecord& record = records_[reported_];
            theScreen->writeLine("Updating: " + record.listingPath + "  File: " + record.fileName);
            for (const std::string& line : record.lines) theScreen->writeLine(line);
        }
    }

    DataBase& log_;
    std::vector<LogRecord> records_;
    std::vector<ListingGroup> groups_;
    std::unordered_map<std::string, std::size_t> groupOf_;
    const RunFiles& files_;
    RejectTable rejects_{files_};
    std::size_t reported_ = 0;
    BatchCounts counts_;
};

// Takes the log's lock; a dry run asks whether another run holds it, and
// holds nothing itself.
LockResult lockLog(FileLock& logLock, const RunFiles& files) {
    if (!files.dryRun()) return logLock.lockFile(downloadLog, tableEngine().lockAttempts());
    return probeLock(downloadLog);
}

}  // namespace

DirectoryOutcome updateDownloadCounts(DryRun* dryRun) {
    theScreen->writeLine("Opening: " + std::string(downloadLog));
    const RunFiles files(dryRun);
    // Locked before anything of it is read: a second run reads nothing
    // that the first is changing.
    FileLock logLock;
    switch (lockLog(logLock, files)) {
    case LockResult::Locked:
        break;
    case LockResult::HeldByOther:
        theScreen->writeLine(std::string(downloadLog) + " is being updated by another run: nothing was done.");
        return {DirectoryResult::heldByOther};
    case LockResult::Failed:
        // A log that is missing or cannot be written is told as the table
        // layer tells it.
        if (!fileExists(downloadLog) || isReadOnlyFile(downloadLog)) break;
        throw TableError(std::string(downloadLog) + " cannot be locked.");
    }

    DataBase log(files.logFile);
    OpenTable open(log);
    log.field(DownloadLog::listingName.name);
    log.field(DownloadLog::dosName.name);
    if (!logLock.held() && !files.dryRun()) throw TableError(std::string(downloadLog) + " cannot be locked.");
    finishJournal(log, files);
    finishPack(log, files);

    DownloadCountRun run(log, files);
    run.run();
    // The marks are on disk before the journal that could make them again
    // goes.
    log.flushToDisk();
    if (int err = removeWorkFile(files.journalFile); err != 0 && err != ENOENT) throw SystemError(err);

    theScreen->writeLine("Purging: " + std::string(downloadLog));
    open.close();
    packLog(files);
    return {DirectoryResult::done, run.counts()};
}
