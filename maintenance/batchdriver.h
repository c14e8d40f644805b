// The loop of every batch operation of the command line: the check and
// clean, the sort and the import each work on one directory at a time, and
// this runs one of them on one directory or on every directory of an area.
// Each directory's part ends in an outcome: what became of it and what it
// changed, which the run report shows.
#pragma once

#include <functional>

// What became of one directory (or of the download log) in a batch run.
enum class DirectoryResult {
    done,              // the work was done
    heldByOther,       // another operator or run holds it: nothing was changed
    folderUnreadable,  // its folder could not be read: nothing was changed
    refused,           // it cannot be worked on (a read-only listing, a disc
                       // index without the folder): nothing was changed
    failed             // a failure ended the work, or the save gave up
};

// What one directory's part changed. A part whose result is not done
// changed nothing, except the download counts: a count written stays
// written.
struct BatchCounts {
    long entriesRemoved = 0;      // file entries whose file is gone
    long entriesAdded = 0;        // file entries for files not listed before
    long sizesCorrected = 0;
    long datesCorrected = 0;
    long downloadsAdded = 0;      // logged downloads added to the listings
    long keptForLater = 0;        // log records left in the log for the next run
    long recordsRejected = 0;     // log records moved to the reject table
    long filesPassedOver = 0;     // files reported and left out (an archiver
                                  // stopped, a description refused, a name
                                  // the listing cannot hold)

    bool operator==(const BatchCounts&) const = default;
};

struct DirectoryOutcome {
    DirectoryOutcome(DirectoryResult result = DirectoryResult::done, BatchCounts counts = {})
        : result(result), counts(counts) {}

    DirectoryResult result;
    BatchCounts counts;

    // Everything was done: nothing refused, held or failed, no file left
    // out and nothing left for a later run.
    bool complete() const {
        return result == DirectoryResult::done && counts.keptForLater == 0 && counts.filesPassedOver == 0;
    }
    explicit operator bool() const { return complete(); }
};

// One directory's part of a batch operation, for the directory number
// given: false when it reported that it could not do its work there; a
// failure (an exception) ends the whole run.
using DirectoryOperation = std::function<bool(long number)>;

// Runs the operation on directory `number`, or, when the number is below
// 1, on every directory from 1 to directoryCount() (asked only then), in
// order, going on past a directory that could not be done. False when any
// directory could not be done.
bool runOnDirectories(long number, const std::function<long()>& directoryCount, const DirectoryOperation& operation);
