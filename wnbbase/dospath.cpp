#include "wnbbase/dospath.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <unordered_map>
#include <vector>

#include "wnbbase/errors.h"

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// ASCII folding only: names on disk are bytes, and the locale must not decide
// whether two of them are the same name.
char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string asciiLowered(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) c = asciiLower(c);
    return lowered;
}

bool isNulDevice(std::string_view name) { return asciiLowered(name) == "nul"; }

bool operator<(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}
bool operator==(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// What tells a folder's listing apart from an older one: any entry added,
// removed or renamed changes the folder's mtime and ctime; the device and
// inode catch a path that now names another folder.
struct FolderStamp {
    dev_t device;
    ino_t inode;
    timespec modified;
    timespec changed;

    explicit FolderStamp(const struct stat& st)
        : device(st.st_dev), inode(st.st_ino), modified(st.st_mtim), changed(st.st_ctim) {}
    bool operator==(const FolderStamp& other) const {
        return device == other.device && inode == other.inode && modified == other.modified &&
               changed == other.changed;
    }
    timespec latest() const { return modified < changed ? changed : modified; }
};

// The names of folders already listed for case-blind look-ups. A listing is
// used again only while the folder's stamp is unchanged and the last change
// lies clearly before the listing was read: a change in the same clock tick
// as the read leaves the stamp as it was, so such a listing is read again.
class FolderNameCache {
public:
    // The lowest name (byte order) in the folder that equals name ignoring
    // ASCII case; nothing when there is none or the folder cannot be read.
    std::optional<std::string> find(const std::string& folder, std::string_view name) {
        const Listing* listing = current(folder);
        if (!listing) return std::nullopt;
        auto found = listing->names.find(asciiLowered(name));
        if (found == listing->names.end()) return std::nullopt;
        return found->second;
    }

private:
    // Bounds the memory that listings of many big folders can take.
    static constexpr std::size_t maxFolders = 64;

    struct Listing {
        FolderStamp stamp;
        timespec readAt;
        std::unordered_map<std::string, std::string> names;  // lowered -> lowest name
    };

    // File systems with whole-second stamps (tv_nsec always 0) may round a
    // change down by up to two seconds (FAT).
    static bool changedBefore(const timespec& change, const timespec& readAt) {
        if (change.tv_nsec == 0) return change.tv_sec + 2 <= readAt.tv_sec;
        return change < readAt;
    }

    const Listing* current(const std::string& folder) {
        struct stat st;
        if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            listings_.erase(folder);
            return nullptr;
        }
        FolderStamp stamp(st);
        auto cached = listings_.find(folder);
        if (cached != listings_.end() && cached->second.stamp == stamp &&
            changedBefore(stamp.latest(), cached->second.readAt))
            return &cached->second;

        Listing listing{stamp, {}, {}};
        // The coarse clock is the one the kernel stamps files with.
        clock_gettime(CLOCK_REALTIME_COARSE, &listing.readAt);
        if (!readNames(folder, listing.names)) {
            listings_.erase(folder);
            return nullptr;
        }
        if (cached == listings_.end() && listings_.size() >= maxFolders) listings_.clear();
        return &(listings_.insert_or_assign(folder, std::move(listing)).first->second);
    }

    static bool readNames(const std::string& folder, std::unordered_map<std::string, std::string>& names) {
        int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return false;
        DIR* dir = fdopendir(fd);
        if (!dir) {
            close(fd);
            return false;
        }
        errno = 0;
        while (const dirent* entry = readdir(dir)) {
            std::string_view name(entry->d_name);
            if (name == "." || name == "..") continue;
            auto [slot, added] = names.try_emplace(asciiLowered(name), name);
            if (!added && name < slot->second) slot->second = name;
        }
        bool complete = errno == 0;
        closedir(dir);
        return complete;
    }

    std::unordered_map<std::string, Listing> listings_;
};

FolderNameCache& folderNameCache() {
    static FolderNameCache cache;
    return cache;
}

void appendComponent(std::string& path, std::string_view name) {
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
}

// The name under which a component exists in the folder path; "exists"
// becomes false when it does not (then the name is kept as given).
std::string nameOnDisk(const std::string& folder, const std::string& name, bool& exists) {
    std::string candidate = folder;
    appendComponent(candidate, name);
    struct stat st;
    // The exact name first: it needs no listing and no listing can hide it.
    if (lstat(candidate.c_str(), &st) == 0) return name;
    if (errno == ENOENT) {
        if (auto match = folderNameCache().find(folder.empty() ? "." : folder, name)) return *match;
    }
    exists = false;
    return name;
}

}  // namespace

std::string hostPath(std::string_view dosPath) {
    if (dosPath.find('\0') != std::string_view::npos)
        throw MessageError("Invalid path (holds a NUL character): \"" +
                           std::string(dosPath.substr(0, dosPath.find('\0'))) + "\"");
    // An empty path names no file (not the current folder).
    if (dosPath.empty()) return {};

    std::string path;
    std::string_view rest = dosPath;
    if (rest.size() >= 2 && rest[1] == ':' && isAsciiLetter(rest[0])) {
        path = "dosdevices/";
        path += asciiLower(rest[0]);
        path += ':';
        rest.remove_prefix(2);
    } else if (!rest.empty() && isSeparator(rest[0])) {
        path = "/";
    }
    bool trailingSeparator = !rest.empty() && isSeparator(rest.back());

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

    if (!trailingSeparator && !components.empty() && isNulDevice(components.back())) return "/dev/null";

    bool exists = true;
    for (const std::string& component : components) {
        // Below a component that does not exist nothing exists either.
        appendComponent(path, exists ? nameOnDisk(path, component, exists) : component);
    }
    if (path.empty()) path = ".";
    if (trailingSeparator && path.back() != '/') path += '/';
    return path;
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
    return name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

void requirePlainFileName(std::string_view name) {
    if (!isPlainFileName(name)) throw MessageError("Invalid file name: \"" + std::string(name) + "\"");
}
