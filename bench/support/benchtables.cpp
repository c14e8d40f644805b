#include "support/benchtables.h"

#include <filesystem>

double secondsSince(BenchClock::time_point start) {
    return std::chrono::duration<double>(BenchClock::now() - start).count();
}

void writeBenchTable(const std::string& name, const std::vector<FieldDefinition>& fields,
                     const std::vector<std::vector<std::string>>& rows) {
    DataBase table(name);
    for (const FieldDefinition& field : fields) table.addField(field.name, field.type, field.width, field.decimals);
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
    listing.addField("ENTRYTYPE", 'N', 2);
    listing.addField("DOSNAME", 'C', 12);
    listing.addField("SIZE", 'N', 4);
    listing.addField("DATE", 'D', 8);
    listing.addField("DESCRIPTIO", 'C', 76);
    listing.addField("DLCOUNT", 'N', 5);
    listing.create();
}

void writeBenchInstallation(const BenchDirectory& directory) {
    for (const char* folder : {"CTL", "AREAS", "WORK"}) std::filesystem::create_directories(folder);
    std::filesystem::create_directories("DIRFILES/" + directory.listing.substr(7, 1));
    writeBenchTable("CTL\\_GSET.DBF",
                    {{"VRKERVER", 'L', 1}, {"VRKPATH", 'C', 60}, {"PROGPATH", 'C', 60}, {"TICKPATH", 'C', 60}},
                    {{"N", "", "", ""}});
    writeBenchTable("CTL\\_TEMPDIR.DBF", {{"TEMPDIR", 'C', 60}}, {{"WORK\\"}});
    writeBenchTable("CTL\\_ANAMES.DBF", {{"FILEAREA", 'C', 8}}, {{directory.area}});
    writeBenchTable("CTL\\_DNAMES.DBF",
                    {{"DISKNAME", 'C', 20}, {"DRIVELETTE", 'C', 1}, {"ONLINE", 'L', 1}, {"CDROM", 'L', 1},
                     {"DISKNUMBER", 'N', 3}},
                    {{"MAIN", directory.driveLetter, "Y", "N", "0"}});
    writeBenchTable("AREAS\\" + directory.area + ".DBF",
                    {{"DIRDESC", 'C', 45}, {"DIRFILE", 'C', 12}, {"DIRPATH", 'C', 60}, {"DISKNAME", 'C', 20}},
                    {{"Benchmark", directory.listing, directory.path, "MAIN"}});
}
