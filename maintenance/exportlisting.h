// The listing written as a plain text file for use outside the bulletin
// board: one line per visible file entry, per description line and per
// comment line.
#pragma once

#include <string>

class Catalog;

// EXPORT\<area>\<area>.<directory number>, below the program folder.
std::string exportPath(const Catalog& catalog);

// Writes the working copy's visible entries, their description lines and
// the comment lines to the export file, replacing it, and shows the
// progress in a window until the operator presses a key. A file that
// cannot be created or written is reported in the window; false then.
// Leaves the table at end-of-table.
bool exportListing(Catalog& catalog);
