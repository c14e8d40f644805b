// The comparison of one file entry's size and date with its file, the
// report of a difference and the "Update Listing?" question.
#pragma once

#include <string_view>

class DataBase;
class OutputWindow;
struct DiskFile;

// Compares SIZE of the listing's current record with the file's size in
// kilobytes. A difference is written into the window; with ask set the
// operator answers Yes, No or Always (Always clears ask for the rest of the
// check), without it the listing is corrected at once. SIZE holds at most
// 9999, so a larger file is reported again at every check. True when the
// listing was changed.
bool verifySize(DataBase& listing, bool& ask, OutputWindow& window, std::string_view name, const DiskFile& file);

// The same for DATE, compared as MM/DD/YY text; a corrected date is stored
// with the file's own century in a D field, as MM/DD/YY in a text field.
bool verifyDate(DataBase& listing, bool& ask, OutputWindow& window, std::string_view name, const DiskFile& file);
