/*
 * Loads the installation's settings into the single theConfiguration. read first checks that the
 * settings table exists, then takes the server flag and three paths from it, and finally takes the
 * work folder from the temporary-folder table; each table is open only while its fields are read.
 */
#include "catalog/configuration.h"

#include "catalog/controltables.h"
#include "wnbbase/fileops.h"
#include "wnbbase/tableguard.h"

Configuration theConfiguration;

Configuration::Configuration() : settings_(GeneralSettings::fileName) {}

void Configuration::read() {
    // Checked before any table is opened, so a missing set-up gives the operator one line they can
    // act on instead of the table layer's failure.
    if (!fileExists(settings_.fileName())) throw MessageError("Please run ZYGSETUP.EXE");
    readSettings();
    readTemporaryFolder();
}

void Configuration::readSettings() {
    OpenTable open(settings_);
    server_ = settings_.field(GeneralSettings::serverFlag.name).getLogical();
    serverPath_ = settings_.field(GeneralSettings::serverPath.name).getText(3);
    programPath_ = settings_.field(GeneralSettings::programPath.name).getText(3);
    tickPath_ = settings_.field(GeneralSettings::tickPath.name).getText(3);
    open.close();
}

void Configuration::readTemporaryFolder() {
    DataBase table(TemporaryFolderTable::fileName);
    OpenTable open(table);
    temporaryFolder_ = table.field(TemporaryFolderTable::temporaryFolder.name).getText(3);
    open.close();
}

void readConfiguration() { theConfiguration.read(); }
