#include "support/installation.h"

#include <filesystem>

#include "support/tables.h"

void writeSettingsTables(bool server, const std::string& serverPath, const std::string& temporaryFolder) {
    writeTable("CTL\\_GSET.DBF", "VRKERVER L 1; VRKPATH C 60; PROGPATH C 60; TICKPATH C 60",
               {{server ? "Y" : "N", serverPath, "", ""}});
    writeTable("CTL\\_TEMPDIR.DBF", "TEMPDIR C 60", {{temporaryFolder}});
}

void writeDisks(const std::vector<DiskSpec>& disks) {
    Rows rows;
    for (const auto& d : disks)
        rows.push_back({d.name, d.letter, d.online ? "Y" : "N", d.cdRom ? "Y" : "N", std::to_string(d.number)});
    writeTable("CTL\\_DNAMES.DBF", "DISKNAME C 20; DRIVELETTE C 1; ONLINE L 1; CDROM L 1; DISKNUMBER N 3", rows);
}

void writeAreas(const std::vector<std::string>& areas) {
    Rows rows;
    for (const auto& a : areas) rows.push_back({a});
    writeTable("CTL\\_ANAMES.DBF", "FILEAREA C 8", rows);
}

void writeArea(const std::string& area, const std::vector<DirectorySpec>& directories) {
    Rows rows;
    for (const auto& d : directories) rows.push_back({d.description, d.listing, d.path, d.disk});
    writeTable("AREAS\\" + area + ".DBF", "DIRDESC C 45; DIRFILE C 12; DIRPATH C 60; DISKNAME C 20", rows);
}

void mapDrive(char letter, const std::string& target) {
    std::filesystem::create_directories("dosdevices");
    std::filesystem::path link = std::filesystem::path("dosdevices") / (std::string(1, letter) + ":");
    std::filesystem::create_directory_symlink(std::filesystem::path("..") / target, link);
}
