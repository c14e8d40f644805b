/*
 * Loads the installation's settings into the global theConfiguration: read first requires the
 * settings table to exist, then takes a server flag and three paths from it, then the temporary
 * folder from a second table. Each table is held open by an OpenTable for its reads and closed
 * explicitly once they are done.
 */
#include "shell/configuration.h"

#include <cctype>

#include "wnbbase/fileops.h"
#include "wnbbase/tableguard.h"

namespace {

constexpr const char* settingsTable = "CTL\\_GSET.DBF";
constexpr const char* temporaryFolderTable = "CTL\\_TEMPDIR.DBF";

// Logical fields, and text fields used as flags, count as true when their
// first stored character is Y or T in either case.
bool isTrue(const DataField& field) {
    // The cast to unsigned char keeps toupper defined for bytes above 127.
    int first = std::toupper(static_cast<unsigned char>(field.raw()[0]));
    return first == 'Y' || first == 'T';
}

}  // namespace

Configuration theConfiguration;

Configuration::Configuration() : settings_(settingsTable) {}

void Configuration::read() {
    if (!fileExists(settings_.fileName())) throw MessageError("Please run ZYGSETUP.EXE");
    readSettings();
    readTemporaryFolder();
}

void Configuration::readSettings() {
    OpenTable open(settings_);
    server_ = isTrue(settings_.field("VRKERVER"));
    serverPath_ = settings_.field("VRKPATH").getText(3);
    programPath_ = settings_.field("PROGPATH").getText(3);
    tickPath_ = settings_.field("TICKPATH").getText(3);
    open.close();
}

void Configuration::readTemporaryFolder() {
    DataBase table(temporaryFolderTable);
    OpenTable open(table);
    temporaryFolder_ = table.field("TEMPDIR").getText(3);
    open.close();
}

void readConfiguration() { theConfiguration.read(); }
