// The sort of groups of records from one table into another
// (DbfTable::appendSortedGroups): runs of whole groups are sorted in memory
// and, when the table is longer than the sort memory, kept in an unnamed
// spill file and merged. Every file is read and written in big pieces, in
// order, so that a listing of any length costs a few sequential passes.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <queue>
#include <vector>

#include "wnbbase/dbfengine.h"
#include "wnbbase/longwait.h"
#include "wnbbase/spillfile.h"
#include "wnbbase/systemcalls.h"

namespace {

// What one read or write of records moves at most.
constexpr std::size_t kPieceBytes = 1 << 20;

// Moves `count` records between memory and a file, the first of them being
// the file's record `first` (0-based, of the stretch the caller means).
using ReadRecords = std::function<void(std::uint64_t first, std::uint8_t* data, std::size_t count)>;
using WriteRecords = std::function<void(std::uint64_t first, const std::uint8_t* data, std::size_t count)>;

std::size_t recordsIn(std::size_t bytes, std::size_t recordLength) {
    return std::max<std::size_t>(1, bytes / recordLength);
}

// Records put one after the other into a file, written a piece at a time.
class RecordSink {
public:
    RecordSink(std::size_t recordLength, WriteRecords write)
        : length_(recordLength), capacity_(recordsIn(kPieceBytes, recordLength)), buffer_(capacity_ * recordLength),
          write_(std::move(write)) {}

    void put(const std::uint8_t* records, std::size_t count) {
        while (count > 0) {
            const std::size_t n = std::min(count, capacity_ - held_);
            std::memcpy(buffer_.data() + held_ * length_, records, n * length_);
            held_ += n;
            records += n * length_;
            count -= n;
            if (held_ == capacity_) flush();
        }
    }
    void flush() {
        if (held_ == 0) return;
        write_(written_, buffer_.data(), held_);
        written_ += held_;
        held_ = 0;
    }
    // Records put so far, the ones not yet written included.
    std::uint64_t count() const { return written_ + held_; }

private:
    std::size_t length_;
    std::size_t capacity_;
    std::vector<std::uint8_t> buffer_;
    WriteRecords write_;
    std::size_t held_ = 0;
    std::uint64_t written_ = 0;
};

// Records taken one after the other from a stretch of a file, read a
// piece at a time.
class RecordSource {
public:
    RecordSource(std::size_t recordLength, std::size_t pieceBytes, ReadRecords read, std::uint64_t first,
                 std::uint64_t count)
        : length_(recordLength), capacity_(recordsIn(pieceBytes, recordLength)),
          buffer_(capacity_ * recordLength), read_(std::move(read)), next_(first), remaining_(count) {
        fill();
    }

    // The current record; null at the end of the stretch.
    const std::uint8_t* current() const { return at_ < held_ ? buffer_.data() + at_ * length_ : nullptr; }
    void advance() {
        if (++at_ == held_) fill();
    }

private:
    void fill() {
        held_ = static_cast<std::size_t>(std::min<std::uint64_t>(capacity_, remaining_));
        at_ = 0;
        if (held_ == 0) return;
        read_(next_, buffer_.data(), held_);
        next_ += held_;
        remaining_ -= held_;
    }

    std::size_t length_;
    std::size_t capacity_;
    std::vector<std::uint8_t> buffer_;
    ReadRecords read_;
    std::uint64_t next_;
    std::uint64_t remaining_;
    std::size_t held_ = 0;
    std::size_t at_ = 0;
};

// How the records are told apart and ordered.
struct GroupOrder {
    std::size_t recordLength;
    const GroupKey& key;
    const GroupHead& isHead;

    bool less(const std::uint8_t* a, const std::uint8_t* b) const {
        return key.compare ? key.compare(a, b, key.width) < 0 : std::memcmp(a, b, key.width) < 0;
    }
};

// Takes the records in table order and writes them to the target in the
// order of their groups. The records before the first head go straight
// through. The groups are collected in memory; when it is full, the whole
// groups in it are sorted and written to the spill file as one run, and
// the unfinished last group stays for the next run. A group longer than
// the memory goes to the spill file as a run of its own as it comes. At
// the end a sort that needed no run writes its groups straight to the
// target; else the runs are merged, the earlier run first among equal
// keys, which keeps the sort stable.
class GroupSorter {
public:
    GroupSorter(const GroupOrder& order, std::size_t memoryBytes, RecordSink& target,
                std::function<void(Descriptor&)> openSpill, std::function<void(int error)> spillFailed)
        : order_(order), capacity_(std::max<std::size_t>(2, memoryBytes / order.recordLength)),
          memory_(capacity_ * order.recordLength), target_(target), openSpill_(std::move(openSpill)),
          spillFailed_(std::move(spillFailed)) {}

    void add(const std::uint8_t* incoming) {
        const bool head = order_.isHead(incoming);
        if (!headSeen_) {
            if (!head) return target_.put(incoming, 1);
            headSeen_ = true;
        }
        if (streaming_) {
            if (!head) return spill().put(incoming, 1);
            endRun();
            streaming_ = false;
        }
        if (held_ == capacity_ && !makeRoom(head)) return spill().put(incoming, 1);
        if (head) {
            groups_.push_back({static_cast<std::uint32_t>(held_), 0});
            keys_.resize(groups_.size() * order_.key.width);
            order_.key.make(incoming, key(groups_.size() - 1));
        }
        std::memcpy(record(held_), incoming, order_.recordLength);
        ++held_;
        ++groups_.back().count;
    }

    void finish() {
        if (streaming_) endRun();
        if (runs_.empty()) {
            for (std::uint32_t g : sortedGroups(groups_.size())) put(target_, groups_[g]);
            return;
        }
        if (!groups_.empty()) writeRun(groups_.size());
        spill().flush();
        merge();
    }

private:
    struct Group {
        std::uint32_t first;   // in memory_
        std::uint32_t count;
    };
    struct Run {
        std::uint64_t first;   // in the spill file
        std::uint64_t count;
    };

    std::uint8_t* record(std::size_t index) { return memory_.data() + index * order_.recordLength; }
    std::uint8_t* key(std::size_t group) { return keys_.data() + group * order_.key.width; }
    void put(RecordSink& sink, const Group& group) { sink.put(record(group.first), group.count); }

    // The memory is full and another record is to come. Writes the whole
    // groups as a run and keeps the unfinished one; false when that one
    // fills the memory alone: it then goes on in the spill file.
    bool makeRoom(bool nextIsHead) {
        const std::size_t whole = nextIsHead ? groups_.size() : groups_.size() - 1;
        if (whole == 0) {
            startRun();
            put(spill(), groups_.front());
            groups_.clear();
            keys_.clear();
            held_ = 0;
            streaming_ = true;
            return false;
        }
        writeRun(whole);
        if (whole < groups_.size()) {
            Group unfinished = groups_.back();
            std::memmove(record(0), record(unfinished.first), unfinished.count * order_.recordLength);
            std::memmove(key(0), key(groups_.size() - 1), order_.key.width);
            groups_.assign(1, {0, unfinished.count});
            keys_.resize(order_.key.width);
            held_ = unfinished.count;
        } else {
            groups_.clear();
            keys_.clear();
            held_ = 0;
        }
        return true;
    }

    std::vector<std::uint32_t> sortedGroups(std::size_t count) {
        std::vector<std::uint32_t> sorted(count);
        for (std::size_t i = 0; i < count; ++i) sorted[i] = static_cast<std::uint32_t>(i);
        std::stable_sort(sorted.begin(), sorted.end(), [&](std::uint32_t a, std::uint32_t b) {
            return order_.less(key(a), key(b));
        });
        return sorted;
    }

    void writeRun(std::size_t count) {
        startRun();
        for (std::uint32_t g : sortedGroups(count)) put(spill(), groups_[g]);
        endRun();
    }

    RecordSink& spill() {
        if (!spill_) {
            openSpill_(spillFile_);
            const int fd = spillFile_.get();
            const std::size_t length = order_.recordLength;
            spill_.emplace(length, [this, fd, length](std::uint64_t first, const std::uint8_t* data, std::size_t n) {
                if (int error = sys::pwrite(fd, first * length, data, n * length)) spillFailed_(error);
            });
        }
        return *spill_;
    }
    void startRun() { runs_.push_back({spill().count(), 0}); }
    void endRun() { runs_.back().count = spill().count() - runs_.back().first; }

    // Each run starts with a head; the run whose head is least (the earlier
    // one among equal keys) gives its group next.
    void merge() {
        const std::size_t length = order_.recordLength;
        const int fd = spillFile_.get();
        ReadRecords read = [this, fd, length](std::uint64_t first, std::uint8_t* data, std::size_t n) {
            std::size_t got = 0;
            const int error = sys::pread(fd, first * length, data, n * length, got);
            if (error != 0 || got < n * length) spillFailed_(error != 0 ? error : EIO);
        };
        // The memory of the runs is given back first; the readers share
        // what it held.
        std::vector<std::uint8_t>().swap(memory_);
        std::vector<Group>().swap(groups_);
        std::vector<std::uint8_t>().swap(keys_);
        const std::size_t piece = std::clamp<std::size_t>(capacity_ * length / (runs_.size() + 1), length, kPieceBytes);
        std::vector<RecordSource> sources;
        sources.reserve(runs_.size());
        for (const Run& run : runs_) sources.emplace_back(length, piece, read, run.first, run.count);

        // The key of each run's current head.
        const std::size_t width = order_.key.width;
        std::vector<std::uint8_t> headKeys(sources.size() * width);
        auto headKey = [&](std::size_t r) { return headKeys.data() + r * width; };
        auto later = [&](std::size_t a, std::size_t b) {
            if (order_.less(headKey(b), headKey(a))) return true;
            return !order_.less(headKey(a), headKey(b)) && b < a;
        };
        std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(later)> heads(later);
        auto waitWithHead = [&](std::size_t r) {
            if (!sources[r].current()) return;
            order_.key.make(sources[r].current(), headKey(r));
            heads.push(r);
        };
        for (std::size_t r = 0; r < sources.size(); ++r) waitWithHead(r);
        while (!heads.empty()) {
            const std::size_t r = heads.top();
            heads.pop();
            RecordSource& source = sources[r];
            do {
                target_.put(source.current(), 1);
                source.advance();
            } while (source.current() && !order_.isHead(source.current()));
            waitWithHead(r);
        }
    }

    const GroupOrder& order_;
    std::size_t capacity_;   // records the memory holds
    std::vector<std::uint8_t> memory_;
    std::size_t held_ = 0;
    std::vector<Group> groups_;   // the groups in memory, in table order
    std::vector<std::uint8_t> keys_;   // the key of each of them
    bool headSeen_ = false;
    bool streaming_ = false;      // the last run is a group longer than the memory, still growing
    RecordSink& target_;
    std::function<void(Descriptor&)> openSpill_;
    std::function<void(int error)> spillFailed_;
    Descriptor spillFile_;
    std::optional<RecordSink> spill_;
    std::vector<Run> runs_;
};

}  // namespace

void DbfTable::appendSortedGroups(DbfTable& target, const GroupKey& key, const GroupHead& isHead,
                                  std::size_t memoryBytes, const std::string& spillFolder) {
    if (&target == this) throw TableError(fileName_ + ": a table cannot be sorted into itself.");
    target.requireWritable();
    if (target.recordLength_ != recordLength_)
        throw TableError(fileName_ + ": its records do not fit into " + target.fileName_ + ".");
    beforeLongWait();
    leaveRecord();
    flushBlock();
    target.leaveRecord();
    target.flushBlock();
    target.dropBlock();

    const std::size_t length = recordLength_;
    const long base = target.count_;
    RecordSink sink(length, [&target, base](std::uint64_t first, const std::uint8_t* data, std::size_t n) {
        target.writeAt(target.recordOffset(base + static_cast<long>(first) + 1), data, n * target.recordLength_);
    });
    const GroupOrder order{length, key, isHead};
    GroupSorter sorter(
        order, memoryBytes, sink,
        [&](Descriptor& spill) {
            if (int error = openSpillFile(spillFolder, spill)) ioFailed("sorting", error);
        },
        [&](int error) { ioFailed("sorting", error); });

    RecordSource records(
        length, kPieceBytes,
        [this, length](std::uint64_t first, std::uint8_t* data, std::size_t n) {
            readAt(recordOffset(static_cast<long>(first) + 1), data, n * length);
        },
        0, static_cast<std::uint64_t>(count_));
    for (; records.current(); records.advance()) sorter.add(records.current());
    sorter.finish();
    sink.flush();

    if (sink.count() > 0) {
        target.count_ = target.diskRecords_ = base + static_cast<long>(sink.count());
        target.writeEndMarker(target.count_);
        target.headerChanged_ = target.countChanged_ = true;
    }
    target.goTop();
    goTop();
}
