// The directory editor driven by key scripts over small listings of the
// maintenance tests' installation (directory 1 of FILES, folder FILES/UP).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../maintenance/listingfixture.h"
#include "editor/directoryeditor.h"
#include "wnbbase/fileops.h"
#include "wnbio/keyboard.h"

// An entry's DESCRIPTIO: the first line in characters 1-45, a blank, the
// owner from character 47.
inline std::string entryText(const std::string& line, const std::string& owner) {
    std::string text = line;
    text.resize(45, ' ');
    return text + " " + owner;
}

class EditorTest : public ListingFixture {
protected:
    // One editing run of directory 1 with the keys given; every key must
    // be used.
    void edit(std::initializer_list<unsigned> keys) {
        console.keyboard.push(keys);
        runEditor();
    }
    void runEditor() {
        catalog.selectDirectory("FILES", 1);
        editor.run();
        EXPECT_EQ(console.keyboard.pending(), 0u) << "keys left over";
        EXPECT_FALSE(fileExists("DIRFILES\\1\\FILES001.$$$")) << "the working copy is gone after the run";
    }
    // Keys typed as text.
    static std::vector<unsigned> typed(const std::string& text) { return {text.begin(), text.end()}; }
    void push(const std::vector<unsigned>& keys) {
        for (unsigned key : keys) console.keyboard.push(key);
    }

    // The list rows (screen rows 3 to 22, columns 1 to 78) as the operator
    // saw them at key number `at`, trailing blanks removed; `count` rows.
    std::vector<std::string> rowsSeen(std::size_t at, int count) const {
        std::vector<std::string> rows = console.keyboard.seen.at(at).render(1, 3, 78, 2 + count);
        for (std::string& row : rows) row.erase(row.find_last_not_of(' ') + 1);
        return rows;
    }
    std::string pictureSeen(std::size_t at) const { return console.keyboard.seen.at(at).picture(); }
    bool sawText(std::size_t at, const std::string& text) const {
        return pictureSeen(at).find(text) != std::string::npos;
    }

    CapturingConsole console;
    DirectoryEditor editor{catalog};
};

// Keys: answer N at the check, then leave without saving.
constexpr unsigned noCheck = 'n';
