// What a directory really holds: the files of its folder, or for a CD-ROM
// directory of a multi-disk server the files that the disc's index table
// lists, in the order the folder search or the index delivered them.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "wnbbase/datetime.h"

class Catalog;
class Configuration;

struct DiskFile {
    std::string name;
    std::uint64_t size = 0;   // bytes
    std::string time;         // HH:MM of the last write; empty from an index
    std::string dateText;     // MM/DD/YY, as compared with the listing
    Date date;                // with its century; all 0 when not known
};

// The size in kilobytes as a listing shows it: ceil(bytes / 1024).
long long sizeInKilobytes(std::uint64_t bytes);

// The text a listing's DATE field takes for a file: CCYYMMDD when the full
// date is known, so that the century is the file's own, else the date text.
std::string listingDate(const DiskFile& file);

// ASCII letters in upper case; every other byte as it is.


class DiskFileList {
public:
    using Files = std::list<DiskFile>;

    // An empty list; files are added with append.
    DiskFileList() = default;
    // The list of the catalog's selected directory: from the disc's index
    // table when the server flag is on, the disk is a CD-ROM and the
    // multi-disk catalog names the disc, else from the folder. Table
    // failures of the index pass on.
    DiskFileList(const Catalog& catalog, const Configuration& configuration);
    DiskFileList(const DiskFileList&) = delete;
    DiskFileList& operator=(const DiskFileList&) = delete;

    void append(DiskFile file);

    // Makes the first file in list order whose name (with a dot appended
    // when it has none) equals the given name ignoring ASCII case current;
    // false when there is none. Constant time, whatever the list's length.
    bool find(std::string_view name);
    // The file found last; only valid after find returned true.
    const DiskFile& current() const { return *current_; }
    // Removes the current file, so that it can satisfy no further entry.
    void removeCurrent();

    // The remaining files in list order.
    Files::const_iterator begin() const { return files_.begin(); }
    Files::const_iterator end() const { return files_.end(); }
    bool empty() const { return files_.empty(); }

    // The folder could not be read (missing, not mounted, drive not mapped,
    // no permission), as opposed to an empty folder; readError() is the
    // error number then.
    bool unreadable() const { return readError_ != 0; }
    int readError() const { return readError_; }
    // The list came from a disc's index table.
    bool fromIndex() const { return fromIndex_; }

private:
    // The index table (under the server path) that the multi-disk catalog
    // names for the directory's drive and disk; empty when none does.
    static std::string indexTableFor(const Catalog& catalog, const std::string& serverPath);
    void readIndexTable(const std::string& tableName, const std::string& key);
    void readFolder(const std::string& directoryPath);

    Files files_;
    // Folded name -> its files in list order.
    std::unordered_map<std::string, std::vector<Files::iterator>> byName_;
    Files::iterator current_ = files_.end();
    int readError_ = 0;
    bool fromIndex_ = false;
};
