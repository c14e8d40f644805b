#include "catalog/configuration.h"

#include "wnbbase/fileops.h"
#include "wnbbase/tableguard.h"

namespace {

constexpr const char* settingsTable = "CTL\\_GSET.DBF";
constexpr const char* temporaryFolderTable = "CTL\\_TEMPDIR.DBF";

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
    server_ = settings_.field("VRKERVER").getLogical();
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
