// Pick lists: numbered entries in a framed box, one of which the user picks
// with the cursor keys or by typing its first letter.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "wnbbase/fearray.h"
#include "wnbio/window.h"

class DataBase;

// The texts of a list's entries, numbered from 1.
class PickListSource {
public:
    virtual ~PickListSource() = default;
    // Valid while the source lives.
    virtual std::string_view entryText(long n) = 0;
};

// Entry n is the value of one field in record n of a table, blanks stripped
// at both ends. Each record is read once, when its entry is first shown.
class FieldPickListSource : public PickListSource {
public:
    // The table must be open; its record count is the number of entries.
    FieldPickListSource(DataBase& table, std::string_view fieldName);

    std::string_view entryText(long n) override;
    long count() const { return static_cast<long>(texts_.count()); }

private:
    DataBase& table_;
    std::string fieldName_;
    FEArray<std::optional<std::string>> texts_;
};

class PickList {
public:
    // width is the number of text columns inside the frame, rows the number
    // of entries shown at once. White on red until other colours are set.
    PickList(int x, int y, int width, int rows, std::unique_ptr<PickListSource> source);

    void setColors(int foreground, int background);
    void setDefaultColors() { setColors(white, red); }
    void setTitle(std::string_view text) { frame_.setTitle(text); }
    Window& frame() { return frame_; }

    // Shows entries min to max with selection highlighted (0 keeps the
    // entry chosen last) and returns the entry chosen with Enter, or 0 for
    // Esc. The screen under the box comes back either way. An empty list
    // (max < min) shows an empty box; a selection outside min to max is
    // taken as the nearest entry.
    long run(long min, long max, long selection);
    // Rows from entry first on; rows past max stay blank.
    void drawEntries(long first, long max);

    long current() const { return current_; }

private:
    void placeHighlight();
    void highlight();
    void unhighlight();
    void stepUp();
    void stepDown();
    void goHome();
    void searchLetter(char letter);
    bool startsWith(long entry, char letter);
    int entryRow(int offset) const { return y_ + 1 + offset; }

    std::unique_ptr<PickListSource> source_;
    int x_, y_;
    int width_;
    int rows_;
    int foreground_ = white;
    int background_ = red;
    std::string blankRow_;
    long current_ = 1;
    Window frame_;
    // The range and the highlight's row while run is active.
    long min_ = 1;
    long max_ = 0;
    int offset_ = 0;
};
