// Adding the downloads that the bulletin board logged to the listings.
#pragma once

#include "maintenance/batchdriver.h"

class DryRun;

// Applies CTL\DLCOUNT.DBF to the listing tables, writing its progress as
// lines on the screen in log order. The log is held from its first reading
// to the end; the records are counted listing by listing, each listing
// under its directory lock and replaced in one step with all its counts,
// and every logged download counts exactly once however often a run dies
// and is run again (the protocol is told in downloadcounts.cpp). A record
// that can never be counted (its listing name unusable, no such listing, no
// file named, a count already at its field's largest value) moves to
// CTL\DLREJECT.DBF with the reason, reported once. The outcome counts the
// downloads added, the records moved to the reject table and those that
// had to stay in the log for a later run (their listing is being edited or
// cannot be read: each is reported); it is held when another run holds the
// log (nothing is done then). A log that cannot be opened or lacks a field
// raises TableError.
// A dry run (catalog/dryrun.h) goes the same way on shadows of the log,
// the listings and the reject table, and changes nothing.
DirectoryOutcome updateDownloadCounts(DryRun* dryRun = nullptr);
