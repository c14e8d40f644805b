#include "wnbbase/filelock.h"

#include <cerrno>
#include <ctime>

#include "wnbbase/dospath.h"
#include "wnbbase/systemcalls.h"

namespace {

constexpr std::uint64_t lockStart = 1073741824;
constexpr std::uint64_t lockLength = 1073741823;

// A name whose file changes between the open and the lock again and again
// is being taken and let go by others all the time: after this many tries
// it counts as held.
constexpr int nameAttempts = 20;

void sleepUntilNextSecond() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    sys::sleepUntil({now.tv_sec + 1, 0});
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

LockResult lockWholeFile(int fd, int attempts) {
    for (int attempt = 1;; ++attempt) {
        const int error = sys::lockRange(fd, lockStart, lockLength);
        if (error == 0) return LockResult::Locked;
        if (error != EAGAIN && error != EACCES) return LockResult::Failed;
        if (attempt >= attempts) return LockResult::HeldByOther;
        sleepUntilNextSecond();
    }
}

LockResult askWholeFileLock(int fd, int attempts) {
    for (int attempt = 1;; ++attempt) {
        bool held = false;
        if (sys::rangeLockedByOther(fd, lockStart, lockLength, held) != 0) return LockResult::Failed;
        if (!held) return LockResult::Locked;
        if (attempt >= attempts) return LockResult::HeldByOther;
        sleepUntilNextSecond();
    }
}

LockResult FileLock::lockFile(std::string_view path, int attempts) {
    release();
    error_ = sys::open(hostPath(path), O_RDWR | O_NOCTTY | O_NONBLOCK, file_);
    if (error_ != 0) return LockResult::Failed;
    const LockResult result = lockWholeFile(file_.get(), attempts);
    if (result != LockResult::Locked) release();
    return result;
}

LockResult FileLock::lockName(std::string_view path, int attempts) {
    release();
    foundLeftover_ = false;
    const std::string host = hostPath(path);
    for (int round = 0; round < nameAttempts; ++round) {
        Descriptor file;
        const int flags = O_RDWR | O_NOCTTY | O_NONBLOCK;
        error_ = sys::open(host, flags | O_CREAT | O_EXCL, file, 0666);
        const bool made = error_ == 0;
        if (error_ == EEXIST) {
            error_ = sys::open(host, flags, file);
            // Removed by its holder since: made anew.
            if (error_ == ENOENT) continue;
        }
        if (error_ == EACCES) {
            // A read-only file of that name: a leftover of the program's own
            // nobody can have locked for writing through it, unless a holder
            // asks about it. One that nobody holds goes.
            Descriptor reading;
            if (sys::open(host, O_RDONLY | O_NOCTTY | O_NONBLOCK, reading) != 0) return LockResult::Failed;
            const LockResult asked = askWholeFileLock(reading.get(), attempts);
            if (asked != LockResult::Locked) return asked;
            if ((error_ = sys::unlink(host)) != 0) return LockResult::Failed;
            continue;
        }
        if (error_ != 0) return LockResult::Failed;
        const LockResult result = lockWholeFile(file.get(), attempts);
        if (result != LockResult::Locked) {
            if (result == LockResult::Failed) error_ = EBADF;
            return result;
        }
        struct stat locked, named;
        if ((error_ = sys::fstat(file.get(), locked)) != 0) return LockResult::Failed;
        if (sys::stat(host, named) == 0 && sameFile(locked, named)) {
            foundLeftover_ = !made;
            file_ = std::move(file);
            return LockResult::Locked;
        }
        // Renamed or removed by its holder between the open and the lock.
    }
    return LockResult::HeldByOther;
}

int FileLock::fillFrom(std::string_view source, CopyAccess access) {
    if (!held()) return EBADF;
    return fillFromFile(source, file_, access);
}
