// Adding the downloads that the bulletin board logged to the listings.
#pragma once

// Applies CTL\DLCOUNT.DBF to the listing tables. Returns false when some
// log records had to stay in the log (their listing is being edited, or
// their listing name is unusable); they are reported and kept for the next run.
bool updateDownloadCounts();
