#include "maintenance/diskfilelist.h"

#include <algorithm>
#include <cstdio>

#include "catalog/catalog.h"
#include "catalog/configuration.h"
#include "catalog/controltables.h"
#include "wnbbase/asciitext.h"
#include "wnbbase/cp437.h"
#include "wnbbase/dospath.h"
#include "wnbbase/filefinder.h"
#include "wnbbase/tableguard.h"

namespace {

// The key of a file name as an entry's DOSNAME is compared with it: a name
// without a dot ends with one, and letters are folded.
std::string nameKey(std::string_view fileName) {
    std::string key = upperCaseAscii(fileName);
    if (key.find('.') == std::string::npos) key += '.';
    return key;
}

// HH:MM of a time.
std::string timeOfDay(const DateTime& stamp) { return formatTime(stamp).substr(0, 5); }

bool isDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A D field's stored CCYYMMDD; all 0 when it holds no date.
Date storedDate(const DataField& field) {
    std::string_view stored(reinterpret_cast<const char*>(field.raw()), static_cast<std::size_t>(field.width()));
    if (stored.size() < 8 || !isDigits(stored.substr(0, 8))) return {};
    auto number = [&](std::size_t at, std::size_t length) { return std::stoi(std::string(stored.substr(at, length))); };
    return {number(6, 2), number(4, 2), number(0, 4)};
}

}  // namespace

long long sizeInKilobytes(std::uint64_t bytes) { return static_cast<long long>((bytes + 1023) / 1024); }

std::string listingDate(const DiskFile& file, char fieldType) {
    if (fieldType != 'D' || file.date.year == 0) return file.dateText;
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d", file.date.year % 10000, file.date.month % 100,
                  file.date.day % 100);
    return text;
}

DiskFileList::DiskFileList(const Catalog& catalog, const Configuration& configuration) {
    if (configuration.isServer() && catalog.isCdRom()) {
        std::string indexTable = indexTableFor(catalog, configuration.serverPath());
        if (!indexTable.empty()) {
            const std::string& path = catalog.directoryPath();
            std::size_t firstBackslash = path.find('\\');
            readIndexTable(indexTable, firstBackslash == std::string::npos ? "" : path.substr(firstBackslash));
            return;
        }
    }
    readFolder(catalog.directoryPath());
}

DiskFileList::DiskFileList(const std::string& folder) { readFolder(folder); }

namespace {

// The hash of a key (see nameKey): of a file name's key when the name is
// a file's, of the text as a key when it is an entry's name, without
// making either key.
std::size_t keyHash(std::string_view text, bool fileName) {
    FoldedHash hash;
    hash.add(text);
    if (fileName && text.find('.') == std::string_view::npos) hash.add('.');
    return hash.value();
}

std::uint64_t slotFor(std::size_t hash, std::size_t file) {
    return (static_cast<std::uint64_t>(hash) & ~std::uint64_t{0xFFFFFFFF}) | (file + 1);
}

// How many files ahead a bulk linking fetches a slot.
constexpr std::size_t fetchAhead = 8;

std::uint32_t fileOf(std::uint64_t slot) { return static_cast<std::uint32_t>(slot & 0xFFFFFFFF) - 1; }

// Whether the file name's key (see nameKey) is the given key, letters
// folded, without making the name's key.
bool hasKey(std::string_view name, std::string_view key) {
    const bool dotAdded = key.size() == name.size() + 1;
    if (!dotAdded && key.size() != name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (upperAscii(name[i]) != upperAscii(key[i])) return false;
    // A key ends with the dot added to a name without one, or holds the
    // name's own.
    const bool nameHasDot = name.find('.') != std::string_view::npos;
    return dotAdded ? key.back() == '.' && !nameHasDot : nameHasDot;
}

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

void DiskFileList::append(DiskFile file) {
    Stored stored{file.name, file.size, 0, static_cast<std::uint32_t>(given_.size())};
    given_.push_back(std::move(file));
    insert(std::move(stored));
}

void DiskFileList::insert(Stored file) {
    const auto index = static_cast<std::uint32_t>(files_.size());
    files_.push_back(std::move(file));
    sameName_.push_back(none);
    removed_.push_back(false);
    ++remaining_;
    if (2 * (keys_ + 1) > slots_.size()) growSlots(keys_ + 1);
    link(index, keyHash(files_[index].name, true));
}

// Gives the file its key's slot, or puts it at the end of its key's chain.
void DiskFileList::link(std::uint32_t index, std::size_t hash) {
    const std::string key = nameKey(files_[index].name);
    std::uint64_t& slot = slots_[slotOf(key, hash)];
    if (slot == 0) {
        ++keys_;
        slot = slotFor(hash, index);
        return;
    }
    // A key whose files were all removed takes the new one as its first.
    std::uint32_t last = fileOf(slot);
    if (removed_[last]) {
        slot = slotFor(hash, index);
        return;
    }
    while (sameName_[last] != none) last = sameName_[last];
    sameName_[last] = index;
}

bool DiskFileList::find(std::string_view name) {
    current_ = findFile(name);
    // Only a name beyond ASCII has another spelling; the exact bytes win.
    if (current_ == none && !fromIndex() && !isAscii(name)) current_ = findFile(cp437TextToUtf8(name));
    if (current_ == none) return false;
    currentFile_ = fileAt(current_);
    return true;
}

DiskFile DiskFileList::fileAt(std::size_t index) const {
    const Stored& file = files_[index];
    if (file.given != none) return given_[file.given];
    const DateTime stamp = localDateTime(static_cast<time_t>(file.lastWrite));
    return {file.name, file.size, timeOfDay(stamp), formatDate(stamp.date), stamp.date};
}

std::uint32_t DiskFileList::findFile(std::string_view key) {
    if (slots_.empty()) return none;
    const std::size_t at = slotOf(key, keyHash(key, false));
    const std::uint64_t slot = slots_[at];
    if (slot == 0 || removed_[fileOf(slot)]) return none;
    currentSlot_ = at;
    return fileOf(slot);
}

void DiskFileList::removeCurrent() {
    removed_[current_] = true;
    --remaining_;
    if (const std::uint32_t next = sameName_[current_]; next != none) {
        std::uint64_t& slot = slots_[currentSlot_];
        slot = (slot & ~std::uint64_t{0xFFFFFFFF}) | (next + 1);
    }
    current_ = none;
}

std::size_t DiskFileList::nextRemaining(std::size_t at) const {
    while (at < files_.size() && removed_[at]) ++at;
    return at;
}

// The slot that holds the key, or the free slot where it belongs.
std::size_t DiskFileList::slotOf(std::string_view key, std::size_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    const std::uint64_t tag = static_cast<std::uint64_t>(hash) >> 32;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const std::uint64_t slot = slots_[i];
        if (slot == 0 || ((slot >> 32) == tag && hasKey(files_[fileOf(slot)].name, key))) return i;
    }
}

// Room for at least this many keys, at most half of the slots taken. Each
// key's slot leads to the file it led to before.
void DiskFileList::growSlots(std::size_t keys) {
    std::size_t size = std::max<std::size_t>(16, slots_.size());
    while (size < 2 * keys) size *= 2;
    if (size == slots_.size()) return;
    std::vector<std::uint64_t> taken;
    taken.reserve(keys_);
    for (std::uint64_t slot : slots_)
        if (slot != 0) taken.push_back(slot);
    slots_.assign(size, 0);
    for (std::uint64_t slot : taken) {
        const std::string key = nameKey(files_[fileOf(slot)].name);
        const std::size_t at = slotOf(key, keyHash(key, false));
        slots_[at] = slot;
        if (fileOf(slot) == current_) currentSlot_ = at;
    }
}

// The first record of CTL\_MDC.DBF whose drive letter and disk number are
// the directory's names the disc; its NDXFILE is a file in DISKINFO\.
std::string DiskFileList::indexTableFor(const Catalog& catalog, const std::string& serverPath) {
    DataBase discs(serverPath + std::string(DiscCatalog::fileName));
    OpenTable open(discs);
    std::string indexFile;
    for (; !discs.eof(); discs.skip(1)) {
        if (static_cast<char>(discs.field(DiscCatalog::driveLetter.name).raw()[0]) != catalog.driveLetter()) continue;
        if (discs.field(DiscCatalog::discNumber.name).getInteger() != catalog.diskNumber()) continue;
        indexFile = discs.field(DiscCatalog::indexTable.name).getText(3);
        requirePlainFileName(indexFile);
        // The table layer would end the name at the blank and read another
        // disc's index, and the check would drop entries for files that
        // are there.
        if (indexFile.find(' ') != std::string::npos)
            throw MessageError("Index table name \"" + indexFile + "\" holds a blank.");
        break;
    }
    open.close();
    return indexFile.empty() ? "" : serverPath + std::string(DiscIndex::folder) + indexFile;
}

// Only the first run of records for the folder is read: an index keeps the
// records of one folder together.
void DiskFileList::readIndexTable(const std::string& tableName, const std::string& key) {
    indexTable_ = tableName;
    DataBase index(tableName);
    OpenTable open(index);
    bool found = !index.locate(DiscIndex::path.name, key, true);
    for (; found && !index.eof(); index.skip(1)) {
        std::string path = index.field(DiscIndex::path.name).getText(3);
        if (path.size() != key.size() || upperCaseAscii(path) != upperCaseAscii(key)) break;
        DiskFile file;
        file.name = index.field(DiscIndex::fileName.name).getText(3);
        file.size = static_cast<std::uint64_t>(std::max(index.field(DiscIndex::size.name).getInteger(), 0L));
        DataField date = index.field(DiscIndex::date.name);
        file.dateText = date.getText(3);
        if (date.type() == 'D') file.date = storedDate(date);
        append(std::move(file));
    }
    open.close();
}

void DiskFileList::readFolder(const std::string& directoryPath) {
    FileFinder finder;
    bool done = finder.findFirst(directoryPath + "*.*");
    files_.reserve(finder.count());
    for (; !done; done = finder.findNext()) files_.push_back({finder.name(), finder.size(), finder.lastWrite()});
    readError_ = finder.searchError();
    const std::size_t count = files_.size();
    sameName_.assign(count, none);
    removed_.assign(count, false);
    remaining_ = count;
    // The keys' slots lie all over the table: each is fetched while the
    // files a few places before it are linked.
    std::vector<std::size_t> hashes(count);
    for (std::size_t i = 0; i < count; ++i) hashes[i] = keyHash(files_[i].name, true);
    growSlots(count);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = 0; i < count; ++i) {
        if (i + fetchAhead < count) __builtin_prefetch(&slots_[hashes[i + fetchAhead] & mask]);
        link(static_cast<std::uint32_t>(i), hashes[i]);
    }
}
