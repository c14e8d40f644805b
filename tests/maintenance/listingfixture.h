// A small installation for the maintenance tests: area FILES with three
// directories, two on drive C (mapped onto the installation itself, so
// C:\FILES\UP\ is FILES/UP/ here) and one on the CD-ROM disk CD1 in drive
// D (not mapped unless a test maps it). Each directory's listing is written
// by the test.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>

#include "catalog/catalog.h"
#include "catalog/configuration.h"
#include "catalog/controltables.h"
#include "maintenance/archivers.h"
#include "support/immutablefile.h"
#include "support/installation.h"
#include "support/screentest.h"
#include "support/tables.h"
#include "support/tempdir.h"
#include "wnbbase/dbfengine.h"
#include "wnbio/lineconsole.h"

class ListingFixture : public ::testing::Test {
protected:
    void SetUp() override {
        previousAttempts_ = tableEngine().lockAttempts();
        tableEngine().setLockAttempts(1);
        useSettings(false);
        writeDisks({{"MAIN", "C", true, false, 0}, {"CD1", "D", true, true, 7}});
        writeAreas({"FILES"});
        writeArea("FILES", {{"Uploads", "FILES001.DBF", "\\FILES\\UP\\", "MAIN"},
                            {"Games", "FILES002.DBF", "\\FILES\\GAMES\\", "MAIN"},
                            {"Disc", "FILES003.DBF", "\\CD\\", "CD1"}});
        mapDrive('c', ".");
        for (const char* folder : {"FILES/UP", "FILES/GAMES"}) std::filesystem::create_directories(folder);
        for (int n = 1; n <= 3; ++n) writeListing(n, {{"0", "", "", "", "Header"}});
    }
    void TearDown() override {
        catalog.discardWorkingCopy();
        tableEngine().setLockAttempts(previousAttempts_);
    }

    // The settings tables with the multi-disk server flag and path, read
    // into theConfiguration.
    static void useSettings(bool server, const std::string& serverPath = "SERVER\\") {
        writeSettingsTables(server, serverPath);
        readConfiguration();
    }

    static std::string listingPath(int directory) {
        return "DIRFILES\\" + std::to_string(directory) + "\\FILES00" + std::to_string(directory) + ".DBF";
    }
    static void writeListing(int directory, const Rows& rows) { writeTable(listingPath(directory), listingFields, rows); }
    static Lines listing(int directory) { return readTable(listingPath(directory)); }

    // A file of the given size whose last write was at noon of the date.
    static void makeFile(const std::string& path, std::uint64_t size, int year, int month, int day) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary).close();
        std::filesystem::resize_file(path, size);
        setDate(path, year, month, day);
    }
    static void setDate(const std::string& path, int year, int month, int day) {
        struct tm noon {};
        noon.tm_year = year - 1900;
        noon.tm_mon = month - 1;
        noon.tm_mday = day;
        noon.tm_hour = 12;
        noon.tm_isdst = -1;
        const timespec times[2] = {{mktime(&noon), 0}, {mktime(&noon), 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
    }

    static std::string fileBytes(const std::string& hostPath) {
        std::ifstream in(hostPath, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    TempDir home{true};
    Catalog catalog;

private:
    int previousAttempts_ = 3;
};

// CTL\_XARC.DBF with the archivers the project's scripts install.
inline void writeArchiverTable() {
    Rows archivers;
    for (const ArchiverTemplate& archiver : debianArchivers)
        archivers.push_back({std::string(archiver.extension), std::string(archiver.command)});
    writeTable(std::string(Archivers::fileName), Archivers::fields, archivers);
}

// Time stamps written by the check, replaced so that texts can be compared.
inline std::string withoutTimeStamps(const std::string& text) {
    static const std::regex stamp(R"(\d\d/\d\d/\d{2,4} \d\d:\d\d:\d\d)");
    return std::regex_replace(text, stamp, "<stamp>");
}

// The line console of batch runs, its standard output collected.
class BatchConsole {
public:
    std::string output() const { return out_.str(); }

private:
    std::ostringstream out_;

public:
    LineConsole console{out_};
};

