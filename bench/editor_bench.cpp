// The directory editor on a listing of 1,000,000 records: what opening it
// costs against copying the file (the working copy is such a copy), what
// each key costs in time and in records read from the table, and whether
// the save that follows is right. Every key should read about the records
// of the page it shows, whatever the listing's length; a key that inserts
// or removes a line moves the records after it, and says so. Prints
// figures only.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/configuration.h"
#include "editor/directoryeditor.h"
#include "support/benchtables.h"
#include "wnbbase/database.h"
#include "wnbbase/dbfengine.h"
#include "wnbbase/fileops.h"
#include "wnbio/memoryconsole.h"

namespace {

constexpr long listingRecords = 1000000;
const char* const listingName = "DIRFILES\\1\\BENCH001.DBF";

// A comment every 500 records, else an entry followed by two lines.
void makeListing() {
    DataBase listing(listingName);
    createListing(listing);
    char name[16];
    for (long i = 0; i < listingRecords; ++i) {
        listing.appendBlank();
        if (i % 500 == 0) {
            listing.field("ENTRYTYPE").setInteger(0);
            listing.field("DESCRIPTIO").setText("--- Files from number " + std::to_string(i) + " ---");
        } else if (i % 3 == 1) {
            std::snprintf(name, sizeof name, "F%07ld.ZIP", i);
            listing.field("ENTRYTYPE").setInteger(1);
            listing.field("DOSNAME").setText(std::string_view(name));
            listing.field("SIZE").setInteger(120);
            listing.field("DATE").setText("03/15/97");
            listing.field("DESCRIPTIO").setText("A program of the benchmark listing, first line  Uploader");
            listing.field("DLCOUNT").setInteger(3);
        } else {
            listing.field("ENTRYTYPE").setInteger(2);
            listing.field("DESCRIPTIO").setText("one more line of its description");
        }
    }
    listing.close();
}

double bestCopySeconds() {
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        auto start = BenchClock::now();
        if (copyFile(listingName, "DIRFILES\\1\\BENCHCPY.DBF") != 0) std::perror("copy");
        best = std::min(best, secondsSince(start));
        removeFile("DIRFILES\\1\\BENCHCPY.DBF");
    }
    return best;
}

// A scripted keyboard that notes, at each key read, the time and the
// records the listing has read so far.
class MeteredKeyboard : public MemoryKeyboard {
public:
    explicit MeteredKeyboard(Catalog& catalog) : catalog_(catalog) {}

    unsigned readKey(bool noWait = false) override {
        marks.push_back({BenchClock::now(), catalog_.isOpen() ? catalog_.handle().recordsRead() : 0});
        return MemoryKeyboard::readKey(noWait);
    }

    struct Mark {
        BenchClock::time_point at;
        std::uint64_t recordsRead;
    };
    std::vector<Mark> marks;

private:
    Catalog& catalog_;
};

class MeteredConsole : public Console {
public:
    explicit MeteredConsole(Catalog& catalog) : keyboard(catalog) { install(screen, keyboard); }
    MemoryScreen screen;
    MeteredKeyboard keyboard;
};

struct Step {
    const char* what;
    std::vector<unsigned> keys;
};

std::vector<unsigned> text(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<unsigned> joined(std::initializer_list<std::vector<unsigned>> parts) {
    std::vector<unsigned> keys;
    for (const auto& part : parts) keys.insert(keys.end(), part.begin(), part.end());
    return keys;
}

}  // namespace

int main() {
    const auto home = std::filesystem::temp_directory_path() / "vrkbench-editor";
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home / "FILES");
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(home);
    writeBenchInstallation({"BENCH", "BENCH001.DBF", (home / "FILES/").string(), ""});
    makeListing();
    readConfiguration();
    const auto listingBytes = std::filesystem::file_size("DIRFILES/1/BENCH001.DBF");
    const double copySeconds = bestCopySeconds();

    // The last description line of the first entry (record 4) is typed anew
    // past its end, so that its last word wraps onto a new line: the line
    // is inserted after the entry's group, near the top of the listing.
    const std::string typed = "A new description typed over the old one; its last word wraps";
    const std::vector<Step> steps{
        {"check prompt: N, first page", {'n'}},
        {"End", {Key::end}},
        {"Home", {Key::home}},
        {"PgDn", {Key::pgDn}},
        {"PgDn", {Key::pgDn}},
        {"PgUp", {Key::pgUp}},
        {"Right", {Key::right}},
        {"Right", {Key::right}},
        {"Left", {Key::left}},
        {"Down", {Key::down}},
        {"Up", {Key::up}},
        {"F2 owner display", {Key::f2}},
        {"D deletion mark", {'d'}},
        {"D again", {'d'}},
        {"End, Left", {Key::end, Key::left}},
        {"Home, Down, Down, Down", {Key::home, Key::down, Key::down, Key::down}},
        {"Enter, retype, wrap (inserts a line)", joined({{Key::enter, Key::ctrlY}, text(typed)})},
        {"Esc ends the description", {Key::esc}},
        {"Q: exit dialog", {'q'}},
    };

    Catalog catalog;
    MeteredConsole console(catalog);
    DirectoryEditor editor(catalog);
    for (const Step& step : steps)
        for (unsigned key : step.keys) console.keyboard.push(key);
    console.keyboard.push('y');

    const auto start = BenchClock::now();
    catalog.selectDirectory("BENCH", 1);
    const double workingCopySeconds = secondsSince(start);
    editor.run();
    const auto end = BenchClock::now();

    const auto& marks = console.keyboard.marks;
    auto seconds = [](BenchClock::time_point a, BenchClock::time_point b) {
        return std::chrono::duration<double>(b - a).count();
    };
    // marks[0]: the check prompt; marks[1]: the first page is shown.
    const double openSeconds = seconds(start, marks.at(1).at) - seconds(marks.at(0).at, marks.at(0).at);

    std::printf("editor_bench: listing of %ld records, %.1f MB\n", listingRecords, static_cast<double>(listingBytes) / 1e6);
    std::printf("  copying the file                    %8.3f s\n", copySeconds);
    std::printf("  opening in the editor               %8.3f s  (%.2fx the copy; working copy %.3f s)\n", openSeconds,
                openSeconds / copySeconds, workingCopySeconds);
    std::printf("  %-38s %10s %14s\n", "key", "ms", "records read");
    std::size_t at = 0;
    for (const Step& step : steps) {
        const auto& from = marks.at(at);
        const auto& to = marks.at(at + step.keys.size());
        std::printf("  %-38s %10.2f %14llu\n", step.what, seconds(from.at, to.at) * 1000,
                    static_cast<unsigned long long>(to.recordsRead - from.recordsRead));
        at += step.keys.size();
    }
    std::printf("  %-38s %10.2f\n", "Y: save (purge, pack, replace)", seconds(marks.at(at).at, end) * 1000);

    // The save: one record more (the wrapped word's line), the typed text
    // on the entry's last line and the wrapped word on the line after it.
    DataBase saved(listingName);
    saved.open();
    const bool countRight = saved.recCount() == listingRecords + 1;
    saved.go(4);
    const bool entryRight = saved.field("DESCRIPTIO").getText(3) == "A new description typed over the old one;";
    saved.go(5);
    const bool lineRight =
        saved.field("DESCRIPTIO").getText(3) == "its last word wraps" && saved.field("ENTRYTYPE").getInteger() == 2;
    saved.go(listingRecords + 1);
    const bool lastRight = saved.field("ENTRYTYPE").getInteger() == 2;
    saved.close();
    std::printf("  save correct: %s (records %s, edited entry %s, wrapped line %s, last record %s)\n",
                countRight && entryRight && lineRight && lastRight ? "yes" : "NO", countRight ? "ok" : "wrong",
                entryRight ? "ok" : "wrong", lineRight ? "ok" : "wrong", lastRight ? "ok" : "wrong");

    std::filesystem::current_path(previous);
    std::filesystem::remove_all(home);
    return 0;
}
