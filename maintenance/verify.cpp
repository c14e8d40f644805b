#include "maintenance/verify.h"

#include <algorithm>
#include <string>

#include "maintenance/diskfilelist.h"
#include "catalog/listing.h"
#include "wnbbase/database.h"
#include "wnbio/window.h"

namespace {

// Writes the two report lines, their labels one below the other, each
// line in one piece (a big folder's check writes many).
void reportDifference(OutputWindow& window, std::string_view name, std::string_view what, std::string_view listed,
                      std::string_view actual) {
    window.clear();
    std::string line = " ";
    line.append(name).append(": ").append(" Listed ").append(what).append(": ").append(listed);
    window.newLine() << line;
    line.assign(name.size() + 3, ' ').append(" Actual ").append(what).append(": ").append(actual);
    window.newLine() << line;
}

// Whether the listing is to take the actual value: without ask at once,
// else as the operator answers; Always also clears ask.
bool updateWanted(OutputWindow& window, bool& ask) {
    if (!ask) return true;
    window.newLine();
    writeChoices(window, " Update Listing?  ", {"Yes", "No", "Always"});
    switch (window.readKey(KeyInput("YyNnAa"))) {
        case 'A':
        case 'a':
            ask = false;
            return true;
        case 'Y':
        case 'y':
            return true;
        default:
            return false;
    }
}

}  // namespace

bool verifySize(DataBase& listing, bool& ask, OutputWindow& window, std::string_view name, const DiskFile& file) {
    const long listed = listing.field(Listing::sizeField).getInteger();
    const long long actual = sizeInKilobytes(file.size);
    if (listed == actual) return false;
    reportDifference(window, name, "Size", std::to_string(listed), std::to_string(actual));
    if (!updateWanted(window, ask)) return false;
    const long stored = static_cast<long>(std::min<long long>(actual, Listing::maximumSizeKilobytes));
    listing.field(Listing::sizeField).setInteger(stored);
    return stored != listed;
}

bool verifyDate(DataBase& listing, bool& ask, OutputWindow& window, std::string_view name, const DiskFile& file) {
    const std::string listed = listing.field(Listing::dateField).getText(3);
    if (listed == file.dateText) return false;
    reportDifference(window, name, "Date", listed, file.dateText);
    if (!updateWanted(window, ask)) return false;
    // A listing whose DATE is a text field keeps the MM/DD/YY form, which
    // is what it is compared in.
    DataField date = listing.field(Listing::dateField);
    date.setText(listingDate(file, date.type()));
    return true;
}
