// The whole-file lock that every process sharing the tables takes, and a
// lock held on a file for a scope: the download log while a run counts it,
// a directory while a job changes its listing (catalog/directorylock.h).
#pragma once

#include <string>
#include <string_view>

#include "wnbbase/database.h"
#include "wnbbase/descriptor.h"
#include "wnbbase/fileops.h"

// The whole-file lock: an open-file-description write lock (F_OFD_SETLK)
// on the byte range 1,073,741,824 for 1,073,741,823 bytes, far beyond any
// table's data, tried `attempts` times about a second apart. It conflicts
// between any two open descriptions of the file, two of this process too,
// and closing another descriptor of the file does not release it.
// lockWholeFile takes it on a descriptor opened for writing;
// askWholeFileLock only asks whether it could be taken, on a descriptor
// opened for reading, which cannot take it.
LockResult lockWholeFile(int fd, int attempts);
LockResult askWholeFileLock(int fd, int attempts);

// The whole-file lock held on a descriptor of its own until release() or
// the end of the scope; a table opened on the same file meanwhile reads it
// under the lock without taking one itself.
class FileLock {
public:
    FileLock() = default;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Locks an existing file (the download log). Failed when the file
    // cannot be opened for writing; error() tells why.
    LockResult lockFile(std::string_view path, int attempts);
    // Locks the file that stands under the name, creating an empty one when
    // there is none, and makes sure that it is still the file under that
    // name once locked: a holder that renamed or removed it meanwhile
    // leaves a lock on a file nobody looks for, and the name is tried
    // again. A read-only file that nobody holds is removed and made anew.
    // Failed when no file can be made or opened there; error() tells why.
    LockResult lockName(std::string_view path, int attempts);

    bool held() const { return file_.isOpen(); }
    int error() const { return error_; }
    // lockName found a file under the name that nobody held: left behind
    // by a run that ended without removing it (or made by another a moment
    // before, who then finds it held).
    bool foundLeftover() const { return foundLeftover_; }

    // Puts the source file's data in place of what the locked file holds,
    // with the source's times and permission bits as `access` says, not
    // forced to disk (see fillFromFile): the locked file itself is written,
    // so the lock stays on the file under the name. Returns 0 or the error
    // number.
    int fillFrom(std::string_view source, CopyAccess access);

    // Lets go of the lock (the descriptor is closed).
    void release() { file_.reset(); }

private:
    Descriptor file_;
    int error_ = 0;
    bool foundLeftover_ = false;
};
