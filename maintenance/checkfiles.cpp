#include "maintenance/checkfiles.h"

#include <algorithm>

#include "maintenance/commit.h"
#include "maintenance/diskfilelist.h"
#include "maintenance/shownwindow.h"
#include "maintenance/verify.h"
#include "catalog/catalog.h"
#include "catalog/configuration.h"
#include "catalog/listing.h"
#include "catalog/workingcopyguard.h"
#include "wnbbase/asciitext.h"

namespace {

constexpr const char* cleaningLog = "DIRCLEAN.LOG";

// From here on everything the window shows goes to the log as well. Each
// block starts with the line break that ends the block before and an empty
// line.
void startLogBlock(OutputWindow& window, const Catalog& catalog) {
    window.setLogFile(cleaningLog);
    window.newLine();
    window.newLine() << "AUTO-CLEANING: " << currentDateTime();
    window.newLine() << "Directory: " << catalog.areaName() << " - " << catalog.listingName() << " - "
                     << catalog.directoryDescription();
    window.newLine() << "Disk: " << catalog.diskName();
}

void reportLeftUnchanged(OutputWindow& window, std::string_view reason) {
    window.newLine() << reason;
    window.newLine() << " Listing left unchanged.";
}

// One pass over the working copy; true when a file entry's file is missing.
bool checkEntries(Catalog& catalog, DiskFileList& files, MessageWindow& window, bool& ask) {
    bool missing = false;
    for (catalog.goTop(); !catalog.eof(); catalog.skip(1)) {
        window.spin();
        if (Listing::kindCharacter(catalog) != Listing::fileKind) continue;
        std::string name = catalog.field(Listing::dosNameField).getText(3);
        if (!files.find(name)) {
            window.newLine() << " " << name << " not found.";
            missing = true;
            catalog.deleteRecord();
            continue;
        }
        verifySize(catalog, ask, window, name, files.current());
        verifyDate(catalog, ask, window, name, files.current());
        // Each file satisfies one entry only: a second entry for it is missing.
        files.removeCurrent();
    }
    return missing;
}

void appendNewFileEntry(Catalog& catalog, const DiskFile& file) {
    catalog.appendBlank();
    catalog.field(Listing::entryTypeField).setInteger(Listing::newFileEntry);
    catalog.field(Listing::dosNameField).setText(upperCaseAscii(file.name));
    catalog.field(Listing::sizeField)
        .setInteger(static_cast<long>(std::min<long long>(sizeInKilobytes(file.size), Listing::maximumSizeKilobytes)));
    catalog.field(Listing::dateField).setText(listingDate(file));
    catalog.field(Listing::downloadCountField).setInteger(0);
}

}  // namespace

CheckResult checkFiles(Catalog& catalog, bool batch) {
    ShownWindow window(white, blue, "Checking Files  ");
    if (batch) startLogBlock(window, catalog);
    if (!catalog.isOpen()) {
        reportLeftUnchanged(window, " " + catalog.listingFolder() + catalog.listingName() +
                                        " is in use by another operator.");
        return CheckResult::listingInUse;
    }
    window.newLine() << " Scanning directory...";
    DiskFileList files(catalog, theConfiguration);
    if (files.unreadable()) {
        reportLeftUnchanged(window, " Directory " + catalog.directoryPath() + " cannot be read: " +
                                        SystemError(files.readError()).text());
        if (!batch) window.waitForReader();
        return CheckResult::folderUnreadable;
    }

    bool ask = !batch;
    bool reported = checkEntries(catalog, files, window, ask);
    if (!batch) reported = appendNewFileEntries(catalog, files, window) || reported;
    if (!batch && ask && reported) window.waitForReader();
    return CheckResult::checked;
}

bool appendNewFileEntries(Catalog& catalog, const DiskFileList& files, OutputWindow& window) {
    const int nameWidth = catalog.field(Listing::dosNameField).width();
    bool passedOver = false;
    for (const DiskFile& file : files) {
        if (static_cast<int>(file.name.size()) > nameWidth) {
            window.newLine() << " " << file.name << ": name too long for the listing.";
            passedOver = true;
            continue;
        }
        appendNewFileEntry(catalog, file);
    }
    return passedOver;
}

// A directory that cannot be checked keeps its listing; a failure throws
// the working copy away.
bool cleanDirectory(Catalog& catalog, std::string_view areaName, long number) {
    catalog.selectDirectory(areaName, number);
    WorkingCopyGuard workingCopy(catalog);
    if (checkFiles(catalog, true) != CheckResult::checked) return false;
    return commitListing(catalog);
}
