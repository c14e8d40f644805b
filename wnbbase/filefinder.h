// Directory search: the files of one folder that match a DOS wildcard
// pattern, one after the other, with their size and last-write time.
#pragma once

#include <time.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "wnbbase/datetime.h"
#include "wnbbase/dospath.h"
#include "wnbbase/prefixsort.h"

// DOS wildcard matching, ignoring ASCII case: '*' stands for any run of
// characters, '?' for exactly one; "*.*" matches every name, and a pattern
// "NAME.*" also matches "NAME" (a name without an extension).
bool matchesDosPattern(std::string_view pattern, std::string_view name);

// One folder search. Found are regular files (also through a link), the
// read-only ones included; hidden files (names starting with '.'),
// folders, devices, pipes and sockets are not, nor names that cannot be
// used as one DOS path component (holding '\\' or ':'). The entries come in
// byte order of their names, whatever order the folder keeps them in.
class FileFinder {
public:
    FileFinder() = default;
    FileFinder(const FileFinder&) = delete;
    FileFinder& operator=(const FileFinder&) = delete;

    // Starts a new search with a folder and a pattern in DOS form
    // ("C:\TEMP\*.*", "DIRFILES\1\*.DBF"), closing any earlier one. Returns
    // true when nothing was found or the folder could not be read, false
    // when an entry was found.
    bool findFirst(std::string_view specification);
    // Returns true when no further entry was found, false when one was.
    bool findNext();

    // The last findFirst or findNext found an entry.
    bool valid() const { return valid_; }
    // How many entries the search found in all.
    std::size_t count() const { return entries_.size(); }

    // The found entry; each raises ScanError when there is none.
    std::string name() const;
    std::uint64_t size() const;
    Date date() const;          // last-write date, local time
    DateTime time() const;      // last-write date and time, local time
    time_t lastWrite() const;   // last-write time as the system keeps it

    // The last findFirst could not read its folder (missing, not a folder,
    // no permission, drive not mapped), as opposed to a folder without
    // matching files; searchError() is the error number then, else 0.
    bool searchFailed() const { return searchError_ != 0; }
    int searchError() const { return searchError_; }

private:
    struct Entry {
        std::uint32_t name;   // its index among the folder's names
        std::uint64_t size;
        time_t lastWrite;
    };
    const std::string& nameOf(const Entry& entry) const { return (*names_)[entry.name].name; }

    // The folder is read in one pass when the search starts, so the search
    // holds no descriptor between calls; closing it drops the entries.
    void closeSearch();
    int readFolder(const std::string& folder, std::string_view pattern);
    void sortByName();
    bool step();
    const Entry& found(const char* failureText) const;

    FolderNames names_;            // the folder's names, as the search read them
    std::vector<Entry> entries_;   // in the order the folder gave them
    std::vector<PrefixKey> order_;   // the entries' indexes, in name order
    std::size_t next_ = 0;   // into order_
    bool valid_ = false;
    int searchError_ = 0;
};

// Removes every file of the folder that matches the pattern (a '\' is
// put after a folder that lacks one); files that cannot be removed, such as
// read-only ones, stay without a word.
void deleteMatchingFiles(std::string_view folder, std::string_view pattern);
