// Fuzz target: the table reader on any bytes as a table file. The bytes
// are written to a file and opened through the access layer as the program
// opens its tables; then every record is visited forward, backward and by
// jumps, every field of each is read in every form the program reads them,
// and the inspector reports on the file. A table the engine cannot read
// must be refused with a TableError naming the file; anything else that
// escapes, a sanitizer report, a field that reaches past its record, an
// engine invariant broken, or a byte of the file changed by reading it is
// a finding. The input is the table file itself, so a finding can be
// looked at with vrkdbf.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/scratch.h"
#include "wnbbase/database.h"
#include "wnbbase/dbfengine.h"
#include "wnbbase/errors.h"

namespace {

void check(bool condition, const char* what) {
    if (!condition) finding(what);
}

const std::string& tableFile() {
    static const ScratchFolder folder("dbf");
    static const std::string table = folder.path() + "/FUZZ.DBF";
    return table;
}

std::string contentsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void checkInvariant(DataBase& table) {
    if (auto broken = table.handle().brokenInvariant()) finding("engine invariant: " + *broken);
}

// Every field of the current record, looked up by name as the program does
// and read in every form; the vrkdbf export reads the stored bytes.
void readEveryField(DataBase& table) {
    const DbfTable& handle = table.handle();
    for (int i = 0; i < table.fieldCount(); ++i) {
        const DbfField& definition = handle.field(i);
        check(definition.start() + static_cast<std::size_t>(definition.width) <= handle.recordWidth(),
              "a field reaches past the record");
        // Two fields of one name, or a name the look-up cuts: the field
        // found is another one, or none.
        DataField field;
        try {
            field = table.field(definition.name);
        } catch (const TableError&) {
            continue;
        }
        for (int strip = 0; strip <= 3; ++strip) (void)field.getText(strip);
        (void)field.getInteger();
        (void)field.getReal();
        (void)field.getLogical();
        check(field.raw() + field.width() <= handle.buffer() + handle.recordWidth(), "a field's bytes overrun");
    }
    (void)table.isDeleted();
}

void walk(DataBase& table) {
    const long count = table.recCount();
    long visited = 0;
    for (table.goTop(); !table.eof(); table.skip(1)) {
        check(table.recNo() == ++visited, "the forward walk skipped a record");
        readEveryField(table);
    }
    check(visited == count, "the forward walk missed records");
    checkInvariant(table);
    if (count == 0) return;
    // Backward, as the browser pages up, with a step forward now and then.
    table.go(count);
    for (long expected = count; expected >= 1; --expected) {
        check(table.recNo() == expected, "the backward walk lost its place");
        readEveryField(table);
        if (expected % 7 == 0) {
            table.skip(1);
            table.skip(-1);
        }
        if (expected > 1) table.skip(-1);
    }
    // Jumps across the table, as a search or a pick list makes them.
    for (long n = count; n >= 1; n /= 2) {
        table.go(n);
        readEveryField(table);
        table.go(count - n + 1);
        readEveryField(table);
    }
    checkInvariant(table);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = tableFile();
    const std::string input(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << input;
        if (!out.flush()) finding("the table file cannot be written");
    }
    // Small blocks of records, so that a few records cross their edges.
    TableEngine engine;
    engine.setBlockBytes(64);
    DataBase table(path, engine);
    try {
        table.open();
        walk(table);
        const DbfHeaderReport report = table.handle().inspect();
        check(report.fields.size() == static_cast<std::size_t>(table.fieldCount()), "the report lost fields");
        check(report.recordsInFile >= static_cast<std::uint64_t>(table.recCount()), "more records than the file holds");
        table.close();
    } catch (const TableError& failure) {
        // The message names the file, so that the operator knows which.
        check(std::string(failure.what()).find(path) != std::string::npos, "a table failure without the file's name");
    }
    check(contentsOf(path) == input, "reading the table changed its file");
    return 0;
}
