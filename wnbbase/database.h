// The table access layer: one dBASE table with its file name (DataBase) and
// accessors bound to one field of the current record (DataField, MemoField).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "wnbbase/errors.h"

class DbfTable;     // the engine's handle of one open table (dbfengine.h)
struct DbfField;    // one field of an open table (dbfengine.h)
class TableEngine;  // the engine instance and its settings (dbfengine.h)

// The one engine instance of the run.
TableEngine& tableEngine();

enum class LockResult {
    Locked,        // this handle holds the whole-file lock
    HeldByOther,   // another handle (this process or another) holds it
    Failed         // the system refused for another reason
};

// Whether another handle holds the whole-file lock of a file (a DOS-style
// path), asked of the file alone: it need not be a readable table. See
// TableEngine::probeLock.
LockResult probeLock(std::string_view fileName, TableEngine& engine = tableEngine());

// Compare of two sort keys of the given length: negative, zero or positive.
using KeyCompare = std::function<int(const std::uint8_t*, const std::uint8_t*, std::size_t)>;

// A test of a record as it is stored: its deletion flag followed by the
// fields.
using RecordTest = std::function<bool(const std::uint8_t* record)>;

// Whether a record as stored is marked deleted.
bool isDeletedRecord(const std::uint8_t* record);

// Whether a record begins a group of records that are sorted together.
using GroupHead = RecordTest;

// What groups are sorted by: a key of `width` bytes made from the group's
// first record, in the order of its bytes, ascending or descending.
struct GroupKey {
    std::size_t width = 0;
    std::function<void(const std::uint8_t* record, std::uint8_t* key)> make;
    bool descending = false;
};

struct FieldDefinition {
    std::string name;   // up to 10 characters
    char type = 'C';    // C, N, D, L, M, ...
    int width = 0;
    int decimals = 0;
};

class DataBase;

// An accessor bound to one field of a table; every read and write acts on the
// current record's buffer. An unbound accessor, or one whose table has been
// closed or reopened since it was bound, raises "Attempt to access invalid
// database.".
class DataField {
public:
    DataField() = default;

    bool isBound() const noexcept { return table_ != nullptr; }

    // Strip mode 0 keeps the text as stored, 1 removes leading blanks,
    // 2 trailing blanks, 3 both. A D field always reads as MM/DD/YY.
    std::string getText(int stripMode = 0) const;
    // A D field given MM/DD/YY or MM-DD-YY is stored as CCYYMMDD (years 00-79
    // in 2000-2079, 80-99 in 1980-1999); anything else is stored as it is,
    // blank-padded and cut at the width. Marks the record changed.
    void setText(std::string_view text);
    // A null pointer raises "Tried to assign a NULL pointer to DataField".
    void setText(const char* text);

    long getInteger() const;
    // True when the first stored character, upper-cased, is Y or T: how
    // logical fields, and text fields used as flags, are read.
    bool getLogical() const;
    // An L field takes Y or N; any other the number right-aligned. A number
    // wider than the field raises TableError naming the field.
    void setInteger(long value);
    double getReal() const;
    void setReal(double value);   // written with the field's decimals
    // By this field's type: C and D take the other's text (D from D its
    // stored date), L takes Y or N, N the other's whole number; others
    // are left as they are.
    void assignFrom(const DataField& other);

    char type() const;
    int width() const;
    int decimals() const;
    std::string name() const;
    // The field's stored bytes in the current record (width() of them).
    const std::uint8_t* raw() const;
    // Where the field's bytes begin in a record, counted from the deletion
    // flag.
    std::size_t recordOffset() const;

private:
    friend class DataBase;
    DataField(DataBase* table, int index, std::uint64_t generation)
        : table_(table), index_(index), generation_(generation) {}
    DbfTable& handle() const;
    // The field's table, definition and bytes in the current record.
    struct Place {
        DbfTable& table;
        const DbfField& field;
        std::uint8_t* bytes;
        std::size_t width;
        std::string_view contents() const;
    };
    Place place() const;
    // Marks the record changed, blank-fills the field and puts the text in,
    // cut at the width.
    void store(std::string_view text, bool rightAligned);
    // A number's text, right-aligned; refused when wider than the field.
    void storeNumber(std::string_view text);

    DataBase* table_ = nullptr;
    int index_ = -1;
    std::uint64_t generation_ = 0;
};

// A memo field; the program only ever assigns text to one.
class MemoField {
public:
    MemoField() = default;
    bool isBound() const noexcept { return field_.isBound(); }
    // A null pointer raises "Tried to assign a NULL pointer to MemoField";
    // memo files are not written, so any other text raises TableError too.
    void assign(const char* text);

private:
    friend class DataBase;
    explicit MemoField(DataField field) : field_(field) {}
    DataField field_;
};

// One dBASE table with its file name. The file name is a DOS-style path,
// resolved against the installation folder when the table is opened or
// created. Closing is explicit (close reports failures); destruction closes
// a table that is still open, silently.
// Changed records are collected and written in blocks: another DataBase on
// the same file (or another process) sees them after flushToDisk or close.
class DataBase {
public:
    explicit DataBase(std::string_view fileName = {}, TableEngine& engine = tableEngine());
    virtual ~DataBase();
    DataBase(const DataBase&) = delete;
    DataBase& operator=(const DataBase&) = delete;

    // Cut at the first blank; ".DBF" appended when there is no dot anywhere.
    // An empty name stays empty.
    void setFileName(std::string_view name);
    const std::string& fileName() const noexcept { return fileName_; }

    void open();     // opens if closed; then goes to the first record
    void close();    // "<name> cannot be closed." when the engine fails
    bool isOpen() const noexcept { return table_ != nullptr; }

    // The structure of the next create(). A failed create keeps it for
    // another try; clearStructure() starts a new one.
    void addField(std::string_view name, char type, int width, int decimals = 0);
    void clearStructure();
    void copyStructure(const DataBase& other);
    void create();   // replaces any file of that name; the new table is open

    // Stable; a record already in its place is not rewritten. Afterwards the
    // first record is current.
    void sortBy(std::string_view fieldName, const KeyCompare& compare = {});
    // The key that a field of the given type (C or D) and width holds once
    // assignFrom has given it the named field of a record of this table:
    // what a sort by that field through a work table of such fields
    // compares. Raises "<name>: Invalid Field." as field() does.
    GroupKey keyAssignedFrom(std::string_view fieldName, char type, int width, bool descending = false) const;
    // Appends this table's records to `target` (open, with records of the
    // same length) with their groups in the order of the key: see
    // DbfTable::appendSortedGroups. Runs that do not fit in the engine's
    // sort memory are kept in an unnamed file in the target's folder.
    // Afterwards the first record of either table is current.
    void appendSortedGroups(DataBase& target, const GroupKey& key, const GroupHead& isHead);
    // Records from the current one on move down by one; the current record
    // is then blank (and not deleted).
    void insertBlankRecord();
    // The same for count records: the records from the current one on move
    // down by count, and count blank records stand in their place; the
    // first of them is current. At end-of-table they are appended.
    void insertBlankRecords(long count);
    // Later records move up by one; the last record is left blank and
    // deleted. At end-of-table there is nothing to remove: TableError.
    void removeRecord();
    // Searches forward from the current record; true when nothing was found.
    bool locate(std::string_view fieldName, std::string_view text, bool ignoreCase);

    // Field look-up: "Attempt to access invalid database." on a closed table,
    // "<name>: Invalid Field." when there is no such field.
    DataField field(std::string_view name);
    MemoField memoField(std::string_view name);
    int fieldCount() const;
    FieldDefinition fieldDefinition(int index) const;

    // Record navigation and record state.
    void goTop();
    void skip(long n = 1);            // past the last record: end-of-table
    void go(long recordNumber);       // 1 to recCount(), else TableError
    // From the current record on, itself included, to the first record for
    // which the test holds, else to end-of-table. The records passed over
    // are tested where they lie in the block that was read, so a search
    // through the whole table costs about what reading it does.
    void skipTo(const RecordTest& test);
    bool eof() const;
    long recNo() const;      // record count + 1 at end-of-table
    long recCount() const;
    std::uint8_t* recordBuffer();   // deletion flag byte followed by the fields
    const std::uint8_t* recordBuffer() const;
    std::size_t recordWidth() const;
    // Raises TableError on a read-only table and at end-of-table: mark the
    // record before changing the buffer.
    void markChanged();
    void blank();
    void deleteRecord();
    void recall();
    bool isDeleted() const;
    void appendBlank();
    void pack();             // then the first record is current
    void empty();            // removes every record
    // Removes every record after the first `count` ones; the file ends
    // after them.
    void truncate(long count);
    // Whole records the file held after the ones its header counts when it
    // was opened (a writer that appended without counting, or a count cut
    // short): they are not read, and a table rewritten from this one would
    // lose them.
    long recordsBeyondCount() const;
    LockResult lock();       // the whole-file lock, kept until close
    // Writes pending changes and the header and forces the file to disk.
    void flushToDisk();
    // True when the file could only be opened for reading; every change
    // then raises TableError.
    bool isReadOnly() const;

    // The engine's handle; valid while open.
    DbfTable& handle() const;

private:
    friend class DataField;
    void requireOpen() const;
    // The field look-up: "Attempt to access invalid database." on a closed
    // table, "<name>: Invalid Field." when the table has no such field.
    int fieldIndex(std::string_view name) const;

    TableEngine& engine_;
    std::unique_ptr<DbfTable> table_;
    std::string fileName_;
    std::vector<FieldDefinition> pending_;
    bool hasPending_ = false;
    std::uint64_t generation_ = 0;
};
