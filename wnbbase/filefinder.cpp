#include "wnbbase/filefinder.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>

#include "wnbbase/asciitext.h"
#include "wnbbase/dospath.h"
#include "wnbbase/errors.h"
#include "wnbbase/fileops.h"
#include "wnbbase/systemcalls.h"

namespace {

// '*' and '?' over the whole name; a mismatch after a '*' lets that '*'
// take one more character.
bool wildcardMatch(std::string_view pattern, std::string_view name) {
    std::size_t p = 0, n = 0;
    std::size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || lowerAscii(pattern[p]) == lowerAscii(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

bool isHidden(std::string_view name) { return !name.empty() && name.front() == '.'; }


// How many entries ahead a search in name order fetches an entry.
constexpr std::size_t fetchAhead = 8;

bool matchesEverything(std::string_view pattern) { return pattern == "*" || pattern == "*.*"; }

// Entries that cannot be files are passed over without a stat.
bool mayBeFile(unsigned char type) { return type == DT_REG || type == DT_LNK || type == DT_UNKNOWN; }

}  // namespace

bool matchesDosPattern(std::string_view pattern, std::string_view name) {
    if (wildcardMatch(pattern, name)) return true;
    return pattern.size() >= 2 && pattern.ends_with(".*") && name.find('.') == std::string_view::npos &&
           wildcardMatch(pattern.substr(0, pattern.size() - 2), name);
}

bool FileFinder::findFirst(std::string_view specification) {
    closeSearch();
    if (specification.find('\0') != std::string_view::npos) {
        searchError_ = EINVAL;
        return true;
    }
    DosPathParts parts = splitDosPath(specification);
    searchError_ = readFolder(parts.folder.empty() ? "." : hostPath(parts.folder), parts.name);
    if (searchError_ != 0) entries_.clear();
    sortByName();
    return step();
}

// The entries stay where they are; the search steps through them in name
// order (a name is padded with zero bytes, which no name holds).
void FileFinder::sortByName() {
    order_.resize(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i)
        order_[i] = {leadingBytes(nameOf(entries_[i])), static_cast<std::uint32_t>(i)};
    radixSortByPrefix(order_);
    sortRunsOfEqualPrefix(order_, [this](const PrefixKey& a, const PrefixKey& b) {
        return nameOf(entries_[a.index]) < nameOf(entries_[b.index]);
    });
}

bool FileFinder::findNext() { return step(); }

void FileFinder::closeSearch() {
    entries_.clear();
    order_.clear();
    names_.reset();
    next_ = 0;
    valid_ = false;
    searchError_ = 0;
}

// One reading of the folder; one stat for each name that matches.
int FileFinder::readFolder(const std::string& folder, std::string_view pattern) {
    Descriptor fd;
    if (int err = sys::open(folder, O_RDONLY | O_DIRECTORY, fd)) return err;
    // A listing cut short would pass files over as missing.
    if (int err = readFolderEntries(fd.get(), folder, names_)) return err;
    const bool everything = matchesEverything(pattern);
    if (everything) entries_.reserve(names_->size());
    for (std::uint32_t index = 0; index < names_->size(); ++index) {
        const FolderEntry& entry = (*names_)[index];
        const std::string& name = entry.name;
        if (isHidden(name) || !isPlainFileName(name) || !mayBeFile(entry.type) ||
            (!everything && !matchesDosPattern(pattern, name)))
            continue;
        struct stat st;
        // A file removed since the reading, or a dangling link, is not
        // there. Any other failure (a folder that can be listed but not
        // entered) leaves the file's size and date unknown: the folder
        // cannot be read.
        if (int err = sys::fstatat(fd.get(), name, st)) {
            if (err == ENOENT) continue;
            return err;
        }
        if (!S_ISREG(st.st_mode)) continue;
        entries_.push_back({index, static_cast<std::uint64_t>(st.st_size), st.st_mtim.tv_sec});
    }
    return 0;
}

bool FileFinder::step() {
    valid_ = next_ < order_.size();
    if (valid_) ++next_;
    // In name order the entries and their names lie all over: the entry a
    // few steps on is fetched meanwhile, and the name of the one half as
    // far, whose entry came some steps ago.
    if (next_ + fetchAhead < order_.size()) __builtin_prefetch(&entries_[order_[next_ + fetchAhead].index]);
    if (next_ + fetchAhead / 2 < order_.size())
        __builtin_prefetch(&(*names_)[entries_[order_[next_ + fetchAhead / 2].index].name]);
    return !valid_;
}

const FileFinder::Entry& FileFinder::found(const char* failureText) const {
    if (!valid_) throw ScanError(failureText);
    return entries_[order_[next_ - 1].index];
}

std::string FileFinder::name() const { return nameOf(found("Attempt to read name from invalid file buffer.")); }

std::uint64_t FileFinder::size() const { return found("Attempt to read size from invalid file buffer.").size; }

Date FileFinder::date() const { return localDate(found("Attempt to read date from invalid file buffer.").lastWrite); }

DateTime FileFinder::time() const { return localDateTime(lastWrite()); }

time_t FileFinder::lastWrite() const { return found("Attempt to read time from invalid file buffer.").lastWrite; }

void deleteMatchingFiles(std::string_view folder, std::string_view pattern) {
    std::string base(folder);
    if (!base.empty() && base.back() != '\\' && base.back() != '/') base += '\\';
    FileFinder finder;
    for (bool done = finder.findFirst(base + std::string(pattern)); !done; done = finder.findNext())
        removeFile(base + finder.name());
}
