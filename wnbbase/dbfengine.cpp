#include "wnbbase/dbfengine.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <numeric>

#include "wnbbase/asciitext.h"
#include "wnbbase/filelock.h"
#include "wnbbase/longwait.h"
#include "wnbbase/spillfile.h"
#include "wnbbase/systemcalls.h"

namespace {

// What a jump to a record outside the block reads: the record and the few
// after it that a visit of one entry and its continuation lines uses.
constexpr std::size_t kJumpBytes = 2 * 1024;

// Today as the header's date of the last update.
void putToday(std::uint8_t* header) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    dbf::header.updateYear.putNumber(header, static_cast<std::uint32_t>(local.tm_year));
    dbf::header.updateMonth.putNumber(header, static_cast<std::uint32_t>(local.tm_mon + 1));
    dbf::header.updateDay.putNumber(header, static_cast<std::uint32_t>(local.tm_mday));
}

std::string_view withoutTrailingBlanks(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// The fields the descriptors describe, or the reason why they describe none
// that fit the record.
struct ParsedFields {
    std::vector<DbfField> fields;
    std::string problem;
    const dbf::DescriptorLayout* layout = nullptr;
};

// The length of a descriptor's name: up to its first NUL, if any.
std::size_t nameLength(const std::uint8_t* descriptor, const dbf::DescriptorLayout& layout) {
    const std::uint8_t* name = descriptor + layout.name.at;
    std::size_t length = 0;
    while (length < layout.name.width && name[length] != 0) ++length;
    return length;
}

ParsedFields parseDescriptors(const std::vector<std::uint8_t>& header, const dbf::DescriptorLayout& layout,
                              std::size_t recordLength) {
    ParsedFields parsed;
    parsed.layout = &layout;
    for (std::size_t at = layout.start; at + layout.size <= header.size(); at += layout.size) {
        const std::uint8_t* d = header.data() + at;
        // Some writers end the descriptors with NULs instead of the terminator.
        const std::uint8_t first = d[layout.name.at];
        if (first == dbf::descriptorsEnd || first == 0) break;
        DbfField field;
        // Whatever follows the name's NUL is left-over memory of the writer.
        field.name = std::string(withoutTrailingBlanks(
            {reinterpret_cast<const char*>(d + layout.name.at), nameLength(d, layout)}));
        const auto type = static_cast<std::uint8_t>(layout.type.number(d));
        field.type = upperAscii(static_cast<char>(type));
        if (type < 0x21 || type > 0x7E) {
            parsed.problem = "field " + field.name + " has no valid type";
            return parsed;
        }
        field.width = static_cast<int>(layout.width.number(d));
        field.decimals = static_cast<int>(layout.decimals.number(d));
        parsed.fields.push_back(field);
    }
    if (parsed.fields.empty()) {
        parsed.problem = "there are no field descriptors";
        return parsed;
    }

    std::size_t plain = dbf::record.fields, wide = dbf::record.fields;
    for (const DbfField& f : parsed.fields) {
        plain += static_cast<std::size_t>(f.width);
        wide += static_cast<std::size_t>(f.width) + (f.type == 'C' ? 256u * static_cast<std::size_t>(f.decimals) : 0u);
    }
    // Clipper stores character fields wider than 255 as width + 256 * decimals;
    // that reading is taken when it, and only it, makes the widths fit.
    if (plain != recordLength && wide == recordLength) {
        for (DbfField& f : parsed.fields)
            if (f.type == 'C') {
                f.width += 256 * f.decimals;
                f.decimals = 0;
            }
    } else if (plain > recordLength) {
        parsed.problem = "the field widths (" + std::to_string(plain - 1) + ") overrun the record length (" +
                         std::to_string(recordLength) + ")";
        return parsed;
    }
    std::size_t offset = 0;
    for (DbfField& f : parsed.fields) {
        if (f.width == 0) {
            parsed.problem = "field " + f.name + " has width 0";
            return parsed;
        }
        f.offset = offset;
        offset += static_cast<std::size_t>(f.width);
    }
    return parsed;
}

// dBASE 7 has descriptors of its own; the other writers use the classic
// ones. The other layout is the fallback of either; when neither fits, the
// problem is that of the layout the version byte names.
ParsedFields readDescriptors(const std::vector<std::uint8_t>& header, std::size_t recordLength) {
    const bool level7 = dbf::isLevel7(static_cast<std::uint8_t>(dbf::header.version.number(header.data())));
    const dbf::DescriptorLayout& named = level7 ? dbf::level7Descriptors : dbf::classicDescriptors;
    const dbf::DescriptorLayout& other = level7 ? dbf::classicDescriptors : dbf::level7Descriptors;
    ParsedFields parsed = parseDescriptors(header, named, recordLength);
    if (!parsed.problem.empty()) {
        ParsedFields fallback = parseDescriptors(header, other, recordLength);
        if (fallback.problem.empty()) return fallback;
    }
    return parsed;
}

bool isVisualFoxPro(std::uint8_t version) { return version >= 0x30 && version <= 0x32; }

std::string hexByte(std::uint8_t byte) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}

// What a table definition must be to be written as a dBASE III table;
// returns the reason when it cannot be.
std::string definitionProblem(FieldDefinition& def) {
    if (def.name.empty() || def.name.size() > 10) return "the field name \"" + def.name + "\" is not 1 to 10 characters";
    if (def.name.find('\0') != std::string::npos) return "the field name \"" + def.name + "\" holds a NUL";
    def.name = upperCaseAscii(def.name);
    def.type = upperAscii(def.type);
    const std::string what = "field " + def.name + ": ";
    switch (def.type) {
    case 'D':
    case 'L':
        if (def.width == 0) def.width = def.type == 'D' ? 8 : 1;
        if (def.width != (def.type == 'D' ? 8 : 1)) return what + "wrong width";
        def.decimals = 0;
        return {};
    case 'C':
        if (def.width < 1 || def.width > 254) return what + "width must be 1 to 254";
        def.decimals = 0;
        return {};
    case 'N':
    case 'F':
        if (def.width < 1 || def.width > 20) return what + "width must be 1 to 20";
        if (def.decimals < 0 || (def.decimals > 0 && def.decimals > def.width - 2))
            return what + "too many decimals for the width";
        return {};
    case 'M':
        return what + "memo fields are not supported";
    default:
        return what + "type " + std::string(1, def.type) + " is not a dBASE III type";
    }
}

}  // namespace

// --- TableEngine -------------------------------------------------------------

TableEngine& tableEngine() {
    static TableEngine engine;
    return engine;
}

std::unique_ptr<DbfTable> TableEngine::open(const std::string& hostPath, const std::string& fileName) const {
    // O_NONBLOCK only keeps a FIFO of that name from stalling the open; it
    // means nothing for a regular file.
    const int common = O_NOCTTY | O_NONBLOCK;
    bool readOnly = false;
    Descriptor file;
    int error = sys::open(hostPath, O_RDWR | common, file);
    if (error == EACCES || error == EROFS || error == EPERM || error == ETXTBSY) {
        readOnly = true;
        error = sys::open(hostPath, O_RDONLY | common, file);
    }
    if (error != 0) throw SystemError(error);
    struct stat st {};
    if (sys::fstat(file.get(), st) != 0 || !S_ISREG(st.st_mode))
        throw SystemError(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    std::unique_ptr<DbfTable> table(new DbfTable(std::move(file), fileName, readOnly, blockBytes_));
    table->readHeader();
    table->goTop();
    return table;
}

std::unique_ptr<DbfTable> TableEngine::create(const std::string& hostPath, const std::string& fileName,
                                              const std::vector<FieldDefinition>& fields) const {
    // Checked before the file is touched: a table that cannot be defined
    // must not cost the file it would have replaced.
    std::vector<FieldDefinition> definitions = fields;
    if (definitions.empty()) throw TableError(fileName + " cannot be created: no fields are defined.");
    std::size_t recordLength = dbf::record.fields;
    for (FieldDefinition& def : definitions) {
        std::string problem = definitionProblem(def);
        if (!problem.empty()) throw TableError(fileName + " cannot be created: " + problem + ".");
        recordLength += static_cast<std::size_t>(def.width);
    }
    if (recordLength > dbf::header.recordLength.largest() ||
        dbf::classicDescriptors.headerLength(definitions.size()) > dbf::header.headerLength.largest())
        throw TableError(fileName + " cannot be created: the records would be too long.");

    Descriptor file;
    if (int error = sys::open(hostPath, O_RDWR | O_CREAT | O_TRUNC | O_NOCTTY, file, 0666))
        throw SystemError(error);
    std::unique_ptr<DbfTable> table(new DbfTable(std::move(file), fileName, false, blockBytes_));
    table->writeNewTable(definitions);
    table->goTop();
    return table;
}

LockResult TableEngine::probeLock(const std::string& hostPath) const {
    Descriptor file;
    if (sys::open(hostPath, O_RDONLY | O_NOCTTY | O_NONBLOCK, file) != 0) return LockResult::Failed;
    // Only asked: a job taking the lock at this moment never finds it held
    // by the probe.
    return askWholeFileLock(file.get(), lockAttempts_);
}

// --- DbfTable: opening, creating, closing -----------------------------------

DbfTable::DbfTable(Descriptor file, std::string fileName, bool readOnly, std::size_t blockBytes)
    : file_(std::move(file)), fileName_(std::move(fileName)), readOnly_(readOnly), blockBytes_(blockBytes) {}

DbfTable::~DbfTable() {
    if (!file_.isOpen()) return;
    try {
        writePending();
    } catch (...) {
        // Destruction cannot report; close() is the way to learn of failures.
    }
}

// The changed record, the write-behind block and the header go to the file.
void DbfTable::writePending() {
    leaveRecord();
    flushBlock();
    writeHeaderIfChanged();
}

void DbfTable::close() {
    if (!file_.isOpen()) return;
    try {
        writePending();
    } catch (...) {
        file_.reset();
        throw;
    }
    if (int error = file_.close()) ioFailed("closing", error);
}

void DbfTable::damaged(const std::string& why) const { throw TableError(fileName_ + " is damaged: " + why + "."); }

void DbfTable::ioFailed(const char* what, int error) const {
    throw TableError(fileName_ + ": " + what + " failed: " + std::strerror(error));
}

void DbfTable::requireWritable() const {
    if (readOnly_) throw TableError(fileName_ + " is read-only: it cannot be changed.");
}

void DbfTable::readHeader() {
    struct stat st {};
    if (int error = sys::fstat(file_.get(), st)) ioFailed("reading", error);
    const auto fileSize = static_cast<std::uint64_t>(st.st_size);
    if (fileSize < dbf::header.size) damaged("the file is shorter than a table header");

    std::uint8_t head[dbf::header.size];
    readAt(0, head, sizeof head);
    headerLength_ = dbf::header.headerLength.number(head);
    recordLength_ = dbf::header.recordLength.number(head);
    const std::uint32_t headerCount = dbf::header.recordCount.number(head);
    if (recordLength_ == 0) damaged("the record length is 0");
    if (headerLength_ <= dbf::header.size) damaged("there are no field descriptors");
    if (headerLength_ > fileSize) damaged("the header is longer than the file");

    std::vector<std::uint8_t> header(headerLength_);
    readAt(0, header.data(), header.size());
    ParsedFields parsed = readDescriptors(header, recordLength_);
    if (!parsed.problem.empty()) damaged(parsed.problem);
    descriptors_ = parsed.layout;
    setFields(std::move(parsed.fields));

    // Writers that crashed, or appended without updating the header, leave a
    // count that disagrees with the file: only whole records present count.
    const std::uint64_t wholeRecords = (fileSize - headerLength_) / recordLength_;
    count_ = static_cast<long>(std::min<std::uint64_t>(headerCount, wholeRecords));
    diskRecords_ = count_;
    beyondCount_ = static_cast<long>(wholeRecords - static_cast<std::uint64_t>(count_));

    record_.assign(recordLength_, ' ');
    allocateBlock();
}

DbfHeaderReport DbfTable::inspect() const {
    struct stat st {};
    if (int error = sys::fstat(file_.get(), st)) ioFailed("reading", error);
    const auto fileSize = static_cast<std::uint64_t>(st.st_size);
    std::vector<std::uint8_t> header(headerLength_);
    readAt(0, header.data(), header.size());

    DbfHeaderReport report;
    const std::uint8_t* head = header.data();
    report.version = static_cast<std::uint8_t>(dbf::header.version.number(head));
    report.updateYear = static_cast<int>(dbf::header.updateYear.number(head));
    report.updateMonth = static_cast<int>(dbf::header.updateMonth.number(head));
    report.updateDay = static_cast<int>(dbf::header.updateDay.number(head));
    report.headerCount = dbf::header.recordCount.number(head);
    report.headerLength = headerLength_;
    report.recordLength = recordLength_;
    report.codePageMark = static_cast<std::uint8_t>(dbf::header.codePageMark.number(head));
    report.recordsInFile = (fileSize - headerLength_) / recordLength_;
    report.fields = fields_;
    std::vector<std::string>& problems = report.problems;

    if (report.updateMonth < 1 || report.updateMonth > 12 || report.updateDay < 1 || report.updateDay > 31)
        problems.push_back("the last-update date in the header is no date");

    // The descriptors, where the open found them: the header may have been
    // rewritten since, and another reading of it need not fit the fields.
    const dbf::DescriptorLayout& layout = *descriptors_;
    std::size_t widths = dbf::record.fields;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const DbfField& f = fields_[i];
        const std::uint8_t* d = header.data() + layout.start + i * layout.size;
        const std::string what = "field " + (f.name.empty() ? "#" + std::to_string(i + 1) : f.name);
        const std::uint8_t* name = d + layout.name.at;
        const std::size_t nul = nameLength(d, layout);
        if (f.name.empty()) problems.push_back(what + " has no name");
        if (nul == layout.name.width) problems.push_back(what + ": no NUL ends its name");
        if (std::any_of(name + nul, name + layout.name.width, [](std::uint8_t b) { return b != 0; }))
            problems.push_back(what + ": bytes other than NUL follow the NUL that ends its name");
        if (!std::all_of(f.name.begin(), f.name.end(), [](char c) {
                return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
            }))
            problems.push_back(what + ": its name holds characters other than capitals, digits and _");
        for (std::size_t j = 0; j < i; ++j)
            if (lookupNames_[j] == lookupNames_[i]) {
                problems.push_back(what + " has the name of an earlier field: only the first is found by name");
                break;
            }
        if (f.type == 'D' && f.width != 8) problems.push_back(what + ": a date field of width " + std::to_string(f.width));
        if (f.type == 'L' && f.width != 1)
            problems.push_back(what + ": a logical field of width " + std::to_string(f.width));
        if ((f.type == 'N' || f.type == 'F') && f.decimals > 0 && f.decimals > f.width - 2)
            problems.push_back(what + ": " + std::to_string(f.decimals) + " decimals do not fit in width " +
                               std::to_string(f.width));
        if (std::string_view("CNDLMF").find(f.type) == std::string_view::npos)
            problems.push_back(what + ": type " + std::string(1, f.type) + " is no dBASE III type");
        widths += static_cast<std::size_t>(f.width);
    }
    if (widths < recordLength_)
        problems.push_back("the records are " + std::to_string(recordLength_ - widths) +
                           " bytes longer than their fields");

    const std::size_t end = layout.start + fields_.size() * layout.size;
    if (end >= header.size()) {
        problems.push_back("the header ends without the terminator (0x0D) of the field descriptors");
    } else if (header[end] != dbf::descriptorsEnd) {
        problems.push_back("the field descriptors end with " + hexByte(header[end]) + " instead of 0x0D");
    } else {
        // Visual FoxPro keeps a 263-byte backlink to its database there.
        const std::size_t padding = header.size() - end - 1;
        if (padding > 0 && !(isVisualFoxPro(report.version) && padding == 263))
            problems.push_back("the header holds " + std::to_string(padding) +
                               " bytes after the terminator of the field descriptors");
    }

    if (report.headerCount != report.recordsInFile)
        problems.push_back("the header counts " + std::to_string(report.headerCount) +
                           " records, the file size gives " + std::to_string(report.recordsInFile) +
                           (report.headerCount > report.recordsInFile ? " (the file is cut short)"
                                                                      : " (the records after the counted ones are not read)"));
    auto byteAt = [this](std::uint64_t offset) {
        std::uint8_t byte = 0;
        readAt(offset, &byte, 1);
        return byte;
    };
    // The records the file holds: those appended but not yet written are
    // no part of it.
    const std::uint64_t markerAt = recordOffset(diskRecords_ + 1);
    if (markerAt >= fileSize) {
        problems.push_back("the end-of-file marker (0x1A) after the last record is missing");
    } else if (const std::uint8_t marker = byteAt(markerAt); marker != dbf::endOfFile) {
        problems.push_back("after the last record stands " + hexByte(marker) +
                           " instead of the end-of-file marker (0x1A)");
    }
    // One byte after the whole records is the marker's place; when it is
    // the counted records' marker, it has been judged above.
    const std::uint64_t recordsEnd = recordOffset(static_cast<long>(report.recordsInFile) + 1);
    const std::uint64_t rest = fileSize - recordsEnd;
    const bool restIsMarker = rest == 1 && (markerAt == recordsEnd || byteAt(recordsEnd) == dbf::endOfFile);
    if (rest > 0 && !restIsMarker)
        problems.push_back("the file ends with " + std::to_string(rest) + " bytes that make no whole record");

    // Deletion flags other than ' ' and '*': such a record counts as not
    // deleted, though its writer may have meant otherwise.
    long oddFlags = 0, firstOdd = 0;
    std::uint8_t firstFlag = 0;
    std::vector<std::uint8_t> chunk;
    const long perChunk = blockCapacity_;
    for (long first = 1; first <= diskRecords_; first += perChunk) {
        const long n = std::min(perChunk, diskRecords_ - first + 1);
        chunk.resize(static_cast<std::size_t>(n) * recordLength_);
        readAt(recordOffset(first), chunk.data(), chunk.size());
        for (long i = 0; i < n; ++i) {
            const std::uint8_t flag = chunk[static_cast<std::size_t>(i) * recordLength_ + dbf::record.deletionFlag];
            if (flag == dbf::notDeleted || flag == dbf::deleted) continue;
            if (oddFlags++ == 0) firstOdd = first + i, firstFlag = flag;
        }
    }
    if (oddFlags > 0)
        problems.push_back("records with a deletion flag other than ' ' and '*': " + std::to_string(oddFlags) +
                           " (the first: record " + std::to_string(firstOdd) + ", " + hexByte(firstFlag) + ")");
    return report;
}

void DbfTable::writeNewTable(const std::vector<FieldDefinition>& definitions) {
    const dbf::DescriptorLayout& layout = dbf::classicDescriptors;
    descriptors_ = &layout;
    headerLength_ = static_cast<std::uint32_t>(layout.headerLength(definitions.size()));
    recordLength_ = dbf::record.fields;
    std::vector<DbfField> fields;
    for (const FieldDefinition& def : definitions) {
        fields.push_back({def.name, def.type, def.width, def.decimals, recordLength_ - dbf::record.fields});
        recordLength_ += static_cast<std::size_t>(def.width);
    }
    setFields(std::move(fields));

    // The header, the descriptors with their terminator, and the end-of-file
    // marker of a table without records.
    std::vector<std::uint8_t> image(headerLength_ + 1, 0);
    std::uint8_t* head = image.data();
    dbf::header.version.putNumber(head, dbf::dBaseIII);
    putToday(head);
    // Code page 437, so that readers which look at the mark decode the
    // texts right (dBASE III itself ignores the byte).
    dbf::header.codePageMark.putNumber(head, dbf::codePage437);
    dbf::header.headerLength.putNumber(head, headerLength_);
    dbf::header.recordLength.putNumber(head, static_cast<std::uint32_t>(recordLength_));
    std::uint8_t* d = head + layout.start;
    for (const DbfField& f : fields_) {
        std::memcpy(d + layout.name.at, f.name.data(), f.name.size());
        layout.type.putNumber(d, static_cast<std::uint8_t>(f.type));
        layout.width.putNumber(d, static_cast<std::uint32_t>(f.width));
        layout.decimals.putNumber(d, static_cast<std::uint32_t>(f.decimals));
        d += layout.size;
    }
    *d = dbf::descriptorsEnd;
    image[headerLength_] = dbf::endOfFile;
    writeAt(0, image.data(), image.size());

    count_ = diskRecords_ = 0;
    record_.assign(recordLength_, ' ');
    allocateBlock();
}

// --- Raw file access ----------------------------------------------------------

void DbfTable::readAt(std::uint64_t offset, void* data, std::size_t size) const {
    if (recordLength_ > 0 && offset >= headerLength_) recordsRead_ += size / recordLength_;
    std::size_t got = 0;
    if (int error = sys::pread(file_.get(), offset, data, size, got)) ioFailed("reading", error);
    if (got < size) damaged("the file ends inside its records");
}

void DbfTable::writeAt(std::uint64_t offset, const void* data, std::size_t size) const {
    if (int error = sys::pwrite(file_.get(), offset, data, size)) ioFailed("writing", error);
}

// The record count is written only when this handle changed it: records
// changed in place must not cut off the records that another process (the
// bulletin board logging a download) appended since this handle read the
// header.
void DbfTable::writeHeaderIfChanged() {
    if (!headerChanged_) return;
    // The date and the count stand side by side: one write.
    static_assert(dbf::header.updateMonth.at == dbf::header.updateYear.end() &&
                  dbf::header.updateDay.at == dbf::header.updateMonth.end() &&
                  dbf::header.recordCount.at == dbf::header.updateDay.end());
    std::uint8_t head[dbf::header.size];
    putToday(head);
    dbf::header.recordCount.putNumber(head, static_cast<std::uint32_t>(count_));
    const std::size_t first = dbf::header.updateYear.at;
    const std::size_t end = countChanged_ ? dbf::header.recordCount.end() : dbf::header.updateDay.end();
    writeAt(first, head + first, end - first);
    headerChanged_ = countChanged_ = false;
}

void DbfTable::writeEndMarker(long afterRecord) {
    const std::uint64_t at = recordOffset(afterRecord + 1);
    writeAt(at, &dbf::endOfFile, 1);
    if (int error = sys::ftruncate(file_.get(), at + 1)) ioFailed("truncating", error);
}

void DbfTable::endAfter(long count) {
    count_ = diskRecords_ = count;
    writeEndMarker(count);
    headerChanged_ = countChanged_ = true;
}

// --- The block of records in memory ------------------------------------------

void DbfTable::allocateBlock() {
    blockCapacity_ = std::max<long>(2, static_cast<long>(blockBytes_ / recordLength_));
    block_.resize(static_cast<std::size_t>(blockCapacity_) * recordLength_ + 1);
    jumpRecords_ = std::clamp(static_cast<long>(kJumpBytes / recordLength_), 2L, blockCapacity_);
    readAhead_ = jumpRecords_;
}

// Reads readAhead_ records into the block: forward from `first`, or, when
// moving backward, so that the block ends just after `first` (a backward
// walk that steps forward by one now and then stays inside the block).
void DbfTable::fillBlock(long first, bool backward) {
    flushBlock();
    long start = backward ? std::max(1L, std::min(first, first - readAhead_ + 2)) : first;
    long n = std::min(readAhead_, count_ - start + 1);
    readAt(recordOffset(start), block_.data(), static_cast<std::size_t>(n) * recordLength_);
    blockFirst_ = start;
    blockCount_ = n;
}

// A walk that goes on past either end of the block reads twice as much as
// last time, up to the whole block, so that a scan costs few reads; a jump
// elsewhere reads a small window only, so that visiting records in random
// order does not read a whole block for each.
void DbfTable::loadRecord(long recordNumber) {
    if (!inBlock(recordNumber)) {
        const bool after = blockCount_ > 0 && recordNumber == blockFirst_ + blockCount_;
        const bool before = blockCount_ > 0 && recordNumber == blockFirst_ - 1;
        readAhead_ = after || before ? std::min(2 * readAhead_, blockCapacity_) : jumpRecords_;
        fillBlock(recordNumber, before);
    }
    std::memcpy(record_.data(), blockRecord(recordNumber), recordLength_);
}

void DbfTable::storeRecord(long recordNumber, const std::uint8_t* data) {
    if (!inBlock(recordNumber)) {
        // Only an appended record, never read from the file, can be outside
        // the block: it joins the block when it follows on, else starts one.
        bool follows = blockCount_ > 0 && recordNumber == blockFirst_ + blockCount_ && blockCount_ < blockCapacity_;
        if (!follows) {
            flushBlock();
            blockFirst_ = recordNumber;
            blockCount_ = 0;
        }
        ++blockCount_;
    }
    std::memcpy(blockRecord(recordNumber), data, recordLength_);
    if (dirtyFirst_ >= dirtyEnd_) {
        dirtyFirst_ = recordNumber;
        dirtyEnd_ = recordNumber + 1;
    } else {
        dirtyFirst_ = std::min(dirtyFirst_, recordNumber);
        dirtyEnd_ = std::max(dirtyEnd_, recordNumber + 1);
    }
    headerChanged_ = true;
}

void DbfTable::flushBlock() {
    if (dirtyFirst_ >= dirtyEnd_) return;
    std::size_t size = static_cast<std::size_t>(dirtyEnd_ - dirtyFirst_) * recordLength_;
    const long last = dirtyEnd_ - 1;
    // Records beyond the file's end move its end-of-file marker along; the
    // block keeps one spare byte for it, so that it costs no extra write.
    if (last > diskRecords_) {
        block_[static_cast<std::size_t>(dirtyEnd_ - blockFirst_) * recordLength_] = dbf::endOfFile;
        ++size;
    }
    writeAt(recordOffset(dirtyFirst_), blockRecord(dirtyFirst_), size);
    diskRecords_ = std::max(diskRecords_, last);
    dirtyFirst_ = dirtyEnd_ = 0;
}

void DbfTable::dropBlock() noexcept {
    blockCount_ = 0;
    dirtyFirst_ = dirtyEnd_ = 0;
}

void DbfTable::leaveRecord() {
    if (!recordChanged_) return;
    storeRecord(current_, record_.data());
    recordChanged_ = false;
}

// --- Navigation and record state ----------------------------------------------

void DbfTable::moveTo(long recordNumber) {
    leaveRecord();
    current_ = recordNumber;
    if (eof()) {
        std::fill(record_.begin(), record_.end(), ' ');
        return;
    }
    loadRecord(recordNumber);
}

void DbfTable::goTop() { moveTo(1); }

void DbfTable::go(long recordNumber) {
    if (recordNumber < 1 || recordNumber > count_)
        throw TableError(fileName_ + ": record " + std::to_string(recordNumber) + " does not exist.");
    moveTo(recordNumber);
}

void DbfTable::skip(long n) {
    long target = current_ + n;
    moveTo(std::clamp(target, 1L, count_ + 1));
}

void DbfTable::skipTo(const RecordTest& test) {
    leaveRecord();
    for (long at = current_; at <= count_;) {
        // Reads the block on from `at` when it is not there: a walk, so
        // the read grows as loadRecord makes it grow for skip(1).
        loadRecord(at);
        for (const long end = blockFirst_ + blockCount_; at < end; ++at) {
            if (test(blockRecord(at))) {
                moveTo(at);
                return;
            }
        }
    }
    moveTo(count_ + 1);
}

// Every field is looked up by name at every use, so this is on the path of
// every scan: the names are kept upper-cased for it.
int DbfTable::findField(std::string_view name) const {
    name = withoutTrailingBlanks(name);
    // The program names its fields as they are kept: in capitals.
    for (std::size_t i = 0; i < lookupNames_.size(); ++i)
        if (lookupNames_[i] == name) return static_cast<int>(i);
    for (std::size_t i = 0; i < lookupNames_.size(); ++i) {
        const std::string& candidate = lookupNames_[i];
        if (candidate.size() != name.size()) continue;
        std::size_t same = 0;
        while (same < name.size() && upperAscii(name[same]) == candidate[same]) ++same;
        if (same == name.size()) return static_cast<int>(i);
    }
    return -1;
}

void DbfTable::setFields(std::vector<DbfField> fields) {
    fields_ = std::move(fields);
    lookupNames_.clear();
    for (const DbfField& f : fields_) lookupNames_.push_back(upperCaseAscii(f.name));
}

void DbfTable::markChanged() {
    requireWritable();
    if (eof()) throw TableError(fileName_ + ": there is no record to change at the end of the table.");
    recordChanged_ = true;
}

void DbfTable::blank() {
    markChanged();
    std::fill(record_.begin() + dbf::record.fields, record_.end(), ' ');
}

void DbfTable::deleteRecord() {
    markChanged();
    record_[dbf::record.deletionFlag] = dbf::deleted;
}

void DbfTable::recall() {
    markChanged();
    record_[dbf::record.deletionFlag] = dbf::notDeleted;
}

void DbfTable::appendBlank() {
    requireWritable();
    leaveRecord();
    current_ = ++count_;
    std::fill(record_.begin(), record_.end(), ' ');
    recordChanged_ = true;
    headerChanged_ = countChanged_ = true;
}

// --- Whole-table operations ---------------------------------------------------

void DbfTable::shiftRecords(long first, long last, long by) {
    const long total = last - first + 1;
    for (long done = 0; done < total;) {
        const long n = std::min(blockCapacity_, total - done);
        // Moving down, the last records go first; moving up, the first.
        const long from = by > 0 ? last - done - n + 1 : first + done;
        const std::size_t size = static_cast<std::size_t>(n) * recordLength_;
        readAt(recordOffset(from), block_.data(), size);
        writeAt(recordOffset(from + by), block_.data(), size);
        done += n;
    }
}

void DbfTable::insertBlank(long count) {
    requireWritable();
    const long place = current_;
    leaveRecord();
    flushBlock();
    dropBlock();
    shiftRecords(place, count_, count);
    const long before = count_;
    count_ += count;
    if (place <= before || count > 1) {
        // The places after the current record hold what the shift left
        // there (or nothing, at the end): blank records. The current one is
        // written when the table leaves it.
        const std::vector<std::uint8_t> blankRecord(recordLength_, ' ');
        for (long at = place + 1; at < place + count; ++at)
            writeAt(recordOffset(at), blankRecord.data(), recordLength_);
        writeEndMarker(count_);
        diskRecords_ = count_;
    }
    headerChanged_ = countChanged_ = true;
    current_ = place;
    std::fill(record_.begin(), record_.end(), ' ');
    recordChanged_ = true;
}

void DbfTable::removeCurrent() {
    requireWritable();
    if (eof()) throw TableError(fileName_ + ": there is no record to remove at the end of the table.");
    const long place = current_;
    leaveRecord();
    flushBlock();
    dropBlock();
    shiftRecords(place + 1, count_, -1);
    std::vector<std::uint8_t> last(recordLength_, ' ');
    last[dbf::record.deletionFlag] = dbf::deleted;
    writeAt(recordOffset(count_), last.data(), recordLength_);
    headerChanged_ = true;
    loadRecord(place);
}

void DbfTable::pack() {
    requireWritable();
    beforeLongWait();
    leaveRecord();
    flushBlock();
    dropBlock();

    // Records before the first deleted one stay where they are; every kept
    // record after it moves up, collected in an output block. Output never
    // overtakes input, so no record is overwritten before it has been read.
    std::vector<std::uint8_t> out(block_.size());
    long kept = 0, outFirst = 0, outCount = 0;
    for (long first = 1; first <= count_; first += blockCapacity_) {
        long n = std::min(blockCapacity_, count_ - first + 1);
        readAt(recordOffset(first), block_.data(), static_cast<std::size_t>(n) * recordLength_);
        for (long i = 0; i < n; ++i) {
            const std::uint8_t* rec = block_.data() + static_cast<std::size_t>(i) * recordLength_;
            if (rec[dbf::record.deletionFlag] == dbf::deleted) continue;
            ++kept;
            if (kept == first + i) continue;   // still in place
            if (outCount == 0) outFirst = kept;
            std::memcpy(out.data() + static_cast<std::size_t>(outCount) * recordLength_, rec, recordLength_);
            if (++outCount == blockCapacity_) {
                writeAt(recordOffset(outFirst), out.data(), static_cast<std::size_t>(outCount) * recordLength_);
                outCount = 0;
            }
        }
    }
    if (outCount > 0) writeAt(recordOffset(outFirst), out.data(), static_cast<std::size_t>(outCount) * recordLength_);
    if (kept != count_) endAfter(kept);
    goTop();
}

void DbfTable::empty() {
    requireWritable();
    // Whatever waits to be written belongs to records that go away.
    recordChanged_ = false;
    dropBlock();
    endAfter(0);
    goTop();
}

void DbfTable::truncate(long count) {
    requireWritable();
    leaveRecord();
    flushBlock();
    dropBlock();
    if (count >= 0 && count < count_) endAfter(count);
    goTop();
}

void DbfTable::countRecordsInFile() {
    requireWritable();
    leaveRecord();
    flushBlock();
    dropBlock();
    struct stat st {};
    if (int error = sys::fstat(file_.get(), st)) ioFailed("reading", error);
    count_ = diskRecords_ = static_cast<long>((static_cast<std::uint64_t>(st.st_size) - headerLength_) / recordLength_);
    beyondCount_ = 0;
    headerChanged_ = countChanged_ = true;
    flushToDisk();
    goTop();
}

LockResult DbfTable::lock(int attempts) { return lockWholeFile(file_.get(), attempts); }

void DbfTable::flushToDisk() {
    writePending();
    if (int error = sys::fsync(file_.get())) ioFailed("forcing to disk", error);
}

void DbfTable::sortBy(int fieldIndex, const KeyCompare& compare) {
    requireWritable();
    beforeLongWait();
    leaveRecord();
    flushBlock();
    dropBlock();

    const std::vector<std::uint32_t> order = sortedOrder(fieldIndex, compare);
    // Only the records from the first to the last one out of place move.
    std::size_t first = 0, end = order.size();
    while (first < end && order[first] == first) ++first;
    while (end > first && order[end - 1] == end - 1) --end;
    if (first < end) {
        moveRecords(order, first, end);
        headerChanged_ = true;
    }
    goTop();
}

// order[i] is the (0-based) record that belongs at position i. Only the
// keys are held in memory.
std::vector<std::uint32_t> DbfTable::sortedOrder(int fieldIndex, const KeyCompare& compare) {
    const DbfField& f = field(fieldIndex);
    const std::size_t width = static_cast<std::size_t>(f.width);
    const std::size_t keyAt = f.start();
    const auto n = static_cast<std::size_t>(count_);

    std::vector<std::uint8_t> keys(n * width);
    for (long first = 1; first <= count_; first += blockCapacity_) {
        long count = std::min(blockCapacity_, count_ - first + 1);
        readAt(recordOffset(first), block_.data(), static_cast<std::size_t>(count) * recordLength_);
        for (long i = 0; i < count; ++i)
            std::memcpy(&keys[static_cast<std::size_t>(first - 1 + i) * width],
                        block_.data() + static_cast<std::size_t>(i) * recordLength_ + keyAt, width);
    }

    std::vector<std::uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    auto key = [&](std::uint32_t i) { return &keys[i * width]; };
    if (compare)
        std::stable_sort(order.begin(), order.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return compare(key(a), key(b), width) < 0; });
    else
        std::stable_sort(order.begin(), order.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return std::memcmp(key(a), key(b), width) < 0; });
    return order;
}

// Puts the records at positions [first, end) in their new order. The range
// is read once, in record order, each record going to the bucket of the
// block of positions it belongs in; full buckets are collected in an
// unnamed temporary file, one region per block. Then each block is put
// together from its region and written in one piece. So the table is read
// and written block by block whatever its length, with three blocks of
// memory; a range that fits in one block needs no file.
void DbfTable::moveRecords(const std::vector<std::uint32_t>& order, std::size_t first, std::size_t end) {
    const std::size_t width = recordLength_;
    const std::size_t count = end - first;
    const auto perBlock = static_cast<std::size_t>(blockCapacity_);
    const std::size_t blocks = (count + perBlock - 1) / perBlock;
    const bool spilling = blocks > 1;

    // Where each record of the range goes, relative to the range.
    std::vector<std::uint32_t> destination(count);
    for (std::size_t p = 0; p < count; ++p) destination[order[first + p] - first] = static_cast<std::uint32_t>(p);

    // The buckets share one block's memory. arrivals[b * perBlock + j] is
    // the place within block b of the j-th record that arrives for it.
    const std::size_t bucketCapacity = spilling ? std::max<std::size_t>(1, perBlock / blocks) : perBlock;
    std::vector<std::uint8_t> buckets(blocks * bucketCapacity * width);
    std::vector<std::size_t> inBucket(blocks, 0), spilled(blocks, 0);
    std::vector<std::uint32_t> arrivals(count);
    Descriptor spill;
    if (spilling)
        if (int error = openSpillFile(temporaryFolder(), spill)) ioFailed("sorting", error);
    auto bucket = [&](std::size_t b) { return buckets.data() + b * bucketCapacity * width; };
    auto spillBucket = [&](std::size_t b) {
        if (int error = sys::pwrite(spill.get(), (b * perBlock + spilled[b]) * width, bucket(b), inBucket[b] * width))
            ioFailed("sorting", error);
        spilled[b] += inBucket[b];
        inBucket[b] = 0;
    };

    for (std::size_t from = 0; from < count; from += perBlock) {
        const std::size_t n = std::min(perBlock, count - from);
        readAt(recordOffset(static_cast<long>(first + from) + 1), block_.data(), n * width);
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t to = destination[from + i];
            const std::size_t b = to / perBlock;
            arrivals[b * perBlock + spilled[b] + inBucket[b]] = static_cast<std::uint32_t>(to - b * perBlock);
            std::memcpy(bucket(b) + inBucket[b] * width, block_.data() + i * width, width);
            if (++inBucket[b] == bucketCapacity && spilling) spillBucket(b);
        }
    }

    std::vector<std::uint8_t> sorted(perBlock * width);
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t n = std::min(perBlock, count - b * perBlock);
        const std::uint8_t* arrived = bucket(b);
        if (spilling) {
            spillBucket(b);
            std::size_t got = 0;
            const int error = sys::pread(spill.get(), b * perBlock * width, block_.data(), n * width, got);
            if (error != 0 || got < n * width) ioFailed("sorting", error != 0 ? error : EIO);
            arrived = block_.data();
        }
        for (std::size_t j = 0; j < n; ++j)
            std::memcpy(sorted.data() + arrivals[b * perBlock + j] * width, arrived + j * width, width);
        writeAt(recordOffset(static_cast<long>(first + b * perBlock) + 1), sorted.data(), n * width);
    }
}

// --- Invariants ----------------------------------------------------------------

std::optional<std::string> DbfTable::brokenInvariant() const {
    auto broken = [](std::string what) { return std::optional<std::string>(std::move(what)); };
    if (!file_.isOpen()) return broken("the table is closed");
    if (readOnly_ && (recordChanged_ || dirtyEnd_ > dirtyFirst_ || headerChanged_))
        return broken("a read-only table has changes pending");

    if (!descriptors_ || headerLength_ <= dbf::header.size ||
        headerLength_ < descriptors_->start + fields_.size() * descriptors_->size)
        return broken("the header length " + std::to_string(headerLength_) + " leaves no room for the descriptors");
    if (fields_.empty() || lookupNames_.size() != fields_.size()) return broken("the fields and their names disagree");
    std::size_t widths = 0;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const DbfField& f = fields_[i];
        if (f.width <= 0 || f.offset != widths) return broken("field " + f.name + " does not follow the one before");
        if (lookupNames_[i] != upperCaseAscii(f.name)) return broken("field " + f.name + " has another look-up name");
        widths += static_cast<std::size_t>(f.width);
    }
    if (recordLength_ < dbf::record.fields + widths) return broken("the fields overrun the record length");

    if (diskRecords_ < 0 || diskRecords_ > count_)
        return broken("the file holds " + std::to_string(diskRecords_) + " of " + std::to_string(count_) + " records");
    if (current_ < 1 || current_ > count_ + 1) return broken("record " + std::to_string(current_) + " is current");
    if (record_.size() != recordLength_) return broken("the record buffer has the wrong size");
    if (recordChanged_ && eof()) return broken("a record is changed at end-of-table");
    if (countChanged_ && !headerChanged_) return broken("the count changed but the header is not due");

    if (blockCapacity_ < 2 || block_.size() != static_cast<std::size_t>(blockCapacity_) * recordLength_ + 1)
        return broken("the block does not hold its capacity and the spare byte");
    if (jumpRecords_ < 2 || jumpRecords_ > readAhead_ || readAhead_ > blockCapacity_)
        return broken("the read sizes are out of order");
    if (blockFirst_ < 1 || blockCount_ < 0 || blockCount_ > blockCapacity_ || blockFirst_ + blockCount_ - 1 > count_)
        return broken("the block holds records outside the table");
    const bool dirty = dirtyEnd_ > dirtyFirst_;
    if (!dirty && (dirtyFirst_ != 0 || dirtyEnd_ != 0)) return broken("an empty changed part is not 0 and 0");
    if (dirty && (dirtyFirst_ < blockFirst_ || dirtyEnd_ > blockFirst_ + blockCount_))
        return broken("the changed part lies outside the block");
    auto changedInBlock = [&](long r) { return dirty && r >= dirtyFirst_ && r < dirtyEnd_; };
    for (long r = diskRecords_ + 1; r <= count_; ++r)
        if (!changedInBlock(r) && !(recordChanged_ && r == current_))
            return broken("record " + std::to_string(r) + " is neither in the file nor pending");

    struct stat st {};
    if (int error = sys::fstat(file_.get(), st))
        return broken(std::string("the file cannot be examined: ") + std::strerror(error));
    if (static_cast<std::uint64_t>(st.st_size) < recordOffset(diskRecords_ + 1))
        return broken("the file is shorter than its " + std::to_string(diskRecords_) + " records");

    // The records of the block outside its changed part as the file holds
    // them, and the current record unless changed as the block or else the
    // file holds it.
    auto inFile = [&](long r) {
        std::vector<std::uint8_t> stored(recordLength_);
        readAt(recordOffset(r), stored.data(), stored.size());
        return stored;
    };
    auto inMemory = [&](long r) {
        const std::uint8_t* held = block_.data() + static_cast<std::size_t>(r - blockFirst_) * recordLength_;
        return std::vector<std::uint8_t>(held, held + recordLength_);
    };
    for (long r = blockFirst_; r < blockFirst_ + blockCount_; ++r)
        if (!changedInBlock(r) && inMemory(r) != inFile(r))
            return broken("record " + std::to_string(r) + " in the block differs from the file");
    if (eof()) {
        if (std::any_of(record_.begin(), record_.end(), [](std::uint8_t b) { return b != ' '; }))
            return broken("the record buffer at end-of-table is not blank");
    } else if (!recordChanged_ && record_ != (inBlock(current_) ? inMemory(current_) : inFile(current_))) {
        return broken("the current record " + std::to_string(current_) + " differs from what is stored");
    }
    return std::nullopt;
}
