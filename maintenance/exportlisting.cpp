#include "maintenance/exportlisting.h"

#include <string>

#include "catalog/catalog.h"
#include "catalog/listing.h"
#include "maintenance/shownwindow.h"
#include "wnbbase/fileops.h"

namespace {

constexpr const char* lineEnd = "\r\n";
// Description lines stand under the entry's description: after the name,
// size and date columns.
constexpr std::size_t descriptionIndent = 31;

std::string firstCharacters(const std::string& text, std::size_t count) { return text.substr(0, count); }

std::string descriptionLine(DataBase& listing) {
    return firstCharacters(listing.field(Listing::descriptionField).getText(), Listing::descriptionLineWidth);
}

// Name, size, date and the first description line, as stored.
std::string entryLine(DataBase& listing) {
    return listing.field(Listing::dosNameField).getText() + "  " + listing.field(Listing::sizeField).getText() +
           "k  " + listing.field(Listing::dateField).getText() + "  " + descriptionLine(listing);
}

// The lines of the whole listing, written as they come. Invisible and
// new-file entries stay out with their continuation lines, and so do
// continuation lines that belong to no entry.
int writeListing(DataBase& listing, OutputFile& file) {
    listing.goTop();
    while (!listing.eof()) {
        if (Listing::kindCharacter(listing) == Listing::commentKind) {
            if (int error = file.write(listing.field(Listing::descriptionField).getText() + lineEnd)) return error;
            listing.skip(1);
            continue;
        }
        if (Listing::kindValue(listing) != Listing::fileEntry) {
            listing.skip(1);
            continue;
        }
        if (int error = file.write(entryLine(listing) + lineEnd)) return error;
        for (listing.skip(1); !listing.eof() && Listing::isContinuationLine(listing); listing.skip(1))
            if (int error = file.write(std::string(descriptionIndent, ' ') + descriptionLine(listing) + lineEnd))
                return error;
    }
    return 0;
}

}  // namespace

std::string exportPath(const Catalog& catalog) {
    return "EXPORT\\" + catalog.areaName() + "\\" + catalog.areaName() + "." +
           std::to_string(catalog.directoryNumber());
}

bool exportListing(Catalog& catalog) {
    ShownWindow window(red, cyan, "EXPORT");
    const std::string path = exportPath(catalog);
    window.newLine() << " Writing file:";
    window.newLine() << " " << path;
    window.newLine();

    OutputFile file;
    int error = file.create(path);
    if (error == 0) {
        // A failing table read ends the export: the file keeps what was
        // written so far.
        try {
            error = writeListing(catalog, file);
        } catch (...) {
            file.close();
            throw;
        }
        const int closed = file.close();
        if (error == 0) error = closed;
    }
    if (error != 0) {
        window << " Not written: " << SystemError(error).text();
        window.newLine() << " ";
        window.pressAnyKey();
        return false;
    }
    window << " Done.  ";
    window.pressAnyKey();
    return true;
}
