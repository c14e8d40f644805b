// The installation's settings, read once at start-up from the control
// tables CTL\_GSET.DBF and CTL\_TEMPDIR.DBF.
#pragma once

#include <string>

#include "wnbbase/database.h"

class Configuration {
public:
    Configuration();

    // Fills the settings, or raises "Please run ZYGSETUP.EXE" when the
    // settings table is missing and the table layer's failures otherwise.
    void read();

    // Work folder for unpacked archives and the import's files.
    const std::string& temporaryFolder() const { return temporaryFolder_; }
    // CD-ROM directories are compared with the multi-disk index.
    bool isServer() const { return server_; }
    // Folder of the multi-disk index tables; a prefix ending with '\'.
    const std::string& serverPath() const { return serverPath_; }
    const std::string& programPath() const { return programPath_; }
    const std::string& tickPath() const { return tickPath_; }

private:
    void readSettings();
    void readTemporaryFolder();

    DataBase settings_;
    std::string temporaryFolder_;
    bool server_ = false;
    std::string serverPath_;
    std::string programPath_;
    std::string tickPath_;
};

extern Configuration theConfiguration;

// Reads theConfiguration.
void readConfiguration();
