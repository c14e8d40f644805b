/*
 * Creates a uniquely named folder under the system's temporary folder with mkdtemp, and can make
 * it the current folder until the object ends. The destructor then removes the folder with
 * everything in it. writeFile and readFile work on paths relative to the folder, and namesIn lists
 * a folder's entries in sorted order.
 */
#include "support/tempdir.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

TempDir::TempDir(bool makeCurrent) : madeCurrent_(makeCurrent) {
    // mkdtemp replaces the six X's in place, so the same string then holds the new folder's path.
    std::string pattern = (std::filesystem::temp_directory_path() / "vrktest-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
    if (makeCurrent) {
        // The previous folder is kept so that the destructor can return to it before the folder is
        // removed.
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Every filesystem call here reports its errors into ignored instead of throwing, because a
    // destructor must not throw.
    if (madeCurrent_) std::filesystem::current_path(previous_, ignored);
    // Read-only files and folders must not keep the folder from going away.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    // Because errors are ignored, a folder that cannot be removed is left behind without notice.
    std::filesystem::remove_all(path_, ignored);
}

void TempDir::writeFile(const std::string& relative, const std::string& contents) const {
    auto file = path_ / relative;
    // Missing folders along the relative path are created first, so "FILES/UP/NEW.ZIP" creates
    // FILES/UP.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << contents;
}

// A file that cannot be opened gives an empty string, because the failed stream supplies no
// characters.
std::string TempDir::readFile(const std::string& relative) const {
    std::ifstream in(path_ / relative, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // The names are sorted so that tests do not depend on the directory's own order. Only the
    // folder's direct entries are listed, without descending into subfolders.
    std::sort(names.begin(), names.end());
    return names;
}
