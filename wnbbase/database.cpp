/*
 * Wraps an engine-provided DbfTable so that callers see named fields and text values. A DataBase
 * holds a file name, an optional open table and a pending field list; addField or copyStructure
 * fill that list, and create writes it as a new table. Each open, create and close raises a
 * generation counter. DataField keeps the DataBase, a field index and the generation it was made
 * under, and it fails once the table has closed or been replaced. Field values move between the
 * stored forms: C text, D dates as CCYYMMDD shown as MM/DD/YY, L as Y/N and N as right-aligned
 * digits.
 */
#include "wnbbase/database.h"

#include <charconv>
#include <climits>
#include <cstring>

#include "wnbbase/asciitext.h"
#include "wnbbase/dbfengine.h"
#include "wnbbase/dospath.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isDateSeparator(char c) { return c == '/' || c == '-'; }

// A date in MM/DD/YY (or MM-DD-YY) form rather than CCYYMMDD.
bool isSeparatedDate(std::string_view text) { return text.size() >= 3 && isDateSeparator(text[2]); }

// Only the first byte decides: Y, y, T or t count as true, anything else as false.
bool isTrue(std::uint8_t first) {
    char c = upperAscii(static_cast<char>(first));
    return c == 'Y' || c == 'T';
}

// Bit 2 strips trailing blanks and bit 1 leading blanks, so 3 strips both; all blanks give an
// empty view in either case.
std::string_view stripped(std::string_view text, int stripMode) {
    if (stripMode & 2) text = text.substr(0, text.find_last_not_of(' ') + 1);
    if (stripMode & 1) text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
    return text;
}

// MM/DD/YY (or MM-DD-YY) as CCYYMMDD. Two-digit years 00-79 are 2000-2079,
// 80-99 are 1980-1999; MM/DD/YYYY keeps its four-digit year; a date left
// all blank stays blank.
std::string storedDate(std::string_view text) {
    // Padding to ten characters keeps every index below within range, even for a short or empty
    // text.
    std::string padded(text);
    padded.resize(std::max<std::size_t>(padded.size(), 10), ' ');
    const std::string month = padded.substr(0, 2), day = padded.substr(3, 2);
    const std::string yy = padded.substr(6, 2);
    // A separator at position 5 followed by four digits means a four-digit year, which is moved to
    // the front unchanged.
    if (isDateSeparator(padded[5]) && isDigit(padded[6]) && isDigit(padded[7]) && isDigit(padded[8]) &&
        isDigit(padded[9]))
        return padded.substr(6, 4) + month + day;
    if (month == "  " && day == "  " && yy == "  ") return std::string(8, ' ');
    std::string century = "19";
    // The string comparison works on the two digits: "79" gives century 20 and "80" gives 19; a
    // year that is not two digits always gets 19.
    if (isDigit(yy[0]) && isDigit(yy[1]) && yy < "80") century = "20";
    return century + yy + month + day;
}

// A field's text as getText gives it: a D field as MM/DD/YY.
std::string textOf(char type, std::string_view contents, int stripMode) {
    // Shows CCYYMMDD as MM/DD/YY and drops the century; the strip mode is ignored for a D field of
    // at least eight bytes.
    if (type == 'D' && contents.size() >= 8)
        return {contents[4], contents[5], '/', contents[6], contents[7], '/', contents[2], contents[3]};
    return std::string(stripped(contents, stripMode));
}

// The text a C or D field stores when assignFrom gives it another field's
// value. A D value comes as MM/DD/YY and goes back with the two-digit year
// rule, so D to D takes the stored CCYYMMDD instead: the century stays.
std::string assignedText(char toType, char fromType, std::string_view contents) {
    // For a C target, a D source comes out as MM/DD/YY text and a C source as its unstripped
    // bytes; a C field that holds CCYYMMDD reaches a D target unchanged.
    std::string text = toType == 'D' && fromType == 'D' ? std::string(contents) : textOf(fromType, contents, 0);
    if (toType == 'D' && isSeparatedDate(text)) return storedDate(text);
    return text;
}

// The text blank-padded, or cut, to the width.
void storeLeftAligned(std::uint8_t* bytes, std::size_t width, std::string_view text) {
    const std::size_t n = std::min(text.size(), width);
    // Blanks are laid down only when the text is shorter than the width; a longer text is cut to
    // the width.
    if (n < width) std::memset(bytes, ' ', width);
    std::memcpy(bytes, text.data(), n);
}

}  // namespace

// Reads the deletion flag straight from a raw record buffer, with no table needed.
bool isDeletedRecord(const std::uint8_t* record) { return record[dbf::record.deletionFlag] == dbf::deleted; }

// Asks the engine about the file's host path, so it works whether or not a DataBase has the table
// open.
LockResult probeLock(std::string_view fileName, TableEngine& engine) { return engine.probeLock(hostPath(fileName)); }

// --- DataBase -------------------------------------------------------------------

DataBase::DataBase(std::string_view fileName, TableEngine& engine) : engine_(engine) {
    // An empty name leaves the DataBase unnamed until setFileName is called; open and create
    // refuse to run before then.
    if (!fileName.empty()) setFileName(fileName);
}

// The table closes silently: whoever needs to learn of a failed close calls
// close() first.
DataBase::~DataBase() = default;

void DataBase::setFileName(std::string_view name) {
    // Only the text before the first blank is kept, and ".DBF" is added when there is no dot
    // anywhere in it, so "SALES X" becomes "SALES.DBF".
    name = name.substr(0, name.find(' '));
    fileName_ = std::string(name);
    if (!fileName_.empty() && fileName_.find('.') == std::string::npos) fileName_ += ".DBF";
}

void DataBase::open() {
    // When the table is already open it is only rewound, and the generation stays the same, so
    // existing DataFields remain valid.
    if (table_) {
        table_->goTop();
        return;
    }
    if (fileName_.empty()) throw TableError("Attempt to open a database without initializing filename.");
    try {
        // The engine gets both the host path and the name as given, and its SystemError becomes a
        // TableError that names the file.
        table_ = engine_.open(hostPath(fileName_), fileName_);
    } catch (const SystemError&) {
        throw TableError(fileName_ + " cannot be opened.");
    }
    ++generation_;
}

void DataBase::close() {
    if (!table_) return;
    // The table leaves table_ and the generation rises before the engine close runs, so the
    // DataBase counts as closed and old fields fail even when that close throws.
    std::unique_ptr<DbfTable> table = std::move(table_);
    ++generation_;
    try {
        table->close();
    } catch (const MessageError&) {
        throw TableError(fileName_ + " cannot be closed.");
    }
}

void DataBase::addField(std::string_view name, char type, int width, int decimals) {
    // A field of width 0 always gets 0 decimals, whatever is passed in.
    pending_.push_back({std::string(name), type, width, width != 0 ? decimals : 0});
    hasPending_ = true;
}

void DataBase::clearStructure() {
    pending_.clear();
    hasPending_ = false;
}

void DataBase::copyStructure(const DataBase& other) {
    // The other DataBase must be open, because handle() throws otherwise; its fields replace any
    // pending ones.
    const DbfTable& source = other.handle();
    pending_.clear();
    for (int i = 0; i < source.fieldCount(); ++i) {
        const DbfField& f = source.field(i);
        pending_.push_back({f.name, f.type, f.width, f.decimals});
    }
    hasPending_ = true;
}

void DataBase::create() {
    if (!hasPending_ || pending_.empty()) throw TableError("No database structure has been created.");
    if (fileName_.empty()) throw TableError("Attempt to open a database without initializing filename.");
    // The file about to be replaced may be this very table.
    close();
    try {
        // If the engine fails, table_ stays empty after the close above and the pending structure
        // is kept, so create can be tried again.
        table_ = engine_.create(hostPath(fileName_), fileName_, pending_);
    } catch (const SystemError&) {
        throw TableError(fileName_ + " cannot be created.");
    }
    // Pending fields are cleared only after the table exists.
    ++generation_;
    pending_.clear();
    hasPending_ = false;
}

int DataBase::fieldIndex(std::string_view name) const {
    // findField reports a missing name with a negative index, which becomes a TableError naming
    // the field.
    int index = handle().findField(name);
    if (index < 0) throw TableError(std::string(name) + ": Invalid Field.");
    return index;
}

void DataBase::sortBy(std::string_view fieldName, const KeyCompare& compare) {
    if (!table_) throw TableError("Attempt to sort an invalid database.");
    table_->sortBy(fieldIndex(fieldName), compare);
}

void DataBase::appendSortedGroups(DataBase& target, const GroupKey& key, const GroupHead& isHead) {
    if (!table_ || !target.table_) throw TableError("Attempt to sort an invalid database.");
    // The folder of the target's host path: "data/OUT.DBF" gives "data", "/OUT.DBF" gives "/", and
    // a bare name gives ".".
    const std::string targetPath = hostPath(target.fileName_);
    const std::size_t slash = targetPath.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : targetPath.substr(0, slash);
    table_->appendSortedGroups(*target.table_, key, isHead, engine_.sortBytes(), folder);
}

GroupKey DataBase::keyAssignedFrom(std::string_view fieldName, char type, int width, bool descending) const {
    if (!table_) throw TableError("Attempt to sort an invalid database.");
    // Only C and D keys of width 1 or more can be built.
    if ((type != 'C' && type != 'D') || width < 1) throw TableError(std::string(fieldName) + ": no key of that kind.");
    // The field descriptor is copied into the key maker, so the maker reads each record at a fixed
    // offset without going back through this DataBase.
    const DbfField source = table_->field(fieldIndex(fieldName));
    const auto keyWidth = static_cast<std::size_t>(width);
    auto make = [source, type, keyWidth](const std::uint8_t* record, std::uint8_t* key) {
        const std::string_view contents(reinterpret_cast<const char*>(record + source.start()),
                                        static_cast<std::size_t>(source.width));
        // A field of the key's own type gives the key its bytes as they are
        // stored (no text in between, as the sort makes many keys), but a
        // D field that holds an MM/DD/YY date.
        if (type == source.type && !(type == 'D' && isSeparatedDate(contents)))
            storeLeftAligned(key, keyWidth, contents);
        else
            storeLeftAligned(key, keyWidth, assignedText(type, source.type, contents));
    };
    // The key is keyWidth bytes, filled by make from each record, with descending passed on
    // unchanged.
    return {keyWidth, make, descending};
}

void DataBase::insertBlankRecord() { handle().insertBlank(1); }

void DataBase::insertBlankRecords(long count) {
    // A count of zero or less adds nothing.
    if (count > 0) handle().insertBlank(count);
}

void DataBase::removeRecord() {
    DbfTable& t = handle();
    // At end of table there is no current record to remove.
    if (t.eof()) throw TableError(fileName_ + ": there is no record to remove at the end of the table.");
    t.removeCurrent();
}

bool DataBase::locate(std::string_view fieldName, std::string_view text, bool ignoreCase) {
    DataField searched = field(fieldName);
    DbfTable& t = handle();
    // The scan starts at the current record, compares its text stripped at both ends, and leaves
    // the table on the first match or at end of table.
    for (; !t.eof(); t.skip(1)) {
        const std::string value = searched.getText(3);
        if (ignoreCase ? equalIgnoringCase(value, text) : value == text) return false;
    }
    return true;
}

// The field records the current generation, so it stops working after the next open, create or
// close.
DataField DataBase::field(std::string_view name) { return DataField(this, fieldIndex(name), generation_); }

MemoField DataBase::memoField(std::string_view name) { return MemoField(field(name)); }

int DataBase::fieldCount() const { return handle().fieldCount(); }

FieldDefinition DataBase::fieldDefinition(int index) const {
    const DbfTable& t = handle();
    // The index counts from 0, but the message counts from 1.
    if (index < 0 || index >= t.fieldCount())
        throw TableError(fileName_ + ": there is no field number " + std::to_string(index + 1) + ".");
    const DbfField& f = t.field(index);
    return {f.name, f.type, f.width, f.decimals};
}

// Each of these passes straight to the open table; when none is open, handle() throws a
// TableError.
void DataBase::goTop() { handle().goTop(); }
void DataBase::skip(long n) { handle().skip(n); }
void DataBase::go(long recordNumber) { handle().go(recordNumber); }
void DataBase::skipTo(const RecordTest& test) { handle().skipTo(test); }
bool DataBase::eof() const { return handle().eof(); }
long DataBase::recNo() const { return handle().recNo(); }
long DataBase::recCount() const { return handle().recCount(); }
std::uint8_t* DataBase::recordBuffer() { return handle().buffer(); }
const std::uint8_t* DataBase::recordBuffer() const { return handle().buffer(); }
std::size_t DataBase::recordWidth() const { return handle().recordWidth(); }
void DataBase::markChanged() { handle().markChanged(); }
void DataBase::blank() { handle().blank(); }
void DataBase::deleteRecord() { handle().deleteRecord(); }
void DataBase::recall() { handle().recall(); }
bool DataBase::isDeleted() const { return handle().isDeleted(); }
void DataBase::appendBlank() { handle().appendBlank(); }
void DataBase::pack() { handle().pack(); }
void DataBase::empty() { handle().empty(); }
void DataBase::truncate(long count) { handle().truncate(count); }
long DataBase::recordsBeyondCount() const { return handle().recordsBeyondCount(); }
// The number of attempts comes from the engine.
LockResult DataBase::lock() { return handle().lock(engine_.lockAttempts()); }
void DataBase::flushToDisk() { handle().flushToDisk(); }
bool DataBase::isReadOnly() const { return handle().isReadOnly(); }

DbfTable& DataBase::handle() const {
    requireOpen();
    return *table_;
}

void DataBase::requireOpen() const {
    if (!table_) throw TableError("Attempt to access invalid database.");
}

// --- DataField ------------------------------------------------------------------

DbfTable& DataField::handle() const {
    // Three ways to become stale: a field with no DataBase, a DataBase that has no table open, or
    // a table opened or closed since the field was made.
    if (!table_ || !table_->table_ || table_->generation_ != generation_)
        throw TableError("Attempt to access invalid database.");
    return *table_->table_;
}

DataField::Place DataField::place() const {
    DbfTable& t = handle();
    const DbfField& f = t.field(index_);
    // The address is recomputed on each call from the table's current buffer, so a field always
    // refers to whichever record is current.
    return {t, f, t.buffer() + f.start(), static_cast<std::size_t>(f.width)};
}

std::string_view DataField::Place::contents() const {
    return {reinterpret_cast<const char*>(bytes), width};
}

std::string DataField::getText(int stripMode) const {
    const Place p = place();
    return textOf(p.field.type, p.contents(), stripMode);
}

void DataField::setText(const char* text) {
    if (!text) throw TableError("Tried to assign a NULL pointer to DataField");
    setText(std::string_view(text));
}

void DataField::setText(std::string_view text) {
    // A D field takes MM/DD/YY or MM-DD-YY and stores it as CCYYMMDD; any other text, CCYYMMDD
    // included, is stored as given.
    if (type() == 'D' && isSeparatedDate(text))
        store(storedDate(text), false);
    else
        store(text, false);
}

void DataField::store(std::string_view text, bool rightAligned) {
    const Place p = place();
    // The record is marked changed before any byte is written.
    p.table.markChanged();
    if (rightAligned) {
        const std::size_t n = std::min(text.size(), p.width);
        // Right alignment puts blanks before the text: "42" in width 5 becomes "   42". Only
        // storeNumber asks for it, and it has already refused any text wider than the field.
        if (n < p.width) std::memset(p.bytes, ' ', p.width);
        std::memcpy(p.bytes + p.width - n, text.data(), n);
    } else {
        storeLeftAligned(p.bytes, p.width, text);
    }
}

void DataField::storeNumber(std::string_view text) {
    const Place p = place();
    if (text.size() > p.width)
        throw TableError(p.field.name + ": the value " + std::string(text) + " does not fit the field's width of " +
                         std::to_string(p.width) + ".");
    store(text, true);
}

long DataField::getInteger() const {
    const Place p = place();
    // An L field reads as 1 or 0; every other type is parsed from its bytes.
    if (p.field.type == 'L') return isTrue(p.bytes[0]) ? 1 : 0;
    // Read as a decimal whole number: blanks, a sign, digits up to the
    // first other character.
    const std::string_view text = p.contents();
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    long value = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        const int digit = text[i] - '0';
        // A value that would pass LONG_MAX stops there and saturates to LONG_MAX, or to LONG_MIN
        // when negative. "  -12x" gives -12, and a blank field gives 0.
        if (value > (LONG_MAX - digit) / 10) return negative ? LONG_MIN : LONG_MAX;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

bool DataField::getLogical() const { return isTrue(place().bytes[0]); }

void DataField::setInteger(long value) {
    if (type() == 'L') {
        // An L field stores Y for any nonzero value and N for zero.
        store(value != 0 ? "Y" : "N", false);
        return;
    }
    // 24 characters hold the sign and the digits of any 64-bit long.
    char text[24];
    storeNumber({text, std::to_chars(text, text + sizeof text, value).ptr});
}

double DataField::getReal() const {
    const Place p = place();
    if (p.field.type == 'L') return static_cast<double>(getInteger());
    // Blanks go at both ends, and a leading '+' goes too because from_chars does not accept one;
    // text that cannot be parsed leaves the value at 0.
    std::string_view text = stripped(p.contents(), 3);
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

void DataField::setReal(double value) {
    const Place p = place();
    if (p.field.type == 'L') {
        store(value != 0 ? "Y" : "N", false);
        return;
    }
    // Room for the longest fixed form, so the conversion cannot fail: a
    // sign, the 309 digits of the largest double, the point and the 255
    // decimals that a descriptor of another writer may give.
    char text[1 + 309 + 1 + 255];
    // Fixed form with the field's decimals: 3.14159 with 2 decimals becomes "3.14", stored as "
    // 3.14" in a width-6 field.
    storeNumber({text, std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, p.field.decimals).ptr});
}

void DataField::assignFrom(const DataField& other) {
    switch (type()) {
    case 'C':
    case 'D':
        // A C or D target takes its text through assignedText, which keeps a D to D copy in its
        // stored CCYYMMDD form.
        store(assignedText(type(), other.type(), other.place().contents()), false);
        break;
    case 'L':
        // Only the source's first byte counts, so a C field holding "Yes" gives Y.
        setText(isTrue(other.raw()[0]) ? "Y" : "N");
        break;
    case 'N':
        // An N target gets the source's whole-number part: 12.75 is read as 12 and stored as "12".
        setInteger(other.getInteger());
        break;
    default:
        break;   // other kinds are not copied
    }
}

// Each accessor re-checks that the field is valid and throws TableError once it is stale.
char DataField::type() const { return place().field.type; }
int DataField::width() const { return place().field.width; }
int DataField::decimals() const { return place().field.decimals; }
std::string DataField::name() const { return place().field.name; }
const std::uint8_t* DataField::raw() const { return place().bytes; }

// The byte offset of this field within a raw record buffer.
std::size_t DataField::recordOffset() const { return place().field.start(); }

// --- MemoField ------------------------------------------------------------------

void MemoField::assign(const char* text) {
    // A null pointer is refused with a message of its own, before the general refusal.
    if (!text) throw TableError("Tried to assign a NULL pointer to MemoField");
    // None of the program's tables has a memo field; memo files are read by
    // nobody here, so writing one is refused rather than half done.
    throw TableError(field_.name() + ": memo fields cannot be written.");
}
