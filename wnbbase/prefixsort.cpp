/*
 * Sorts by prefix with eight stable counting passes, lowest byte first, alternating between the
 * keys and a scratch vector.
 */
#include "wnbbase/prefixsort.h"

#include <array>
#include <utility>

void radixSortByPrefix(std::vector<PrefixKey>& keys) {
    if (keys.empty()) return;
    // All eight counts are taken in one pass over the keys.
    std::array<std::array<std::size_t, 256>, 8> counts{};
    for (const PrefixKey& key : keys)
        for (std::size_t b = 0; b < 8; ++b) ++counts[b][key.prefix >> (8 * b) & 0xff];
    std::vector<PrefixKey> moved(keys.size());
    for (std::size_t b = 0; b < 8; ++b) {
        std::array<std::size_t, 256>& next = counts[b];
        const unsigned shift = static_cast<unsigned>(8 * b);
        // When this byte's count equals the whole size, every key shares it, so the pass is
        // skipped.
        if (next[keys.front().prefix >> shift & 0xff] == keys.size()) continue;
        std::size_t at = 0;
        // Turns counts into start offsets: counts 3,1 become 0,3.
        for (std::size_t& n : next) at += std::exchange(n, at);
        for (const PrefixKey& key : keys) moved[next[key.prefix >> shift & 0xff]++] = key;
        keys.swap(moved);
    }
}
