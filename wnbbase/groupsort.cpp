// The sort of groups of records from one table into another
// (DbfTable::appendSortedGroups): runs of whole groups are sorted in memory
// and, when the table is longer than the sort memory, kept in an unnamed
// spill file and merged. Every file is read and written in big pieces, in
// order, so that a listing of any length costs a few sequential passes.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <functional>
#include <optional>
#include <queue>
#include <utility>
#include <vector>

#include "wnbbase/dbfengine.h"
#include "wnbbase/longwait.h"
#include "wnbbase/prefixsort.h"
#include "wnbbase/spillfile.h"
#include "wnbbase/systemcalls.h"

namespace {

// What one read or write of records moves at most.
constexpr std::size_t kPieceBytes = 1 << 20;
// How much of the target is written before its writing back to disk is
// started.
constexpr std::uint64_t kWriteBackBytes = 8 << 20;

// Moves `count` records between memory and a file, the first of them being
// the file's record `first` (0-based, of the stretch the caller means).
using ReadRecords = std::function<void(std::uint64_t first, std::uint8_t* data, std::size_t count)>;
using WriteRecords = std::function<void(std::uint64_t first, const std::uint8_t* data, std::size_t count)>;

std::size_t recordsIn(std::size_t bytes, std::size_t recordLength) {
    return std::max<std::size_t>(1, bytes / recordLength);
}

// Records put one after the other into a file, written a piece at a time;
// a long stretch goes without a copy.
class RecordSink {
public:
    RecordSink(std::size_t recordLength, WriteRecords write)
        : length_(recordLength), capacity_(recordsIn(kPieceBytes, recordLength)), buffer_(capacity_ * recordLength),
          write_(std::move(write)) {}

    void put(const std::uint8_t* records, std::size_t count) {
        if (count >= capacity_) {
            flush();
            write_(written_, records, count);
            written_ += count;
            return;
        }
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
    const std::uint8_t* current() const { return at_ < held_ ? record(at_) : nullptr; }

    // Puts the current record and those after it up to the next head (or
    // the end of the stretch) into the sink, as few pieces as they lie in.
    void passGroup(RecordSink& sink, const GroupHead& isHead) {
        std::size_t from = at_++;
        for (;; ++at_) {
            if (at_ == held_) {
                sink.put(record(from), at_ - from);
                fill();
                from = 0;
                if (held_ == 0) return;
            }
            if (isHead(record(at_))) break;
        }
        sink.put(record(from), at_ - from);
    }

private:
    const std::uint8_t* record(std::size_t index) const { return buffer_.data() + index * length_; }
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

// A group's key as it is compared: made ascending (a descending key has
// its bytes inverted), its first eight bytes as one number, so that most
// comparisons are one of numbers; the rest of a longer key in `rest`.
class Keys {
public:
    explicit Keys(const GroupKey& key) : key_(key), made_(key.width) {}

    std::size_t restWidth() const { return key_.width > 8 ? key_.width - 8 : 0; }
    // Makes the key of a head; its rest goes to `rest` (restWidth bytes).
    std::uint64_t make(const std::uint8_t* head, std::uint8_t* rest) {
        key_.make(head, made_.data());
        if (key_.descending)
            for (std::uint8_t& byte : made_) byte = static_cast<std::uint8_t>(~byte);
        const std::uint64_t prefix =
            leadingBytes({reinterpret_cast<const char*>(made_.data()), made_.size()});
        if (restWidth() > 0) std::memcpy(rest, made_.data() + 8, restWidth());
        return prefix;
    }
    // Compares two made keys: negative, zero or positive.
    int compare(std::uint64_t prefixA, const std::uint8_t* restA, std::uint64_t prefixB,
                const std::uint8_t* restB) const {
        if (prefixA != prefixB) return prefixA < prefixB ? -1 : 1;
        return restWidth() > 0 ? std::memcmp(restA, restB, restWidth()) : 0;
    }

private:
    const GroupKey& key_;
    std::vector<std::uint8_t> made_;
};

// Takes the records in table order and writes them to the target in the
// order of their groups. The records before the first head go straight
// through, and records marked deleted are left out. The groups are
// collected in memory; when it is full, all of them but the last (which
// may go on) are sorted and written to the spill file as one run, and the
// last stays for the next run. A group that fills the memory alone goes
// to the spill file as a run of its own, and its further records after
// it. At the end a sort that needed no run writes its groups straight to
// the target; else the groups still in memory are the last run, and the
// runs are merged, the earlier run first among equal keys, which keeps the
// sort stable.
class GroupSorter {
public:
    GroupSorter(std::size_t recordLength, const GroupKey& key, const GroupHead& isHead, std::size_t memoryBytes,
                RecordSink& target, std::function<void(Descriptor&)> openSpill,
                std::function<void(int error)> spillFailed)
        : length_(recordLength), keys_(key), isHead_(isHead),
          capacity_(std::max<std::size_t>(2, memoryBytes / recordLength)), memory_(capacity_ * recordLength),
          target_(target), openSpill_(std::move(openSpill)), spillFailed_(std::move(spillFailed)) {}

    // Where the next records are to be read, and how many fit there.
    std::uint8_t* space() { return record(held_); }
    std::size_t room() {
        if (held_ == capacity_) makeRoom();
        return capacity_ - held_;
    }
    // Takes the n records just read into space().
    void took(std::size_t n) {
        std::size_t kept = held_;
        for (std::size_t at = held_; at < held_ + n; ++at) {
            const std::uint8_t* incoming = record(at);
            if (incoming[dbf::record.deletionFlag] == dbf::deleted) continue;
            const bool head = isHead_(incoming);
            if (!headSeen_) {
                if (!head) {
                    target_.put(incoming, 1);
                    continue;
                }
                headSeen_ = true;
            }
            if (streaming_) {
                if (!head) {
                    spill().put(incoming, 1);
                    continue;
                }
                endRun();
                streaming_ = false;
            }
            if (head) {
                groups_.push_back({0, static_cast<std::uint32_t>(kept), 0});
                rests_.resize(groups_.size() * keys_.restWidth());
                groups_.back().prefix = keys_.make(incoming, rest(groups_.size() - 1));
            }
            if (kept != at) std::memcpy(record(kept), incoming, length_);
            ++kept;
            ++groups_.back().count;
        }
        held_ = kept;
    }

    void finish() {
        if (streaming_) endRun();
        if (runs_.empty()) {
            putInOrder(target_, sortedGroups(groups_.size()));
            return;
        }
        spill().flush();
        merge();
    }

private:
    struct Group {
        std::uint64_t prefix;   // of its key
        std::uint32_t first;    // in memory_
        std::uint32_t count;
    };
    struct Run {
        std::uint64_t first;   // in the spill file
        std::uint64_t count;
    };

    std::uint8_t* record(std::size_t index) { return memory_.data() + index * length_; }
    std::uint8_t* rest(std::size_t group) { return rests_.data() + group * keys_.restWidth(); }
    void put(RecordSink& sink, const Group& group) { sink.put(record(group.first), group.count); }
    // Asks for the start of a group to be brought into the cache: groups
    // in key order lie all over the memory, and waiting for each in turn
    // would cost more than copying it.
    void prefetch(const Group& group) {
        const std::size_t bytes = std::min<std::size_t>(group.count * length_, 512);
        for (std::size_t at = 0; at < bytes; at += 64) __builtin_prefetch(record(group.first) + at);
    }
    // Puts the groups into the sink in the order given.
    void putInOrder(RecordSink& sink, const std::vector<std::uint32_t>& order) {
        constexpr std::size_t ahead = 8;
        for (std::size_t i = 0; i < order.size(); ++i) {
            if (i + ahead < order.size()) prefetch(groups_[order[i + ahead]]);
            put(sink, groups_[order[i]]);
        }
    }

    // The memory is full. Writes the groups but the last as a run and keeps
    // the last, which may go on; when it fills the memory alone, it becomes
    // a run of its own that goes on in the spill file.
    void makeRoom() {
        if (groups_.size() == 1) {
            startRun();
            put(spill(), groups_.front());
            streaming_ = true;
            groups_.clear();
            rests_.clear();
            held_ = 0;
            return;
        }
        writeRun(groups_.size() - 1);
        Group last = groups_.back();
        std::memmove(record(0), record(last.first), last.count * length_);
        std::memmove(rest(0), rest(groups_.size() - 1), keys_.restWidth());
        last.first = 0;
        groups_.assign(1, last);
        rests_.resize(keys_.restWidth());
        held_ = last.count;
    }

    // The first `count` groups in key order; equal keys in table order:
    // by the prefixes, then groups of equal prefixes by the rest of their
    // keys.
    std::vector<std::uint32_t> sortedGroups(std::size_t count) {
        std::vector<PrefixKey> entries(count);
        for (std::size_t i = 0; i < count; ++i) entries[i] = {groups_[i].prefix, static_cast<std::uint32_t>(i)};
        radixSortByPrefix(entries);
        if (keys_.restWidth() > 0)
            sortRunsOfEqualPrefix(entries, [&](const PrefixKey& a, const PrefixKey& b) {
                const int order = std::memcmp(rest(a.index), rest(b.index), keys_.restWidth());
                return order != 0 ? order < 0 : a.index < b.index;
            });
        std::vector<std::uint32_t> sorted(count);
        for (std::size_t i = 0; i < count; ++i) sorted[i] = entries[i].index;
        return sorted;
    }

    void writeRun(std::size_t count) {
        startRun();
        putInOrder(spill(), sortedGroups(count));
        endRun();
    }

    RecordSink& spill() {
        if (!spill_) {
            openSpill_(spillFile_);
            const int fd = spillFile_.get();
            const std::size_t length = length_;
            spill_.emplace(length, [this, fd, length](std::uint64_t first, const std::uint8_t* data, std::size_t n) {
                if (int error = sys::pwrite(fd, first * length, data, n * length)) spillFailed_(error);
            });
        }
        return *spill_;
    }
    void startRun() { runs_.push_back({spill().count(), 0}); }
    void endRun() { runs_.back().count = spill().count() - runs_.back().first; }

    // Each run starts with a head; the run whose head is least (the earlier
    // one among equal keys) gives its group next. The groups still in
    // memory are the last run, taken from where they are.
    void merge() {
        const std::size_t length = length_;
        const int fd = spillFile_.get();
        ReadRecords read = [this, fd, length](std::uint64_t first, std::uint8_t* data, std::size_t n) {
            std::size_t got = 0;
            const int error = sys::pread(fd, first * length, data, n * length, got);
            if (error != 0 || got < n * length) spillFailed_(error != 0 ? error : EIO);
        };
        // The readers share as much memory again as the sort memory.
        const std::size_t piece = std::clamp<std::size_t>(capacity_ * length / runs_.size(), length, kPieceBytes);
        std::vector<RecordSource> sources;
        sources.reserve(runs_.size());
        for (const Run& run : runs_) sources.emplace_back(length, piece, read, run.first, run.count);
        const std::size_t inMemory = sources.size();
        const std::vector<std::uint32_t> last = sortedGroups(groups_.size());
        std::size_t nextOfLast = 0;

        // The key of each run's current head.
        std::vector<std::uint64_t> prefixes(inMemory + 1);
        std::vector<std::uint8_t> rests((inMemory + 1) * keys_.restWidth());
        auto restOf = [&](std::size_t r) { return rests.data() + r * keys_.restWidth(); };
        auto later = [&](std::size_t a, std::size_t b) {
            const int order = keys_.compare(prefixes[a], restOf(a), prefixes[b], restOf(b));
            return order != 0 ? order > 0 : a > b;
        };
        std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(later)> heads(later);
        auto waitWithHead = [&](std::size_t r) {
            if (r == inMemory) {
                if (nextOfLast == last.size()) return;
                const std::uint32_t g = last[nextOfLast];
                prefixes[r] = groups_[g].prefix;
                std::memcpy(restOf(r), rest(g), keys_.restWidth());
                if (nextOfLast + 1 < last.size()) prefetch(groups_[last[nextOfLast + 1]]);
            } else {
                if (!sources[r].current()) return;
                prefixes[r] = keys_.make(sources[r].current(), restOf(r));
            }
            heads.push(r);
        };
        for (std::size_t r = 0; r <= inMemory; ++r) waitWithHead(r);
        while (!heads.empty()) {
            const std::size_t r = heads.top();
            heads.pop();
            if (r == inMemory)
                put(target_, groups_[last[nextOfLast++]]);
            else
                sources[r].passGroup(target_, isHead_);
            waitWithHead(r);
        }
    }

    std::size_t length_;
    Keys keys_;
    const GroupHead& isHead_;
    std::size_t capacity_;   // records the memory holds
    std::vector<std::uint8_t> memory_;
    std::size_t held_ = 0;
    std::vector<Group> groups_;       // the groups in memory, in table order
    std::vector<std::uint8_t> rests_;   // the rest of the key of each of them
    bool headSeen_ = false;
    bool streaming_ = false;   // the last run is a group longer than the memory, still growing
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
    // The target goes to disk as it grows, so that forcing it there at the
    // end has little left to wait for.
    std::uint64_t writtenBack = target.recordOffset(base + 1);
    RecordSink sink(length, [&target, base, &writtenBack](std::uint64_t first, const std::uint8_t* data,
                                                          std::size_t n) {
        const std::uint64_t offset = target.recordOffset(base + static_cast<long>(first) + 1);
        target.writeAt(offset, data, n * target.recordLength_);
        const std::uint64_t end = offset + n * target.recordLength_;
        if (end - writtenBack >= kWriteBackBytes) {
            // Only a later fsync can tell whether the data reached the disk.
            sys::startWriteBack(target.file_.get(), writtenBack, end - writtenBack);
            writtenBack = end;
        }
    });
    GroupSorter sorter(
        length, key, isHead, memoryBytes, sink,
        [&](Descriptor& spill) {
            if (int error = openSpillFile(spillFolder, spill)) ioFailed("sorting", error);
        },
        [&](int error) { ioFailed("sorting", error); });

    // The records are read straight into the sort's memory.
    const std::size_t piece = recordsIn(kPieceBytes, length);
    for (long next = 1; next <= count_;) {
        const std::size_t n = std::min({piece, sorter.room(), static_cast<std::size_t>(count_ - next + 1)});
        readAt(recordOffset(next), sorter.space(), n * length);
        sorter.took(n);
        next += static_cast<long>(n);
    }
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
