// What the fuzz targets share: a finding, reported and ended at once, and a
// private folder for the files a target works on.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "wnbbase/systemcalls.h"

// A fault the target found: told on standard error, then libFuzzer keeps the
// input that led to it.
[[noreturn]] inline void finding(const std::string& what) {
    std::fprintf(stderr, "finding: %s\n", what.c_str());
    std::abort();
}

// A new folder in $TMPDIR (else /tmp), removed with everything in it when
// the run ends.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& name) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vrkfuzz-" + name + "-XXXXXX";
        if (sys::mkdtemp(pattern) != 0) finding("no temporary folder");
        path_ = std::filesystem::absolute(pattern).string();
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};
