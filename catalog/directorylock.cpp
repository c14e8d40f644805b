/*
 * Takes and lets go of a directory's lock on its .$$$ working copy, fills that copy, and words the
 * refusal for a miscounted listing.
 */
#include "catalog/directorylock.h"

#include "wnbbase/dbfengine.h"
#include "wnbbase/fileops.h"

LockResult DirectoryLock::take(const std::string& listingFolder, const std::string& baseName) {
    // Drops a lock left from an earlier take, keeping its file, so one object never holds two
    // directories.
    release(false);
    workingCopy_ = listingFolder + baseName + ".$$$";
    const LockResult result = lock_.lockName(workingCopy_, tableEngine().lockAttempts());
    if (result != LockResult::Locked) return result;
    // The sort's stale work files are removed only once the lock is won, since only a holder may
    // write them.
    for (const char* workFile : {".SRT", ".$NW"}) removeWorkFile(listingFolder + baseName + workFile);
    return result;
}

int DirectoryLock::fillWorkingCopy(const std::string& listing) {
    return lock_.fillFrom(listing, CopyAccess::ownWritable);
}

void DirectoryLock::release(bool removeWorkingCopy) {
    if (!lock_.held()) return;
    if (removeWorkingCopy) removeWorkFile(workingCopy_);
    lock_.release();
}

std::string miscountedListingText(const DataBase& listing) {
    const long beyond = listing.recordsBeyondCount();
    if (beyond <= 0) return {};
    const long counted = listing.recCount();
    // For example, a header count of 10 with 2 records beyond it reports 12 held.
    return listing.fileName() + " counts " + std::to_string(counted) + " records in its header but holds " +
           std::to_string(counted + beyond) + " (vrkdbf repair sets the count)";
}
