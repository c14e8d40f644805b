// When a folder listing read earlier still holds the folder's names: the
// folder's stamp, and the rule by which a listing can be told apart from
// every change made after it was read.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

// What tells a folder's listing apart from an older one: any entry added,
// removed or renamed changes the folder's mtime and ctime; the device and
// inode catch a path that now names another folder.
struct FolderStamp {
    dev_t device;
    ino_t inode;
    timespec modified;
    timespec changed;

    explicit FolderStamp(const struct stat& st)
        : device(st.st_dev), inode(st.st_ino), modified(st.st_mtim), changed(st.st_ctim) {}
    bool operator==(const FolderStamp& other) const;
};

// When a folder's names were read (on the coarse clock the kernel stamps
// files with), with the stamp the folder had just before.
struct ListingTime {
    FolderStamp stamp;
    timespec readAt;

    // Every change made after the read alters the stamp: the folder's
    // stamps lie at least one step of their file system's stamp resolution
    // before the read. Otherwise a later change may be stamped with the
    // very same time (in the same clock tick, or rounded down to the same
    // 10 ms of exFAT or the same 2 s of FAT) and go unseen.
    bool settled() const;
    // The folder still holds the names that were read.
    bool stillHolds(const FolderStamp& now) const { return now == stamp && settled(); }
};
