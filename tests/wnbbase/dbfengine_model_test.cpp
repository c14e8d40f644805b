// The table engine against a model, an in-memory list of records: random
// appends, insertions, edits, deletions, recalls, removals, skips, jumps,
// packs, sorts, flushes and reopenings run on both, and after every step the engine's invariants
// hold and the table shows what the model holds. The block is made a few
// records small, so that a table of some dozen records crosses its edges,
// grows its read-ahead and spills its sorts. Seeded: a failure names the
// seed and the steps that led to it, and runs again the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/tempdir.h"
#include "wnbbase/dbfengine.h"
#include "wnbbase/errors.h"

namespace {

// Wide enough that a jump reads fewer records than a block holds.
const std::vector<FieldDefinition> kFields{
    {"NAME", 'C', 8, 0}, {"SIZE", 'N', 6, 0}, {"DATE", 'D', 8, 0}, {"DESC", 'C', 254, 0}};
constexpr long kMostRecords = 80;
constexpr int kSteps = 2500;

// Bytes of few values, so that sort keys are often equal (the sort must
// keep their order), with the extremes of unsigned order among them.
constexpr char kAlphabet[] = {' ', 'A', 'B', 'a', '\x00', '\x81', '\xFF'};

// What the table must show: its records (deletion flag and fields) and the
// current record, count + 1 at end-of-table.
struct Model {
    std::vector<std::string> records;
    long current = 1;

    long count() const { return static_cast<long>(records.size()); }
    bool eof() const { return current > count(); }
};

class EngineModelRun {
public:
    EngineModelRun(unsigned seed, long blockRecords) : random_(seed) {
        std::size_t recordLength = dbf::record.fields;
        for (const FieldDefinition& f : kFields) recordLength += static_cast<std::size_t>(f.width);
        engine_.setBlockBytes(static_cast<std::size_t>(blockRecords) * recordLength);
        table_ = engine_.create(path(), "MODEL.DBF", kFields);
    }

    // One random operation on the table and the model; false when the table
    // no longer matches.
    bool step() {
        const int pick = std::uniform_int_distribution<int>(0, 99)(random_);
        if (pick < 11) append();
        else if (pick < 15) insert();
        else if (pick < 31) edit();
        else if (pick < 40) deleteRecord();
        else if (pick < 44) recall();
        else if (pick < 48) removeCurrent();
        else if (pick < 68) skip();
        else if (pick < 82) go();
        else if (pick < 86) pack();
        else if (pick < 90) sort();
        else if (pick < 96) flush();
        else reopen();
        return matches();
    }

    // The operations of the failing run, the last one last.
    std::string history() const {
        std::string text;
        for (const std::string& line : history_) text += line + "\n";
        return text;
    }

private:
    std::string path() const { return (folder_ / "MODEL.DBF").string(); }

    void note(std::string what) {
        history_.push_back(std::move(what));
        if (history_.size() > 30) history_.pop_front();
    }

    long number(long low, long high) { return std::uniform_int_distribution<long>(low, high)(random_); }

    // An operation that needs a record fails at end-of-table, changing nothing.
    template <typename Change>
    void onCurrent(const char* what, Change change) {
        note(std::string(what) + " at " + std::to_string(model_.current));
        if (model_.eof()) {
            EXPECT_THROW(change(), TableError) << what << " at end-of-table";
            return;
        }
        change();
    }

    std::string blankRecord() const { return std::string(table_->recordWidth(), ' '); }

    void append() {
        if (model_.count() >= kMostRecords) return deleteRecord();
        note("append");
        table_->appendBlank();
        model_.records.push_back(blankRecord());
        model_.current = model_.count();
    }

    // A blank record before the current one, which moves down; at
    // end-of-table, one appended.
    void insert() {
        if (model_.count() >= kMostRecords) return removeCurrent();
        note("insert at " + std::to_string(model_.current));
        table_->insertBlank();
        model_.records.insert(model_.records.begin() + (model_.current - 1), blankRecord());
    }

    // Random bytes into one field, or the whole record blanked.
    void edit() {
        const int index = static_cast<int>(number(0, table_->fieldCount()));
        onCurrent("edit", [&] {
            // The table first: at end-of-table it fails, and there is no
            // record in the model either.
            const bool whole = index == table_->fieldCount();
            if (whole) table_->blank();
            else table_->markChanged();
            std::string& stored = model_.records[static_cast<std::size_t>(model_.current - 1)];
            if (whole) {
                std::fill(stored.begin() + 1, stored.end(), ' ');
                return;
            }
            const DbfField& f = table_->field(index);
            for (std::size_t i = 0; i < static_cast<std::size_t>(f.width); ++i) {
                const char c = kAlphabet[number(0, sizeof kAlphabet - 1)];
                table_->buffer()[f.start() + i] = static_cast<std::uint8_t>(c);
                stored[f.start() + i] = c;
            }
        });
    }

    void deleteRecord() {
        onCurrent("delete", [&] {
            table_->deleteRecord();
            model_.records[static_cast<std::size_t>(model_.current - 1)][0] = '*';
        });
    }

    void recall() {
        onCurrent("recall", [&] {
            table_->recall();
            model_.records[static_cast<std::size_t>(model_.current - 1)][0] = ' ';
        });
    }

    // The records after the current one move up over it; the last is left
    // blank and deleted.
    void removeCurrent() {
        onCurrent("remove", [&] {
            table_->removeCurrent();
            model_.records.erase(model_.records.begin() + (model_.current - 1));
            model_.records.push_back("*" + blankRecord().substr(1));
        });
    }

    // Mostly a few records either way, now and then far beyond either end.
    void skip() {
        const long n = number(0, 9) == 0 ? number(-200, 200) : number(-4, 4);
        note("skip " + std::to_string(n));
        table_->skip(n);
        model_.current = std::clamp(model_.current + n, 1L, model_.count() + 1);
    }

    // Record 0 and the end-of-table do not exist: the jump fails and the
    // table stays where it was.
    void go() {
        const long n = number(0, model_.count() + 1);
        note("go " + std::to_string(n));
        if (n < 1 || n > model_.count()) {
            EXPECT_THROW(table_->go(n), TableError) << "go " << n;
            return;
        }
        table_->go(n);
        model_.current = n;
    }

    void pack() {
        note("pack");
        table_->pack();
        std::erase_if(model_.records, [](const std::string& r) { return r[0] == '*'; });
        model_.current = 1;
    }

    // By a random field, in byte order or (through a compare) the reverse.
    void sort() {
        const int index = static_cast<int>(number(0, table_->fieldCount() - 1));
        const bool descending = number(0, 1) == 1;
        note(std::string("sort by ") + table_->field(index).name + (descending ? " descending" : ""));
        const DbfField& f = table_->field(index);
        const std::size_t start = f.start(), width = static_cast<std::size_t>(f.width);
        KeyCompare reversed = [](const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
            return -std::memcmp(a, b, n);
        };
        table_->sortBy(index, descending ? reversed : KeyCompare());
        std::stable_sort(model_.records.begin(), model_.records.end(), [&](const std::string& a, const std::string& b) {
            const int order = std::memcmp(a.data() + start, b.data() + start, width);
            return descending ? order > 0 : order < 0;
        });
        model_.current = 1;
    }

    // What is on disk after a flush is the whole table: another handle
    // reads it all, and its count from the header.
    void flush() {
        note("flush");
        table_->flushToDisk();
        std::unique_ptr<DbfTable> reader = engine_.open(path(), "MODEL.DBF");
        EXPECT_EQ(reader->brokenInvariant(), std::nullopt) << "the second handle";
        EXPECT_EQ(records(*reader), model_.records) << "on disk after the flush";
        reader->close();
    }

    void reopen() {
        note("reopen");
        table_->close();
        table_ = engine_.open(path(), "MODEL.DBF");
        model_.current = 1;
    }

    // Every record of the table, walked from the first; the table is left
    // where it was.
    std::vector<std::string> records(DbfTable& table) {
        const long was = table.recNo();
        std::vector<std::string> out;
        for (table.goTop(); !table.eof(); table.skip(1))
            out.emplace_back(reinterpret_cast<const char*>(table.buffer()), table.recordWidth());
        table.goTop();
        table.skip(was - 1);
        return out;
    }

    // The invariants, the position and the current record after every
    // step; every record now and then, and after the operations that move
    // them all.
    bool matches() {
        EXPECT_EQ(table_->brokenInvariant(), std::nullopt);
        EXPECT_EQ(table_->recCount(), model_.count());
        EXPECT_EQ(table_->recNo(), model_.current);
        if (!model_.eof()) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(table_->buffer()), table_->recordWidth()),
                      model_.records[static_cast<std::size_t>(model_.current - 1)]);
        }
        const std::string& last = history_.empty() ? std::string() : history_.back();
        if (++steps_ % 16 == 0 || last == "pack" || last.starts_with("sort") || last == "reopen") {
            EXPECT_EQ(records(*table_), model_.records) << "every record";
            EXPECT_EQ(table_->brokenInvariant(), std::nullopt) << "after the walk";
        }
        return !::testing::Test::HasFailure();
    }

    TempDir tempDir_;
    const std::filesystem::path& folder_ = tempDir_.path();
    std::mt19937 random_;
    TableEngine engine_;
    std::unique_ptr<DbfTable> table_;
    Model model_;
    std::deque<std::string> history_;
    long steps_ = 0;
};

struct ModelCase {
    unsigned seed;
    long blockRecords;
};

void PrintTo(const ModelCase& c, std::ostream* out) { *out << "seed " << c.seed << ", block of " << c.blockRecords; }

class EngineModel : public ::testing::TestWithParam<ModelCase> {};

TEST_P(EngineModel, KeepsItsInvariantsAndShowsWhatTheModelHolds) {
    const ModelCase c = GetParam();
    EngineModelRun run(c.seed, c.blockRecords);
    for (int step = 1; step <= kSteps; ++step)
        if (!run.step()) FAIL() << "seed " << c.seed << ", step " << step << "; the last steps:\n" << run.history();
}

// A block of two records, the smallest; and one of twenty, which a jump
// does not fill and a walk does.
INSTANTIATE_TEST_SUITE_P(Seeds, EngineModel,
                         ::testing::Values(ModelCase{1, 2}, ModelCase{2, 20}, ModelCase{3, 20}),
                         [](const ::testing::TestParamInfo<ModelCase>& info) {
                             return "Seed" + std::to_string(info.param.seed) + "Block" +
                                    std::to_string(info.param.blockRecords);
                         });

}  // namespace
