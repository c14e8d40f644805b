// The directory lock: how the jobs that change a listing keep out of each
// other's way.
//
// Every job that changes a directory's listing (the editor, the check and
// clean /C, the sort /S, the import /I, moving and copying files, the
// download counts /R) takes the directory's lock before it reads the
// listing for the first time and holds it until after its last write: the
// listing it replaces is always the listing it read, and nobody else's
// change falls between.
//
// The lock is the whole-file lock on the listing's working copy, the file
// base name + .$$$ in the listing folder:
//  - The file is opened under its name, or made empty when there is none,
//    and locked; then the name must still stand for that very file. A
//    holder renames or removes the name while it holds the lock (a save
//    renames the working copy to the listing; a discard removes it), so
//    a lock won on a file that has meanwhile lost the name is a lock on
//    nothing: the name is tried again.
//  - Only the holder ever renames or removes the name, and nobody renames
//    another file over it: the working copy is written into the file its
//    maker has already locked. A lock is therefore never lost to a fresh
//    file under the same name.
//  - A file under the name that nobody holds is what a run that died left
//    behind; whoever locks it next writes over it or removes it. So do the
//    sort's work files of the listing (base.SRT, base.$NW), which only a
//    holder writes: they are removed when the lock is taken.
//  - The download counts' new listing (base.$DL) is removed only by the
//    download counts, which tell by it whether a run that died got to
//    replace the listing (maintenance/downloadcounts.cpp).
#pragma once

#include <string>
#include <string_view>

#include "wnbbase/database.h"
#include "wnbbase/filelock.h"

class DirectoryLock {
public:
    DirectoryLock() = default;
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

    // Takes the lock of the listing in the folder (DIRFILES\c\) with the
    // base name (FILES001), tried as often as the table engine tries a
    // lock. HeldByOther when another job holds the directory; Failed when
    // the working copy's file cannot be made or opened (error() tells why).
    LockResult take(const std::string& listingFolder, const std::string& baseName);
    bool held() const { return lock_.held(); }
    int error() const { return lock_.error(); }
    // The lock was taken on a working copy left behind by a run that died.
    bool foundLeftover() const { return lock_.foundLeftover(); }
    // The working copy's name: listing folder + base name + .$$$.
    const std::string& workingCopyName() const { return workingCopy_; }

    // Writes the listing into the working copy, the program's own writable
    // file; 0 or the error number. The copy is not forced to disk: a save
    // forces it before it takes the listing's place, and one that a crash
    // leaves behind is replaced whatever it holds. So a working copy that
    // is thrown away never reaches the disk, and removing it costs no more
    // than the memory it held.
    int fillWorkingCopy(const std::string& listing);

    // Lets go of the directory; with `removeWorkingCopy` the working copy's
    // name goes first, while it is still held. Never fails.
    void release(bool removeWorkingCopy);

private:
    FileLock lock_;
    std::string workingCopy_;
};

// The listing's header counts fewer records than the file holds: the one
// line, without a full stop, that refuses it (the table, both counts, and
// what mends it). Empty when the counts agree. The table is open.
std::string miscountedListingText(const DataBase& listing);
