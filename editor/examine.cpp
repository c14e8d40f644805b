// Examining the file of an entry (E): an archive of a listed extension in
// the archive contents viewer, any other file as text.
#include <string>

#include "catalog/catalog.h"
#include "catalog/controltables.h"
#include "catalog/listedfile.h"
#include "catalog/listing.h"
#include "editor/directoryeditor.h"
#include "maintenance/archivers.h"
#include "maintenance/archiveviewer.h"
#include "wnbbase/dospath.h"
#include "wnbbase/errors.h"
#include "wnbbase/tableguard.h"
#include "wnbio/window.h"

void DirectoryEditor::examineFile() {
    try {
        catalog.go(cursorRecord);
        goToHead();
        const char kind = Listing::kindCharacter(catalog);
        if (kind == Listing::fileKind || kind == Listing::newFileKind)
            examine(catalog.field(Listing::dosNameField).getText(3));
    } catch (const MessageError& failure) {
        showError(failure.text());
    }
    catalog.go(cursorRecord);
}

void DirectoryEditor::examine(const std::string& name) {
    // The name from the listing is used as one file name, never as a path.
    requirePlainFileName(name);
    DataBase archivers(Archivers::fileName);
    OpenTable open(archivers);
    if (!locateArchiver(archivers, archiveExtension(name))) {
        helpViewer.view(listedOrOwnPath(catalog.directoryPath(), name));
    } else {
        {
            ArchiveImportViewer viewer(workFolderParent(), catalog.directoryPath(), name, catalog);
            viewer.run(archivers);
        }
        drawAll();
    }
    open.close();
}
