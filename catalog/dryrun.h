// A dry run (--dry-run): the batch options do their work as usual, on
// copies in a private folder outside the installation, so that they write
// the lines the real run would write and change nothing.
//
// Each table a batch option would change (a listing, the download log, the
// reject table) has its shadow there, copied from the table at its first
// use in the run. The work reads the shadow and replaces or changes it where
// the real run would change the table, so that a later option of the same
// run sees what the earlier ones did, as it would. What the real run asks
// of the installation without changing it (is a directory held by another
// operator, is the log held by another run, is a listing read-only) is
// asked of the installation itself, without taking any lock. Nothing in the
// installation is written, locked, made or removed, and the private folder
// goes with the object.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "wnbbase/workfolder.h"

class DryRun {
public:
    // The private folder, inside the system's folder for temporary files
    // ($TMPDIR, else /tmp).
    DryRun();

    // The shadow of the table (a DOS-style path with its extension) as an
    // absolute host path; copied from the table at the first call, or left
    // to be made by the caller when the table does not exist. Raises
    // MessageError naming the table when the copy fails.
    std::string shadowOf(std::string_view table);
    // True once the table has a shadow: the run has worked on it before.
    bool hasShadow(std::string_view table) const;
    // The private folder, an absolute host path ending with '/', for the
    // work files that would lie beside the tables.
    const std::string& folder() const { return folder_.path(); }

private:
    std::string shadowName(std::string_view table) const;

    WorkFolder folder_;
    std::set<std::string> shadows_;
};
