/*
 * Writes the installation's control tables into the current folder through the generic writeTable,
 * each with the file name and fields its catalog type declares, and maps DOS drive letters to
 * folders with symlinks under dosdevices.
 */
#include "support/installation.h"

#include <filesystem>

// Turns each declared field into a FieldDefinition, copying its name into a std::string, and hands
// the list to the FieldDefinition overload.
void writeTable(const std::string& dosName, TableFields fields, const Rows& rows) {
    std::vector<FieldDefinition> definitions;
    for (const FieldSpec& field : fields)
        definitions.push_back({std::string(field.name), field.type, field.width, field.decimals});
    writeTable(dosName, definitions, rows);
}

void writeSettingsTables(bool server, const std::string& serverPath, const std::string& temporaryFolder) {
    // Values are stored in field order: the server flag as "Y" or "N", the server path, then two
    // empty values.
    writeTable(std::string(GeneralSettings::fileName), GeneralSettings::fields, {{server ? "Y" : "N", serverPath, "", ""}});
    writeTable(std::string(TemporaryFolderTable::fileName), TemporaryFolderTable::fields, {{temporaryFolder}});
}

void writeDisks(const std::vector<DiskSpec>& disks) {
    Rows rows;
    for (const auto& d : disks)
        rows.push_back({d.name, d.letter, d.online ? "Y" : "N", d.cdRom ? "Y" : "N", std::to_string(d.number)});
    writeTable(std::string(DiskNames::fileName), DiskNames::fields, rows);
}

void writeAreas(const std::vector<std::string>& areas) {
    Rows rows;
    for (const auto& a : areas) rows.push_back({a});
    writeTable(std::string(AreaNames::fileName), AreaNames::fields, rows);
}

void writeArea(const std::string& area, const std::vector<DirectorySpec>& directories) {
    Rows rows;
    for (const auto& d : directories) rows.push_back({d.description, d.listing, d.path, d.disk});
    // Each area's table is named after the area inside AreaTable's folder, so area FILES gives
    // that folder followed by FILES.DBF.
    writeTable(std::string(AreaTable::folder) + area + ".DBF", AreaTable::fields, rows);
}

void mapDrive(char letter, const std::string& target) {
    std::filesystem::create_directories("dosdevices");
    std::filesystem::path link = std::filesystem::path("dosdevices") / (std::string(1, letter) + ":");
    // The link lives inside dosdevices, so its target is made relative with "..": mapDrive('c',
    // ".") makes dosdevices/c: point at "../.", the installation itself.
    std::filesystem::create_directory_symlink(std::filesystem::path("..") / target, link);
}
