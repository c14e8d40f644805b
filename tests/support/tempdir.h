// Test support: a fresh temporary folder, removed with everything in it
// when the test ends; optionally made the current folder meanwhile (the
// program works relative to its installation folder).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

class TempDir {
public:
    explicit TempDir(bool makeCurrent = false);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    // Writes a file with the given contents, creating its folders.
    void writeFile(const std::string& relative, const std::string& contents) const;
    std::string readFile(const std::string& relative) const;

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
    bool madeCurrent_;
};

// The names in a folder (not below it), in byte order.
std::vector<std::string> namesIn(const std::filesystem::path& folder);
