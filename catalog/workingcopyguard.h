// Holds the catalog's working copy for a scope: on every way out, a
// working copy that is still open is closed and deleted, so that a failure
// passing through never leaves the directory locked or a stale copy
// behind. A working copy that was committed (made the listing again by the
// save or the sort, or kept under a recovery name when the save gave up)
// leaves the catalog closed, and the guard then has nothing to do.
//
//   catalog.selectDirectory(areaName, number);
//   WorkingCopyGuard workingCopy(catalog);
//   ... work on the catalog ...
//   commitListing(catalog);   // or not: the copy goes when the scope ends
#pragma once

#include "catalog/catalog.h"

class WorkingCopyGuard {
public:
    explicit WorkingCopyGuard(Catalog& catalog) noexcept : catalog_(catalog) {}
    ~WorkingCopyGuard() { catalog_.discardWorkingCopy(); }
    WorkingCopyGuard(const WorkingCopyGuard&) = delete;
    WorkingCopyGuard& operator=(const WorkingCopyGuard&) = delete;

private:
    Catalog& catalog_;
};
