// What a directory really holds: the files of its folder, or for a CD-ROM
// directory of a multi-disk server the files that the disc's index table
// lists, in the order the folder search or the index delivered them.
#pragma once

#include <cstdint>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "wnbbase/datetime.h"

class Catalog;
class Configuration;

struct DiskFile {
    std::string name;         // as the folder or the index gives it
    std::uint64_t size = 0;   // bytes
    std::string time;         // HH:MM of the last write; empty from an index
    std::string dateText;     // MM/DD/YY, as compared with the listing
    Date date;                // with its century; all 0 when not known
};

// The size in kilobytes as a listing shows it: ceil(bytes / 1024).
long long sizeInKilobytes(std::uint64_t bytes);

// The text a listing's DATE field of the given type takes for a file: for a
// D field CCYYMMDD when the full date is known, so that the century is the
// file's own; else (a C field too) the date text MM/DD/YY.
std::string listingDate(const DiskFile& file, char fieldType = 'D');

class DiskFileList {
public:
    class const_iterator;

    // An empty list; files are added with append.
    DiskFileList() = default;
    // The list of the catalog's selected directory: from the disc's index
    // table when the server flag is on, the disk is a CD-ROM and the
    // multi-disk catalog names the disc, else from the folder. Table
    // failures of the index pass on.
    DiskFileList(const Catalog& catalog, const Configuration& configuration);
    // The files of a folder (a DOS-style path ending with '\').
    explicit DiskFileList(const std::string& folder);
    DiskFileList(const DiskFileList&) = delete;
    DiskFileList& operator=(const DiskFileList&) = delete;
    DiskFileList(DiskFileList&&) = default;

    void append(DiskFile file);

    // Makes the first file in list order whose name (with a dot appended
    // when it has none) equals the given name ignoring ASCII case current;
    // false when there is none. A name from a table (code page 437) also
    // matches the UTF-8 spelling of its characters, as a Linux disk holds
    // it, when no file has its very bytes. Constant time, whatever the
    // list's length.
    bool find(std::string_view name);
    // The file found last; only valid after find returned true.
    const DiskFile& current() const { return currentFile_; }
    // Removes the current file, so that it can satisfy no further entry.
    void removeCurrent();

    // The remaining files in list order.
    const_iterator begin() const;
    const_iterator end() const;
    bool empty() const { return remaining_ == 0; }

    // The folder could not be read (missing, not mounted, drive not mapped,
    // no permission), as opposed to an empty folder; readError() is the
    // error number then.
    bool unreadable() const { return readError_ != 0; }
    int readError() const { return readError_; }
    // The list came from a disc's index table, and which one; its names
    // are then already in the tables' code page.
    bool fromIndex() const { return !indexTable_.empty(); }
    const std::string& indexTable() const { return indexTable_; }

private:
    // The index table (under the server path) that the multi-disk catalog
    // names for the directory's drive and disk; empty when none does.
    static std::string indexTableFor(const Catalog& catalog, const std::string& serverPath);
    void readIndexTable(const std::string& tableName, const std::string& key);
    void readFolder(const std::string& directoryPath);
    // The first file from `at` on that is not removed; files_.size() when
    // there is none.
    std::size_t nextRemaining(std::size_t at) const;

    static constexpr std::uint32_t none = static_cast<std::uint32_t>(-1);

    // The names are found through open addressing: a look-up reads one
    // slot, whose tag mostly tells a missing name at once, and then the
    // file it leads to, which it needs in any case; so the many look-ups of
    // a big folder's check touch little memory. A slot holds the high half
    // of the name key's hash as its tag and 1 + the index of a file in its
    // low half; 0 when free. The file is the first one of that key that is
    // not removed, the others following along sameName_ in list order; when
    // all of them are removed, the one removed last, which keeps the key's
    // place. Only the first one of a key is ever removed (find makes it
    // current), so the remaining ones are always the end of that chain.
    std::size_t slotOf(std::string_view key, std::size_t hash) const;
    void growSlots(std::size_t keys);
    // The first remaining file of the key, its slot made currentSlot_;
    // none when there is none.
    std::uint32_t findFile(std::string_view key);

    // A file as the list keeps it. A folder's file has its last-write
    // stamp, from which its date and time are worked out only when it is
    // looked at: most of a big folder's files are only ever looked up by
    // name. A file appended as a DiskFile (an index's) is kept as given.
    struct Stored {
        std::string name;
        std::uint64_t size = 0;
        std::int64_t lastWrite = 0;
        std::uint32_t given = none;   // its index into given_, or none
    };
    void insert(Stored file);
    void link(std::uint32_t index, std::size_t hash);
    DiskFile fileAt(std::size_t index) const;

    // Every file appended, in list order; removed ones stay, marked, so
    // that removing one touches no other and a copy is a plain copy.
    std::vector<Stored> files_;
    std::vector<DiskFile> given_;           // the files appended as given
    std::vector<std::uint32_t> sameName_;   // per file: the next file of its key, or none
    std::vector<bool> removed_;             // per file
    std::size_t remaining_ = 0;
    std::size_t keys_ = 0;                  // slots taken
    std::vector<std::uint64_t> slots_;      // a power of two, at most half taken
    std::uint32_t current_ = none;          // the file found last
    std::size_t currentSlot_ = 0;           // its slot
    DiskFile currentFile_;                  // and the file itself
    int readError_ = 0;
    std::string indexTable_;
};

// Walks the files that are not removed, in list order; each is made as it
// is looked at, so it comes as a value.
class DiskFileList::const_iterator {
public:
    using iterator_category = std::input_iterator_tag;
    using iterator_concept = std::forward_iterator_tag;
    using value_type = DiskFile;
    using difference_type = std::ptrdiff_t;
    using reference = DiskFile;

    // What -> reaches through: the file, kept while the expression lasts.
    struct Arrow {
        DiskFile file;
        const DiskFile* operator->() const { return &file; }
    };

    const_iterator() = default;
    reference operator*() const { return list_->fileAt(at_); }
    Arrow operator->() const { return {list_->fileAt(at_)}; }
    const_iterator& operator++() {
        at_ = list_->nextRemaining(at_ + 1);
        return *this;
    }
    const_iterator operator++(int) {
        const_iterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const const_iterator& other) const { return at_ == other.at_; }

private:
    friend class DiskFileList;
    const_iterator(const DiskFileList* list, std::size_t at) : list_(list), at_(at) {}
    const DiskFileList* list_ = nullptr;
    std::size_t at_ = 0;
};

inline DiskFileList::const_iterator DiskFileList::begin() const { return {this, nextRemaining(0)}; }
inline DiskFileList::const_iterator DiskFileList::end() const { return {this, files_.size()}; }
