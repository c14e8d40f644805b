#include "wnbbase/dospath.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "wnbbase/asciitext.h"
#include "wnbbase/errors.h"
#include "wnbbase/folderstamp.h"
#include "wnbbase/systemcalls.h"

namespace {

// The installation's entry for a drive letter, relative to it.
std::string driveEntry(char letter) {
    std::string entry = "dosdevices/";
    entry += lowerAscii(letter);
    entry += ':';
    return entry;
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool isNulDevice(std::string_view name) { return lowerCaseAscii(name) == "nul"; }

// The names of a folder: for each folded name the lowest name (byte order)
// that folds to it. A folder of many thousand files is looked up often, and
// mostly for names it does not hold in any case (the exact name was looked
// for first), so the names are found through open addressing: a look-up
// reads one slot, whose tag mostly tells a missing name at once, and at
// most the names it leads to. The slots are laid out at the first look-up:
// a folder search hands in every folder it reads, and most of them are
// never looked up in.
class FolderListing {
public:
    FolderListing(const ListingTime& time, FolderNames entries) : time_(time), entries_(std::move(entries)) {}

    const ListingTime& time() const { return time_; }

    // The lowest name that equals name ignoring ASCII case.
    std::optional<std::string> lowestMatch(std::string_view name) const {
        if (slots_.empty()) layOutSlots();
        const std::uint64_t slot = slots_[slotOf(name, foldedHash(name))];
        if (slot == 0) return std::nullopt;
        return nameAt(slot);
    }

private:
    void layOutSlots() const {
        std::size_t size = 16;
        while (size < 2 * entries_->size()) size *= 2;
        slots_.assign(size, 0);
        for (std::size_t i = 0; i < entries_->size(); ++i) {
            const std::string& name = (*entries_)[i].name;
            const std::uint64_t hash = foldedHash(name);
            std::uint64_t& slot = slots_[slotOf(name, hash)];
            if (slot == 0 || name < nameAt(slot)) slot = (hash & ~std::uint64_t{0xFFFFFFFF}) | (i + 1);
        }
    }

    // A slot holds the high half of the folded name's hash as its tag and
    // 1 + the index of the name among the entries in its low half; 0 when
    // free.
    const std::string& nameAt(std::uint64_t slot) const {
        return (*entries_)[static_cast<std::size_t>(slot & 0xFFFFFFFF) - 1].name;
    }

    // The slot of the name's folded form, or the free slot where it belongs.
    std::size_t slotOf(std::string_view name, std::uint64_t hash) const {
        const std::size_t mask = slots_.size() - 1;
        const std::uint64_t tag = hash >> 32;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const std::uint64_t slot = slots_[i];
            if (slot == 0 || ((slot >> 32) == tag && equalIgnoringCase(nameAt(slot), name))) return i;
        }
    }

    ListingTime time_;
    FolderNames entries_;
    mutable std::vector<std::uint64_t> slots_;   // a power of two, at most half taken; empty until looked up
};

// The names of folders already listed for case-blind look-ups, each used
// again only while it still holds. Folder searches hand in what they read.
class FolderNameCache {
public:
    // The names of the folder; null when it is no folder or cannot be read.
    const FolderListing* listing(const std::string& folder) {
        struct stat st;
        if (sys::stat(folder, st) != 0 || !S_ISDIR(st.st_mode)) {
            listings_.erase(folder);
            return nullptr;
        }
        return listing(folder, st);
    }

    // The same, given the folder's stat (a folder) taken just now.
    const FolderListing* listing(const std::string& folder, const struct stat& st) {
        auto cached = listings_.find(folder);
        if (cached != listings_.end() && cached->second.time().stillHolds(FolderStamp(st))) return &cached->second;
        Descriptor fd;
        FolderNames entries;
        if (sys::open(folder, O_RDONLY | O_DIRECTORY, fd) != 0 || readFolderEntries(fd.get(), folder, entries) != 0) {
            listings_.erase(folder);
            return nullptr;
        }
        return find(folder);
    }

    void remember(const std::string& folder, FolderListing listing) {
        if (listings_.size() >= maxFolders && !listings_.contains(folder)) listings_.clear();
        listings_.insert_or_assign(folder, std::move(listing));
    }

private:
    // Bounds the memory that listings of many big folders can take.
    static constexpr std::size_t maxFolders = 64;

    const FolderListing* find(const std::string& folder) const {
        auto found = listings_.find(folder);
        return found == listings_.end() ? nullptr : &found->second;
    }

    std::unordered_map<std::string, FolderListing> listings_;
};

FolderNameCache& folderNameCache() {
    static FolderNameCache cache;
    return cache;
}

// The cache's name of a folder, as paths are built here: no trailing '/'
// (but for the root), "." for the current folder.
std::string folderKey(std::string_view folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
    return folder.empty() ? "." : std::string(folder);
}

void appendComponent(std::string& path, std::string_view name) {
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
}

std::string joined(const std::string& folder, std::string_view name) {
    std::string path = folder;
    appendComponent(path, name);
    return path;
}

// One component of a path looked up in its folder.
struct ComponentMatch {
    std::string name;   // the name on disk; as given when there is none
    FileState state;
    bool exists;        // false: nothing below it exists either
    std::optional<ListingTime> caseBlind;   // the listing the name came from
};

// The lowest name in the folder equal to name ignoring ASCII case, looked
// for after the exact name was not found. folderStat, when given, is a
// stat of the folder taken just now.
ComponentMatch caseBlindMatch(const std::string& folder, const std::string& name, const struct stat* folderStat) {
    const std::string listed = folder.empty() ? "." : folder;
    const FolderListing* listing =
        folderStat ? folderNameCache().listing(listed, *folderStat) : folderNameCache().listing(listed);
    if (listing)
        if (auto match = listing->lowestMatch(name)) return {*match, FileState::unknown, true, listing->time()};
    // Not even the exact name is there: the file is absent in any case.
    return {name, FileState::absent, false, std::nullopt};
}

// A component found under its exact name.
ComponentMatch foundExactly(const std::string& name, const struct stat& st) {
    return {name, S_ISLNK(st.st_mode) ? FileState::unknown : FileState::present, true, std::nullopt};
}

// The name under which a component exists in the folder.
ComponentMatch matchComponent(const std::string& folder, const std::string& name) {
    struct stat st;
    // The exact name first: it needs no listing and no listing can hide it.
    const int error = sys::lstat(joined(folder, name), st);
    if (error == 0) return foundExactly(name, st);
    if (error != ENOENT) return {name, FileState::unknown, false, std::nullopt};
    return caseBlindMatch(folder, name, nullptr);
}

// The host folder that the folder part of a DOS path resolved to, and the
// listings its case-blind matches came from.
struct ResolvedFolder {
    struct CaseBlindMatch {
        std::string folder;   // where the match was made
        ListingTime time;
    };
    std::string path;
    bool exists = true;   // every component is there
    std::vector<CaseBlindMatch> caseBlindMatches;

    // Each case-blind match would be made again: the folder it was made in
    // still holds the same names. (An exact match holds while the path
    // leads through its component.)
    bool caseBlindMatchesHold() const {
        for (const CaseBlindMatch& match : caseBlindMatches) {
            struct stat st;
            if (sys::stat(match.folder, st) != 0 || !match.time.stillHolds(FolderStamp(st))) return false;
        }
        return true;
    }
    // Whether the matches can be checked by stamps later: a listing of a
    // folder changed just before it was read cannot.
    bool settled() const {
        return std::all_of(caseBlindMatches.begin(), caseBlindMatches.end(),
                           [](const CaseBlindMatch& match) { return match.time.settled(); });
    }
};

ResolvedFolder resolveFolder(const std::string& base, std::span<const std::string> components) {
    ResolvedFolder folder{base, true, {}};
    for (const std::string& component : components) {
        // Below a component that does not exist nothing exists either.
        if (!folder.exists) {
            appendComponent(folder.path, component);
            continue;
        }
        ComponentMatch match = matchComponent(folder.path, component);
        if (match.caseBlind) folder.caseBlindMatches.push_back({folder.path.empty() ? "." : folder.path, *match.caseBlind});
        folder.exists = match.exists;
        appendComponent(folder.path, match.name);
    }
    return folder;
}

// Folder parts of DOS paths already resolved (by their components as
// given), so that the names of one folder are looked up with one system
// call each, or two when the name is not there.
class ResolvedFolderCache {
public:
    const ResolvedFolder* find(const std::string& key) const {
        auto found = folders_.find(key);
        return found == folders_.end() ? nullptr : &found->second;
    }
    void remember(const std::string& key, ResolvedFolder folder) {
        if (folders_.size() >= maxFolders && !folders_.contains(key)) folders_.clear();
        folders_.insert_or_assign(key, std::move(folder));
    }
    void forget(const std::string& key) { folders_.erase(key); }

private:
    static constexpr std::size_t maxFolders = 64;
    std::unordered_map<std::string, ResolvedFolder> folders_;
};

ResolvedFolderCache& resolvedFolderCache() {
    static ResolvedFolderCache cache;
    return cache;
}

// The name looked up in a folder resolved before; nothing when the folder
// may no longer be what its DOS path resolves to.
std::optional<HostPathLookup> lookUpInResolvedFolder(const ResolvedFolder& folder, const std::string& name) {
    std::string path = joined(folder.path, name);
    struct stat st;
    const int error = sys::lstat(path, st);
    if (error == 0) {
        // The look-up went through every component of the folder, so each
        // exact match still holds.
        if (!folder.caseBlindMatchesHold()) return std::nullopt;
        return HostPathLookup{std::move(path), foundExactly(name, st).state};
    }
    // Either the name is not there or the folder is not: only a folder that
    // is still there under its path, and still matched, is used.
    if (sys::stat(folder.path, st) != 0 || !S_ISDIR(st.st_mode) || !folder.caseBlindMatchesHold())
        return std::nullopt;
    if (error != ENOENT) return HostPathLookup{std::move(path), FileState::unknown};
    ComponentMatch match = caseBlindMatch(folder.path, name, &st);
    return HostPathLookup{joined(folder.path, match.name), match.state};
}

HostPathLookup lookUpInFolder(const std::string& folder, const std::string& name) {
    ComponentMatch match = matchComponent(folder, name);
    return {joined(folder, match.name), match.state};
}

HostPathLookup lookUpBelow(const std::string& base, std::span<const std::string> folderPart, const std::string& name) {
    if (folderPart.empty()) return lookUpInFolder(base, name);
    std::string key = base + '\0';
    for (const std::string& component : folderPart) key += component + '\0';

    ResolvedFolderCache& cache = resolvedFolderCache();
    if (const ResolvedFolder* known = cache.find(key)) {
        if (auto found = lookUpInResolvedFolder(*known, name)) return *found;
        cache.forget(key);
    }
    ResolvedFolder folder = resolveFolder(base, folderPart);
    if (!folder.exists) return {joined(folder.path, name), FileState::unknown};
    HostPathLookup found = lookUpInFolder(folder.path, name);
    if (folder.settled()) cache.remember(key, std::move(folder));
    return found;
}

}  // namespace

std::string hostPath(std::string_view dosPath) { return lookUpHostPath(dosPath).path; }

namespace {

std::string currentFolder() {
    std::string path;
    return sys::currentFolder(path) == 0 ? path : std::string();
}

}  // namespace

std::string absoluteHostPath(std::string_view dosPath) {
    std::string host = hostPath(dosPath);
    if (!host.empty() && host.front() == '/') return host;
    const std::string current = currentFolder();
    if (current.empty()) return host;
    return host.empty() ? current : current + "/" + host;
}

std::string pathFromCurrentFolder(const std::string& hostPath) {
    std::string current = currentFolder();
    if (current.empty()) return hostPath;
    if (current.back() != '/') current += '/';
    return hostPath.starts_with(current) ? hostPath.substr(current.size()) : hostPath;
}

HostPathLookup lookUpHostPath(std::string_view dosPath) {
    if (dosPath.find('\0') != std::string_view::npos)
        throw MessageError("Invalid path (holds a NUL character): \"" +
                           std::string(dosPath.substr(0, dosPath.find('\0'))) + "\"");
    // An empty path names no file (not the current folder).
    if (dosPath.empty()) return {{}, FileState::absent};

    std::string base;
    std::string_view rest = dosPath;
    if (rest.size() >= 2 && rest[1] == ':' && isAsciiLetter(rest[0])) {
        base = driveEntry(rest[0]);
        rest.remove_prefix(2);
    } else if (!rest.empty() && isSeparator(rest[0])) {
        base = "/";
    }
    const bool trailingSeparator = !rest.empty() && isSeparator(rest.back());

    std::vector<std::string> components;
    while (!rest.empty()) {
        std::size_t end = 0;
        while (end < rest.size() && !isSeparator(rest[end])) ++end;
        std::string_view component = rest.substr(0, end);
        rest.remove_prefix(end < rest.size() ? end + 1 : end);
        if (component.empty() || component == ".") continue;
        if (component == "..") {
            if (!components.empty()) components.pop_back();
            continue;
        }
        components.emplace_back(component);
    }

    if (components.empty()) {
        std::string path = base.empty() ? "." : base;
        if (trailingSeparator && path.back() != '/') path += '/';
        return {path, FileState::unknown};
    }
    if (!trailingSeparator && isNulDevice(components.back())) return {"/dev/null", FileState::unknown};

    HostPathLookup found = lookUpBelow(base, std::span(components).first(components.size() - 1), components.back());
    if (trailingSeparator) {
        // Only a stat tells whether the name is a folder.
        found.path += '/';
        found.state = FileState::unknown;
    }
    return found;
}

int readFolderEntries(int folderFd, std::string_view hostFolder, FolderNames& entries) {
    entries.reset();
    // The stamp and the time first, so that a change made while the names
    // are read makes the listing count as old.
    struct stat st;
    if (int error = sys::fstat(folderFd, st)) return error;
    ListingTime time{FolderStamp(st), {}};
    // The coarse clock is the one the kernel stamps files with.
    clock_gettime(CLOCK_REALTIME_COARSE, &time.readAt);

    // A listing cut short would hide names.
    auto names = std::make_shared<std::vector<FolderEntry>>();
    if (int error = sys::readFolder(folderFd, *names)) return error;
    entries = std::move(names);
    folderNameCache().remember(folderKey(hostFolder), FolderListing(time, entries));
    return 0;
}

DosPathParts splitDosPath(std::string_view dosPath) {
    std::size_t cut = dosPath.find_last_of("\\/");
    if (cut != std::string_view::npos) ++cut;
    else if (dosPath.size() >= 2 && dosPath[1] == ':' && isAsciiLetter(dosPath[0])) cut = 2;
    else cut = 0;
    return {std::string(dosPath.substr(0, cut)), std::string(dosPath.substr(cut))};
}

bool isPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return std::none_of(name.begin(), name.end(), [](char c) { return c == '/' || c == '\\' || c == ':' || c == '\0'; });
}

void requirePlainFileName(std::string_view name) {
    if (!isPlainFileName(name)) throw MessageError("Invalid file name: \"" + std::string(name) + "\"");
}

DriveMapping driveMapping(char letter) {
    const std::string entry = driveEntry(letter);
    std::error_code failure;
    const std::filesystem::path absolute = std::filesystem::absolute(entry, failure);
    DriveMapping mapping{DriveMapping::mapped, failure ? entry : absolute.string(), {}};
    struct stat st;
    if (sys::lstat(entry, st) != 0) {
        mapping.state = DriveMapping::noEntry;
    } else if (S_ISLNK(st.st_mode) && sys::stat(entry, st) == ENOENT) {
        mapping.state = DriveMapping::targetMissing;
        mapping.target = std::filesystem::read_symlink(entry, failure).string();
    }
    return mapping;
}
