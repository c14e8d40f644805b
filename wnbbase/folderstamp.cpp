#include "wnbbase/folderstamp.h"

namespace {

constexpr long kSecond = 1'000'000'000;

bool operator<(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}
bool operator==(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// The coarsest resolution (in nanoseconds) the file system can have rounded
// the stamp down to. Resolutions are powers of ten of a nanosecond (exFAT
// 10 ms, NTFS 100 ns) or whole seconds (FAT two), so it is the largest
// power of ten that divides the nanoseconds, and two seconds for a stamp
// of whole seconds.
long resolutionOf(const timespec& stamp) {
    if (stamp.tv_nsec == 0) return 2 * kSecond;
    long step = 1;
    while (stamp.tv_nsec % (10 * step) == 0) step *= 10;
    return step;
}

// A change made after the moment is stamped at the moment rounded down to
// the resolution, or later: it gets another stamp than this one when this
// one lies a whole step before the moment.
bool stampedBefore(const timespec& stamp, const timespec& moment) {
    const long step = resolutionOf(stamp);
    timespec latest{moment.tv_sec - step / kSecond, moment.tv_nsec - step % kSecond};
    if (latest.tv_nsec < 0) {
        latest.tv_nsec += kSecond;
        --latest.tv_sec;
    }
    return !(latest < stamp);
}

}  // namespace

bool FolderStamp::operator==(const FolderStamp& other) const {
    return device == other.device && inode == other.inode && modified == other.modified && changed == other.changed;
}

// Both stamps, each by its own resolution: a file system may keep them in
// different ones.
bool ListingTime::settled() const {
    return stampedBefore(stamp.modified, readAt) && stampedBefore(stamp.changed, readAt);
}
