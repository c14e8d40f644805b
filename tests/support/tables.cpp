/*
 * Writes and reads small dBASE tables through the DataBase layer for tests. writeTable turns a
 * textual field list or field definitions into a new table, creating host folders as needed, and
 * stores each row with storeRow; appendRows uses storeRow on an existing table. readTable and
 * readColumn walk the records from goTop to eof and turn them into lines. oracleTable gets the
 * same line form from the Python dump script, and setRecordCount patches the header's record count
 * in place.
 */
#include "support/tables.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/oracle.h"
#include "wnbbase/database.h"
#include "wnbbase/dbflayout.h"
#include "wnbbase/dospath.h"

namespace {

// Strips leading and trailing spaces only: "  12 " gives "12", and an all-blank text gives an
// empty string.
std::string trim(const std::string& text) {
    auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

void storeRow(DataBase& table, const std::vector<std::string>& row) {
    // A leading "*" only marks the row deleted and shifts the values by one, so {"*", "OLD"}
    // stores OLD in the first field.
    std::size_t first = (!row.empty() && row[0] == "*") ? 1 : 0;
    // Fewer values than fields are allowed, and the remaining fields keep what appendBlank gave
    // them. An empty row gives first 0, so the subtraction cannot wrap.
    if (row.size() - first > static_cast<std::size_t>(table.fieldCount()))
        throw std::runtime_error("fixture row has more values than the table has fields");
    table.appendBlank();
    for (std::size_t i = first; i < row.size(); ++i) {
        // Values go to fields by position, with the marker skipped.
        FieldDefinition def = table.fieldDefinition(static_cast<int>(i - first));
        DataField field = table.field(def.name);
        // Only non-empty N values go through std::stol, which throws std::invalid_argument for a
        // text that does not start with a number.
        if (def.type == 'N' && !row[i].empty())
            field.setInteger(std::stol(row[i]));
        else
            field.setText(row[i]);
    }
    // The deletion flag is set after the values are stored, on the record just appended.
    if (first == 1) table.deleteRecord();
    table.markChanged();
}

}  // namespace

void writeTable(const std::string& dosName, const std::string& fields, const Rows& rows) {
    std::vector<FieldDefinition> definitions;
    std::istringstream specs(fields);
    std::string spec;
    // The list is split on ';' and then each spec on whitespace, so blanks around the ';' do no
    // harm: " SIZE N 4" reads name SIZE, type N, width 4.
    while (std::getline(specs, spec, ';')) {
        std::istringstream parts(spec);
        FieldDefinition definition;
        std::string type;
        parts >> definition.name >> type >> definition.width >> definition.decimals;
        // type.at(0) throws std::out_of_range for a spec that has no type.
        definition.type = type.at(0);
        definitions.push_back(definition);
    }
    writeTable(dosName, definitions, rows);
}

void writeTable(const std::string& dosName, const std::vector<FieldDefinition>& fields, const Rows& rows) {
    // The DOS name is mapped to a host path only to create its folders; the table itself is opened
    // by its DOS name.
    std::filesystem::path host = hostPath(dosName);
    if (host.has_parent_path()) std::filesystem::create_directories(host.parent_path());
    DataBase table(dosName);
    for (const FieldDefinition& field : fields) table.addField(field.name, field.type, field.width, field.decimals);
    // All fields are added before create(), so the table is made with the full field list.
    table.create();
    for (const auto& row : rows) storeRow(table, row);
    table.close();
}

void appendRows(const std::string& dosName, const Rows& rows) {
    DataBase table(dosName);
    table.open();
    for (const auto& row : rows) storeRow(table, row);
    table.close();
}

Lines readTable(const std::string& dosName) {
    DataBase table(dosName);
    table.open();
    Lines lines;
    for (table.goTop(); !table.eof(); table.skip(1)) {
        // Each line starts with '*' for a deleted record and a space otherwise, the same form as
        // the oracle's lines.
        std::string line = table.isDeleted() ? "*" : " ";
        for (int i = 0; i < table.fieldCount(); ++i) {
            DataField field = table.field(table.fieldDefinition(i).name);
            // Reads the stored bytes rather than a formatted value, so dates and logicals come out
            // exactly as stored.
            std::string raw(reinterpret_cast<const char*>(field.raw()), static_cast<std::size_t>(field.width()));
            // C values lose only trailing blanks, other types both ends. An all-blank C value
            // gives "" because find_last_not_of returns npos and npos + 1 wraps to 0.
            line += "|" + (field.type() == 'C' ? raw.substr(0, raw.find_last_not_of(' ') + 1) : trim(raw));
        }
        lines.push_back(line);
    }
    table.close();
    return lines;
}

Lines readColumn(const std::string& dosName, const std::string& fieldName) {
    DataBase table(dosName);
    table.open();
    Lines lines;
    // Walks the records the same way readTable does, so deleted records appear here too, without a
    // flag.
    for (table.goTop(); !table.eof(); table.skip(1)) lines.push_back(table.field(fieldName).getText(2));
    table.close();
    return lines;
}

Lines oracleTable(const std::string& reader, const std::string& host) {
    std::istringstream dump(oracleOutput("dbf_dump.py", {reader, host}));
    Lines lines;
    std::string line;
    // The dump's first line lists the fields and is dropped, which leaves record lines comparable
    // with readTable.
    std::getline(dump, line);  // the "fields" line
    while (std::getline(dump, line)) lines.push_back(line);
    return lines;
}

void setRecordCount(const std::string& hostPath, std::uint32_t count) {
    std::uint8_t bytes[4];
    // The count is encoded with the header layout's own putNumber into a zeroed scratch header, so
    // its byte form matches what the table layer reads. Only the four bytes at recordCount.at are
    // then copied out.
    std::uint8_t head[dbf::header.size] = {};
    dbf::header.recordCount.putNumber(head, count);
    std::memcpy(bytes, head + dbf::header.recordCount.at, sizeof bytes);
    // Opening for both reading and writing keeps the rest of the file. If the file cannot be
    // opened, the stream stays failed, and the check after the write reports it.
    std::fstream file(hostPath, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(dbf::header.recordCount.at));
    file.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    if (!file) throw std::runtime_error("cannot set the record count of " + hostPath);
}
