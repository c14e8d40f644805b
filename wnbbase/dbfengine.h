// The dBASE table engine: reads the tables that dBASE III/IV, FoxPro and
// Clipper write, writes dBASE III tables, and keeps the whole-file lock that
// the program's processes use to share them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wnbbase/database.h"
#include "wnbbase/dbflayout.h"
#include "wnbbase/descriptor.h"

// One field of an open table, as its descriptor gives it.
struct DbfField {
    std::string name;       // without the NUL padding and trailing blanks
    char type = 'C';
    int width = 0;          // Clipper's wide character fields already widened
    int decimals = 0;
    std::size_t offset = 0; // within the fields, after the deletion flag

    // Where the field's bytes begin in the record.
    std::size_t start() const noexcept { return dbf::record.fields + offset; }
};

// What the header of a table file says, and every way in which the file
// departs from what a dBASE III writer makes of it: the table inspector's
// report. Departures the engine reads around are listed here as problems;
// those it cannot read around make the open fail instead.
struct DbfHeaderReport {
    std::uint8_t version = 0;       // the writer and its memo kind
    int updateYear = 0;             // the last update as stored: years since 1900,
    int updateMonth = 0;            // month, day
    int updateDay = 0;
    std::uint32_t headerCount = 0;  // the record count the header gives
    std::uint64_t recordsInFile = 0;  // whole records the file size holds
    std::uint32_t headerLength = 0;
    std::size_t recordLength = 0;
    std::uint8_t codePageMark = 0;  // the writer's code page, 0 for none
    std::vector<DbfField> fields;
    std::vector<std::string> problems;  // one sentence each, without a full stop
};

// The engine instance and its settings; tableEngine() is the one of the run,
// tests may make their own.
class TableEngine {
public:
    int lockAttempts() const noexcept { return lockAttempts_; }
    void setLockAttempts(int attempts) noexcept { lockAttempts_ = attempts < 1 ? 1 : attempts; }
    // What the block of records in memory of each table opened from now on
    // holds, in bytes (at least two records); tests make it small, so that
    // a small table crosses its edges.
    std::size_t blockBytes() const noexcept { return blockBytes_; }
    void setBlockBytes(std::size_t bytes) noexcept { blockBytes_ = bytes; }
    // What a sort of groups (DbfTable::appendSortedGroups) holds of the
    // records in memory at a time, in bytes; tests make it small, so that
    // a small table is sorted in several runs.
    std::size_t sortBytes() const noexcept { return sortBytes_; }
    void setSortBytes(std::size_t bytes) noexcept { sortBytes_ = bytes; }

    // Opens a table for shared use, read-only when the file is not writable.
    // The file name is the one failures are reported with. Raises
    // SystemError when the file cannot be opened at all and TableError when
    // its contents are not a table.
    std::unique_ptr<DbfTable> open(const std::string& hostPath, const std::string& fileName) const;
    // Creates an empty dBASE III table, replacing any file of that name.
    // SystemError when the file cannot be written, TableError when the
    // definitions cannot make a table.
    std::unique_ptr<DbfTable> create(const std::string& hostPath, const std::string& fileName,
                                     const std::vector<FieldDefinition>& fields) const;
    // Whether another handle holds the whole-file lock of a file, asked of
    // the file alone (it need not be a readable table) without taking it:
    // Locked when the lock is free, HeldByOther when it stays held through
    // the lock attempts, Failed when the file cannot be opened.
    LockResult probeLock(const std::string& hostPath) const;

private:
    int lockAttempts_ = 3;
    std::size_t blockBytes_ = 256 * 1024;
    std::size_t sortBytes_ = 16 * 1024 * 1024;
};

// One open table. Records are numbered from 1; the position after the last
// record is end-of-table, with an all-blank record buffer. Records are read
// through a read-ahead block (a small window after a jump, growing while
// the table is walked), and changed or appended records are collected in
// the same block and written when the table moves outside it, at
// flushToDisk and at close. Failures other than those named below raise
// TableError naming the file.
class DbfTable {
public:
    DbfTable(const DbfTable&) = delete;
    DbfTable& operator=(const DbfTable&) = delete;
    // Writes what is pending and closes the file; failures are ignored
    // here, close() reports them.
    ~DbfTable();

    // Writes what is pending and closes the file (also when writing fails).
    void close();
    const std::string& fileName() const noexcept { return fileName_; }
    bool isReadOnly() const noexcept { return readOnly_; }

    int fieldCount() const noexcept { return static_cast<int>(fields_.size()); }
    const DbfField& field(int index) const { return fields_.at(static_cast<std::size_t>(index)); }
    // Index of the field of that name (letter case and trailing blanks do
    // not count); -1 when there is none.
    int findField(std::string_view name) const;

    void goTop();
    void go(long recordNumber);   // 1 to recCount(); else TableError
    void skip(long n);            // past the last record: end-of-table
    void skipTo(const RecordTest& test);   // see DataBase::skipTo
    bool eof() const noexcept { return current_ > count_; }
    long recNo() const noexcept { return current_; }
    long recCount() const noexcept { return count_; }

    std::uint8_t* buffer() noexcept { return record_.data(); }
    const std::uint8_t* buffer() const noexcept { return record_.data(); }
    std::size_t recordWidth() const noexcept { return record_.size(); }

    // The current record is written back when the table leaves it. Raises
    // TableError on a read-only table and at end-of-table; callers mark the
    // record before they change the buffer.
    void markChanged();
    void blank();
    void deleteRecord();
    void recall();
    bool isDeleted() const noexcept { return record_[dbf::record.deletionFlag] == dbf::deleted; }
    void appendBlank();
    // The current record and every later one move `count` places down in
    // the file, a block at a time; the current record and the count - 1
    // after it are then blank and not deleted. At end-of-table `count` blank
    // records are appended.
    void insertBlank(long count = 1);
    // Every record after the current one moves one place up over it; the
    // last record is left blank and deleted. Then the same record number
    // is current.
    void removeCurrent();
    void pack();    // then the first record is current
    void empty();
    // Drops the records after the first `count` (fewer than recCount());
    // then the first record is current.
    void truncate(long count);
    // Sets the header's record count to the whole records the file holds,
    // and forces it to disk: the repair of a count that disagrees with the
    // file. Then the first record is current.
    void countRecordsInFile();
    // Whole records the file held past the header's count at the open.
    long recordsBeyondCount() const noexcept { return beyondCount_; }

    // Reads the header and the records' deletion flags as the file holds
    // them (nothing pending is looked at) and reports on them.
    DbfHeaderReport inspect() const;

    // Records read from the file so far, read-ahead included: what a
    // benchmark counts to show that a screenful of work reads a screenful.
    std::uint64_t recordsRead() const noexcept { return recordsRead_; }

    LockResult lock(int attempts);
    // Writes everything pending and the header, then forces the file to disk.
    void flushToDisk();

    // Puts the records in the order of the field's stored bytes (stable);
    // the compare replaces the unsigned byte order when given. Records
    // before the first and after the last record out of place are not
    // rewritten, and a table already in order is not written at all. Then
    // the first record is current. The records pass through an unnamed file
    // in the temporary folder ($TMPDIR, else /tmp) when the part that moves
    // is longer than one block.
    void sortBy(int fieldIndex, const KeyCompare& compare);

    // Appends the records of this table to `target` (another table with
    // records of the same length) in the order of groups: first every
    // record before the first group head, in its order; then the groups,
    // each a head (a record for which isHead holds) with the records after
    // it up to the next head, in the order of their heads' keys (stable:
    // equal keys keep their order). Records marked deleted are left out,
    // as a pack would; the others go as they are. Up to memoryBytes of records are sorted in memory at a
    // time; a longer table is sorted in runs kept in an unnamed file in
    // spillFolder (a host path), which are then merged. Either table is
    // read and written in big pieces, in order; the target's new records
    // start on their way to disk as they are written (flushToDisk then
    // waits for little). Then the first record of either table is current.
    void appendSortedGroups(DbfTable& target, const GroupKey& key, const GroupHead& isHead, std::size_t memoryBytes,
                            const std::string& spillFolder);

    // The first of the invariants written beside the members below that
    // does not hold, told in a sentence; nothing when they all hold. It
    // reads the file, to compare what the handle holds with it: for tests.
    std::optional<std::string> brokenInvariant() const;

private:
    friend class TableEngine;
    DbfTable(Descriptor file, std::string fileName, bool readOnly, std::size_t blockBytes);

    void readHeader();
    void setFields(std::vector<DbfField> fields);
    void writeNewTable(const std::vector<FieldDefinition>& definitions);
    [[noreturn]] void damaged(const std::string& why) const;
    [[noreturn]] void ioFailed(const char* what, int error) const;
    void requireWritable() const;

    void readAt(std::uint64_t offset, void* data, std::size_t size) const;
    void writeAt(std::uint64_t offset, const void* data, std::size_t size) const;
    std::uint64_t recordOffset(long recordNumber) const noexcept {
        return headerLength_ + static_cast<std::uint64_t>(recordNumber - 1) * recordLength_;
    }

    // The block of records in memory and its changed part.
    bool inBlock(long recordNumber) const noexcept {
        return recordNumber >= blockFirst_ && recordNumber < blockFirst_ + blockCount_;
    }
    std::uint8_t* blockRecord(long recordNumber) noexcept {
        return block_.data() + static_cast<std::size_t>(recordNumber - blockFirst_) * recordLength_;
    }
    void allocateBlock();
    void loadRecord(long recordNumber);
    void fillBlock(long first, bool backward);
    void storeRecord(long recordNumber, const std::uint8_t* data);
    void flushBlock();
    void dropBlock() noexcept;
    void leaveRecord();
    void writePending();
    void moveTo(long recordNumber);
    std::vector<std::uint32_t> sortedOrder(int fieldIndex, const KeyCompare& compare);
    void moveRecords(const std::vector<std::uint32_t>& order, std::size_t first, std::size_t end);
    // Moves the records first to last by `by` places (down when positive,
    // up when negative) in the file, a block at a time, starting at the end
    // they move towards, so that no record is overwritten before it has
    // been read.
    void shiftRecords(long first, long last, long by);
    void writeHeaderIfChanged();
    void writeEndMarker(long afterRecord);
    // The table ends after `count` records: its count, the end marker and
    // the file's end; the header follows at the next write.
    void endAfter(long count);

    Descriptor file_;   // open until close()
    std::string fileName_;
    bool readOnly_;     // then nothing is ever pending: no changed record, no changed block, no header

    std::uint32_t headerLength_ = 0;   // past the header and the descriptors: where the records start
    std::size_t recordLength_ = 0;     // at least the deletion flag and the widths of the fields
    const dbf::DescriptorLayout* descriptors_ = nullptr;   // the layout of the descriptors the open found
    std::vector<DbfField> fields_;     // at least one; each of width > 0, right after the one before
    std::vector<std::string> lookupNames_;   // the field names upper-cased, one for each field

    long count_ = 0;         // records in the table, those not yet written included; at least diskRecords_
    long beyondCount_ = 0;   // whole records past the header's count at the open
    long diskRecords_ = 0;   // records in the file; each later one is in the block's changed part or current and changed
    long current_ = 1;       // 1 to count_ + 1 (end-of-table)
    std::vector<std::uint8_t> record_;   // recordLength_ bytes; all blank at end-of-table, else as stored unless changed
    bool recordChanged_ = false;   // record_ is to be stored; never at end-of-table
    bool headerChanged_ = false;   // the date of the last update is due
    bool countChanged_ = false;    // this handle added or removed records; headerChanged_ then too

    std::vector<std::uint8_t> block_;   // blockCapacity_ records, and a spare byte for the end-of-file marker
    std::size_t blockBytes_;   // what the block is to hold
    long blockCapacity_ = 0;   // at least 2
    long jumpRecords_ = 2;     // what a jump reads: 2 to blockCapacity_
    long readAhead_ = 2;       // what the next read fills the block with: jumpRecords_ to blockCapacity_
    long blockFirst_ = 1;      // the first record in the block, at least 1
    long blockCount_ = 0;      // records in the block, all of the table; unless changed, as the file holds them
    long dirtyFirst_ = 0;      // the block's changed part: [dirtyFirst_, dirtyEnd_) within the block, or 0 and 0
    long dirtyEnd_ = 0;
    mutable std::uint64_t recordsRead_ = 0;   // records read from the file, read-ahead included
};
