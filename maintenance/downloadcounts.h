// Adding the downloads that the bulletin board logged to the listings.
#pragma once

// Applies CTL\DLCOUNT.DBF to the listing tables, writing its progress as
// lines on the screen. Each log record is removed as soon as its count is
// written. Returns false when log records had to stay in the log (their
// listing is being edited, cannot be opened, or their listing name is
// unusable: each is reported), or when another run holds the log (nothing
// is done then). A log that cannot be opened or lacks a field raises
// TableError.
bool updateDownloadCounts();
