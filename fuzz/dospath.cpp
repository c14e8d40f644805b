// Fuzz target: the DOS path resolver given hostile names against a small
// installation tree that the input changes meanwhile. Each input is made of
// lines, run in order on a fresh tree:
//
//     +NAME      create a file (NAME ending in '/': a folder), host path
//     -NAME      remove a file or an empty folder
//     >OLD|NEW   rename
//     @LINK|TO   a symbolic link to a path inside the tree (loops allowed)
//     *PATTERN   a folder search in DOS form (C:\TEMP\*.*), as the check does
//     ~          wait for the next tick of the clock that stamps folders
//     ?PATH      resolve PATH; any other line is resolved as it stands
//
// Every path resolved is compared with a resolution made from scratch by
// the rules hostPath documents, with nothing remembered: exact names
// first, else the lowest name equal ignoring ASCII case, a separator at
// the end kept, ".." never above the drive's root, the host root or the
// installation folder. So a folder listing or a resolved folder kept after
// the tree changed is a finding, as is a path that leaves the tree, a file
// state that does not hold, or any failure but the one for a NUL.
// Host paths given with '+', '-', '>' and '@' stay inside the tree: their
// leading separators and ".." components are dropped.
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/scratch.h"
#include "wnbbase/asciitext.h"
#include "wnbbase/dospath.h"
#include "wnbbase/errors.h"
#include "wnbbase/filefinder.h"
#include "wnbbase/systemcalls.h"

namespace fs = std::filesystem;

namespace {

// The tree: an installation with drive C: as a folder, D: as a link to a
// folder beside it and no E:, names equal but for case, names beyond ASCII
// (UTF-8 and code page bytes) and a dangling link. It is current only while
// an input runs: the fuzzer's own paths may be relative to the folder it
// was started in.
class Tree {
public:
    // Made afresh and current.
    void enter() {
        if (sys::chdir(root_.path()) != 0) finding("cannot enter the temporary folder");
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(".", ignored)) fs::remove_all(entry.path(), ignored);
        for (const char* file : {"CTL/_GSET.DBF", "dirfiles/1/files001.dbf", "dirfiles/1/FILES001.$$$",
                                 "multi/abc", "multi/aBc", "multi/ABC", "dosdevices/c:/temp/work.txt",
                                 "drive_d/FILES/Util/readme.txt", "names/caf\xC3\xA9.txt", "names/CAF\x82.TXT",
                                 "names/back\\slash", "names/co:lon"})
            write(file);
        fs::create_directory_symlink("../drive_d", "dosdevices/d:", ignored);
        fs::create_symlink("nowhere", "names/dangling", ignored);
    }

    static void write(const std::string& path) {
        std::error_code ignored;
        fs::create_directories(fs::path(path).parent_path(), ignored);
        std::ofstream(path) << "x";
    }

private:
    ScratchFolder root_{"path"};
};

Tree& tree() {
    static Tree made;
    return made;
}

// A host path given by the input, kept inside the tree.
std::string insideTree(std::string_view text) {
    std::string path;
    for (const auto& part : fs::path(std::string(text))) {
        const std::string name = part.string();
        if (name.empty() || name == "/" || name == "." || name == "..") continue;
        if (!path.empty()) path += '/';
        path += name;
    }
    return path.empty() ? "fuzz" : path;
}

void change(char op, std::string_view argument) {
    std::error_code ignored;
    const std::size_t bar = argument.find('|');
    const std::string first = insideTree(argument.substr(0, bar));
    const std::string second = bar == std::string_view::npos ? "fuzz" : insideTree(argument.substr(bar + 1));
    switch (op) {
    case '+':
        if (!argument.empty() && argument.back() == '/') fs::create_directories(first, ignored);
        else Tree::write(first);
        break;
    case '-':
        fs::remove(first, ignored);
        break;
    case '>':
        fs::rename(first, second, ignored);
        break;
    case '@':
        fs::create_symlink(second, first, ignored);
        break;
    }
}

// Until the coarse clock (the one that stamps folders) has moved on, so
// that the listings read after this can be told apart from what was
// changed before.
void waitForTick() {
    timespec start{}, now{};
    clock_gettime(CLOCK_REALTIME_COARSE, &start);
    do {
        const timespec pause{0, 500'000};
        nanosleep(&pause, nullptr);
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
    } while (now.tv_sec == start.tv_sec && now.tv_nsec == start.tv_nsec);
}

// --- The resolution from scratch -------------------------------------------

bool isSeparator(char c) { return c == '\\' || c == '/'; }

struct Found {
    std::string name;
    bool exists;
};

Found component(const std::string& folder, const std::string& name) {
    struct stat st {};
    const std::string joined = folder.empty() ? name : (folder.back() == '/' ? folder + name : folder + "/" + name);
    const int error = sys::lstat(joined, st);
    if (error == 0) return {name, true};
    if (error != ENOENT) return {name, false};
    std::optional<std::string> lowest;
    std::error_code failed;
    for (const auto& entry : fs::directory_iterator(folder.empty() ? "." : folder, failed)) {
        const std::string candidate = entry.path().filename().string();
        if (equalIgnoringCase(candidate, name) && (!lowest || candidate < *lowest)) lowest = candidate;
    }
    if (failed || !lowest) return {name, false};
    return {*lowest, true};
}

std::string resolvedFromScratch(std::string_view dos) {
    if (dos.empty()) return {};
    std::string path;
    if (dos.size() >= 2 && dos[1] == ':' && ((dos[0] | 0x20) >= 'a' && (dos[0] | 0x20) <= 'z')) {
        path = std::string("dosdevices/") + static_cast<char>(dos[0] | 0x20) + ":";
        dos.remove_prefix(2);
    } else if (isSeparator(dos[0])) {
        path = "/";
    }
    const bool trailing = !dos.empty() && isSeparator(dos.back());
    std::vector<std::string> components;
    for (std::size_t at = 0; at <= dos.size();) {
        std::size_t end = at;
        while (end < dos.size() && !isSeparator(dos[end])) ++end;
        const std::string part(dos.substr(at, end - at));
        at = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!components.empty()) components.pop_back();
        } else {
            components.push_back(part);
        }
    }
    if (components.empty()) {
        if (path.empty()) path = ".";
        if (trailing && path.back() != '/') path += '/';
        return path;
    }
    if (!trailing && lowerCaseAscii(components.back()) == "nul") return "/dev/null";
    bool exists = true;
    for (const std::string& part : components) {
        const Found found = exists ? component(path, part) : Found{part, false};
        exists = found.exists;
        if (!path.empty() && path.back() != '/') path += '/';
        path += found.name;
    }
    if (trailing) path += '/';
    return path;
}

// --- Checks ----------------------------------------------------------------

void checkState(const HostPathLookup& found, std::string_view dos) {
    struct stat st {};
    const int error = sys::lstat(found.path, st);
    if (found.state == FileState::present && (error != 0 || S_ISLNK(st.st_mode)))
        finding("\"" + std::string(dos) + "\" is present by the resolver, but " + found.path + " is not");
    if (found.state == FileState::absent && error == 0)
        finding("\"" + std::string(dos) + "\" is absent by the resolver, but " + found.path + " is there");
}

void checkInsideTree(const std::string& path, std::string_view dos) {
    if (path.empty() || path == "/dev/null" || isSeparator(dos[0])) return;
    if (path[0] == '/') finding("\"" + std::string(dos) + "\" left the installation folder: " + path);
    for (const auto& part : fs::path(path))
        if (part == "..") finding("\"" + std::string(dos) + "\" climbs: " + path);
}

void resolve(std::string_view dos) {
    HostPathLookup found;
    try {
        found = lookUpHostPath(dos);
    } catch (const MessageError&) {
        if (dos.find('\0') == std::string_view::npos) finding("a failure without a NUL in the path");
        return;
    }
    if (dos.find('\0') != std::string_view::npos) finding("a path with a NUL was resolved");
    // Paths from the host root reach folders that other processes change
    // meanwhile: only the tree's own are compared.
    const bool rooted = !dos.empty() && isSeparator(dos[0]);
    const std::string expected = rooted ? found.path : resolvedFromScratch(dos);
    if (found.path != expected)
        finding("\"" + std::string(dos) + "\" resolved to " + found.path + ", from scratch to " + expected);
    if (hostPath(dos) != found.path) finding("hostPath and lookUpHostPath disagree on \"" + std::string(dos) + "\"");
    checkState(found, dos);
    checkInsideTree(found.path, dos);

    const DosPathParts parts = splitDosPath(dos);
    if (parts.folder + parts.name != dos) finding("splitDosPath lost bytes of \"" + std::string(dos) + "\"");
}

// A folder search, which hands the folder's names to the resolver's cache.
void search(std::string_view specification) {
    FileFinder finder;
    try {
        for (bool done = finder.findFirst(specification); !done; done = finder.findNext())
            if (!isPlainFileName(finder.name())) finding("the search found the name " + finder.name());
    } catch (const MessageError&) {
        if (specification.find('\0') == std::string_view::npos) finding("a search failed without a NUL");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path started = fs::current_path();
    tree().enter();
    std::string_view input(reinterpret_cast<const char*>(data), size);
    int waits = 0;
    while (!input.empty()) {
        const std::size_t end = std::min(input.find('\n'), input.size());
        const std::string_view line = input.substr(0, end);
        input.remove_prefix(std::min(end + 1, input.size()));
        const char op = line.empty() ? '\0' : line[0];
        switch (op) {
        case '+':
        case '-':
        case '>':
        case '@':
            change(op, line.substr(1));
            break;
        case '*':
            search(line.substr(1));
            break;
        case '~':
            // A few ticks at most: an input must stay quick.
            if (++waits <= 4) waitForTick();
            break;
        case '?':
            resolve(line.substr(1));
            break;
        default:
            resolve(line);
        }
    }
    if (sys::chdir(started.string()) != 0) finding("cannot go back to the folder the fuzzer started in");
    return 0;
}
