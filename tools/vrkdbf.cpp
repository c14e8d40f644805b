// vrkdbf: the table inspector for system operators.
//   vrkdbf info FILE   the header, the fields and anything odd about the file
//   vrkdbf csv FILE    the records as CSV (RFC 4180), texts in UTF-8
//   vrkdbf repair FILE [--yes]   sets the header's record count from the
//                      whole records the file holds, after asking
// The table is read through the program's own engine, so what vrkdbf shows is
// what the program sees; only repair writes to the table.
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "wnbbase/cp437.h"
#include "wnbbase/dbfengine.h"
#include "wnbbase/dospath.h"
#include "wnbbase/errors.h"
#include "wnbbase/systemcalls.h"

namespace {

constexpr const char* kUsage =
    "usage: vrkdbf info FILE    header, fields and problems of a dBASE table\n"
    "       vrkdbf csv FILE     the records as CSV (UTF-8, CRLF line ends)\n"
    "       vrkdbf repair FILE [--yes]\n"
    "                           set the header's record count from the whole records\n"
    "                           the file holds; asks first unless --yes is given\n"
    "FILE is a path as the shell gives it, or a DOS-style path (DIRFILES\\1\\FILES001.DBF).\n";

// The path as typed when it names something; otherwise read as a DOS-style
// path, with its drive letters and letter case resolved.
std::string tablePath(const std::string& typed) {
    struct stat st {};
    if (sys::stat(typed, st) == 0) return typed;
    std::string host = hostPath(typed);
    return host.empty() ? typed : host;
}

std::unique_ptr<DbfTable> openTable(const std::string& typed) {
    try {
        return tableEngine().open(tablePath(typed), typed);
    } catch (const SystemError& failure) {
        throw TableError(typed + " cannot be opened: " + failure.text() + ".");
    }
}

std::string versionName(std::uint8_t version) {
    switch (version) {
    case 0x02: return "FoxBASE";
    case 0x03: return "dBASE III without memo (or dBASE IV, FoxPro, Clipper without memo)";
    case 0x04: return "dBASE 7 without memo";
    case 0x30: return "Visual FoxPro";
    case 0x31: return "Visual FoxPro with autoincrement fields";
    case 0x32: return "Visual FoxPro with varchar fields";
    case 0x43: return "dBASE IV SQL table";
    case 0x63: return "dBASE IV SQL system table";
    case 0x83: return "dBASE III with memo (.DBT)";
    case 0x8B: return "dBASE IV with memo (.DBT)";
    case 0x8C: return "dBASE 7 with memo (.DBT)";
    case 0xCB: return "dBASE IV SQL table with memo";
    case 0xE5: return "Clipper (SIX driver) with memo (.SMT)";
    case 0xF5: return "FoxPro 2 with memo (.FPT)";
    case 0xFB: return "FoxBASE with memo";
    default: return "Clipper or another writer (version byte not known)";
    }
}

std::string codePageName(std::uint8_t mark) {
    switch (mark) {
    case 0x00: return "none";
    case 0x01: return "code page 437";
    case 0x02: return "code page 850";
    case 0x03: return "Windows code page 1252";
    default: return "another code page";
    }
}

// Control bytes as the code page's glyphs for them: a damaged header's
// field names may hold any byte, and an escape or shift-out sent as it is
// would command the operator's terminal instead of being shown.
std::string controlsShown(std::string_view text) {
    std::string out;
    for (char c : text) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte < 0x20 || byte == 0x7F) appendUtf8(out, cp437ToUnicode(byte));
        else out += c;
    }
    return out;
}

// A text of the table (code page 437) for the terminal.
std::string shownText(std::string_view text) { return controlsShown(cp437TextToUtf8(text)); }

std::string formatted(const char* format, auto... values) {
    char text[160];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

void printInfo(const std::string& typed, const DbfTable& table) {
    const DbfHeaderReport report = table.inspect();
    std::string out;
    out += "Table:          " + typed + "\n";
    out += formatted("Version:        0x%02X  ", report.version) + versionName(report.version) + "\n";
    out += formatted("Last update:    %04d-%02d-%02d\n", 1900 + report.updateYear, report.updateMonth,
                     report.updateDay);
    out += formatted("Records:        %u by the header, %llu by the file size\n", report.headerCount,
                     static_cast<unsigned long long>(report.recordsInFile));
    out += formatted("Header length:  %u bytes\n", report.headerLength);
    out += formatted("Record length:  %zu bytes (deletion flag and fields)\n", report.recordLength);
    out += formatted("Code page mark: 0x%02X  ", report.codePageMark) + codePageName(report.codePageMark) + "\n";
    out += formatted("Fields:         %zu\n", report.fields.size());
    out += "    #  Name        Type  Width  Dec  Offset\n";
    int number = 0;
    for (const DbfField& field : report.fields) {
        std::string name = shownText(field.name);
        // Pads by characters, not bytes: names may hold code page letters.
        for (std::size_t shown = field.name.size(); shown < 10; ++shown) name += ' ';
        out += formatted("  %3d  ", ++number) + name +
               formatted("  %c     %5d  %3d  %6zu\n", field.type, field.width, field.decimals, field.start());
    }
    if (report.problems.empty()) {
        out += "Problems:       none\n";
    } else {
        out += formatted("Problems:       %zu\n", report.problems.size());
        for (const std::string& problem : report.problems) out += "  - " + shownText(problem) + "\n";
    }
    std::cout << out;
}

// A value as stored, without the blanks (and NULs, which some writers pad
// with) at its end; numbers also without those in front.
std::string fieldValue(const DbfTable& table, const DbfField& field) {
    std::string_view value(reinterpret_cast<const char*>(table.buffer()) + field.start(),
                           static_cast<std::size_t>(field.width));
    while (!value.empty() && (value.back() == ' ' || value.back() == '\0')) value.remove_suffix(1);
    if (field.type == 'N' || field.type == 'F')
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    return cp437TextToUtf8(value);
}

// RFC 4180: a field holding a comma, a quote or a line break is quoted,
// with its quotes doubled.
void appendCsvField(std::string& line, std::string_view value) {
    if (value.find_first_of(",\"\r\n") == std::string_view::npos) {
        line += value;
        return;
    }
    line += '"';
    for (char c : value) {
        if (c == '"') line += '"';
        line += c;
    }
    line += '"';
}

void printCsv(DbfTable& table) {
    std::string line = "_deleted";
    for (int i = 0; i < table.fieldCount(); ++i) {
        line += ',';
        appendCsvField(line, cp437TextToUtf8(table.field(i).name));
    }
    line += "\r\n";
    std::cout << line;
    for (table.goTop(); !table.eof(); table.skip(1)) {
        line = table.isDeleted() ? "*" : "";
        for (int i = 0; i < table.fieldCount(); ++i) {
            line += ',';
            appendCsvField(line, fieldValue(table, table.field(i)));
        }
        line += "\r\n";
        std::cout << line;
    }
}

// The program refuses to rewrite a table whose header counts fewer records
// than the file holds, since it would lose the others: this mends the count
// once the operator has looked at the records (csv). 0 when the count is
// right afterwards, 1 when it was left as it was.
int repair(const std::string& typed, DbfTable& table, bool askFirst) {
    const DbfHeaderReport report = table.inspect();
    if (report.headerCount == report.recordsInFile) {
        std::cout << typed << ": the header counts " << report.headerCount
                  << " records, as many as the file holds; nothing to repair.\n";
        return 0;
    }
    if (askFirst) {
        std::cout << "Set the record count of " << typed << " from " << report.headerCount << " to "
                  << report.recordsInFile << " (y/N)? " << std::flush;
        std::string answer;
        std::getline(std::cin, answer);
        if (answer != "y" && answer != "Y" && answer != "yes") {
            std::cout << "Nothing was changed.\n";
            return 1;
        }
    }
    table.countRecordsInFile();
    std::cout << typed << ": the header now counts " << report.recordsInFile << " records.\n";
    return 0;
}

int usage() {
    std::cerr << kUsage;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::cout << kUsage;
        return 0;
    }
    if (argc < 3) return usage();
    const std::string_view command = argv[1];
    const bool yes = argc == 4 && std::string_view(argv[3]) == "--yes";
    if (command == "repair" ? argc != 3 && !yes : (command != "info" && command != "csv") || argc != 3) return usage();
    const std::string typed = argv[2];
    try {
        std::unique_ptr<DbfTable> table = openTable(typed);
        int status = 0;
        if (command == "info") printInfo(typed, *table);
        else if (command == "csv") printCsv(*table);
        else status = repair(typed, *table, !yes);
        table->close();
        std::cout.flush();
        if (!std::cout) throw MessageError("writing the output failed.");
        return status;
    } catch (const std::exception& failure) {
        std::string message = failure.what();
        for (char& c : message)
            if (c == '\n' || c == '\r') c = ' ';
        std::cerr << "vrkdbf: " << controlsShown(message) << "\n";
        return 1;
    }
    return 0;
}
