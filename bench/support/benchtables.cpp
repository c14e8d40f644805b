#include "support/benchtables.h"

#include <filesystem>

#include "catalog/controltables.h"
#include "catalog/listing.h"

double secondsSince(BenchClock::time_point start) {
    return std::chrono::duration<double>(BenchClock::now() - start).count();
}

void writeBenchTable(const std::string& name, TableFields fields, const std::vector<std::vector<std::string>>& rows) {
    DataBase table(name);
    addFields(table, fields);
    table.create();
    for (const auto& row : rows) {
        table.appendBlank();
        for (std::size_t i = 0; i < row.size() && i < fields.size(); ++i) {
            DataField field = table.field(fields[i].name);
            if (fields[i].type == 'N' && !row[i].empty())
                field.setInteger(std::stol(row[i]));
            else
                field.setText(row[i]);
        }
    }
    table.close();
}

void createListing(DataBase& listing) {
    addFields(listing, Listing::fields);
    listing.create();
}

void writeBenchInstallation(const BenchDirectory& directory) {
    for (const char* folder : {"CTL", "AREAS", "WORK"}) std::filesystem::create_directories(folder);
    std::filesystem::create_directories("DIRFILES/" + directory.listing.substr(7, 1));
    writeBenchTable(std::string(GeneralSettings::fileName), GeneralSettings::fields, {{"N", "", "", ""}});
    writeBenchTable(std::string(TemporaryFolderTable::fileName), TemporaryFolderTable::fields, {{"WORK\\"}});
    writeBenchTable(std::string(AreaNames::fileName), AreaNames::fields, {{directory.area}});
    writeBenchTable(std::string(DiskNames::fileName), DiskNames::fields,
                    {{"MAIN", directory.driveLetter, "Y", "N", "0"}});
    writeBenchTable(std::string(AreaTable::folder) + directory.area + ".DBF", AreaTable::fields,
                    {{"Benchmark", directory.listing, directory.path, "MAIN"}});
}
