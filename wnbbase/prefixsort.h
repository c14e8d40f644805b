// Sorting by the first eight bytes of each key taken as one number: most
// keys already differ there, so a radix sort of those numbers puts them
// nearly in order, and only runs of keys that agree in them are compared
// in full.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

// A key's first eight bytes, and the index of what it keys.
struct PrefixKey {
    std::uint64_t prefix;
    std::uint32_t index;
};

// The first eight bytes as one number that orders as the bytes do (bytes
// past the end count as zero).
inline std::uint64_t leadingBytes(std::string_view bytes) {
    std::uint64_t prefix = 0;
    for (std::size_t i = 0; i < 8; ++i) prefix = prefix << 8 | (i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0u);
    return prefix;
}

// Orders the keys by prefix, keys of equal prefix staying in the order
// given: a radix sort, a byte at a time from the last; a byte that every
// prefix shares moves nothing and is passed over.
void radixSortByPrefix(std::vector<PrefixKey>& keys);

// Orders each run of keys of equal prefix by less.
template <class Less>
void sortRunsOfEqualPrefix(std::vector<PrefixKey>& keys, Less less) {
    for (auto run = keys.begin(); run != keys.end();) {
        const auto end =
            std::find_if(run + 1, keys.end(), [&](const PrefixKey& key) { return key.prefix != run->prefix; });
        if (end - run > 1) std::sort(run, end, less);
        run = end;
    }
}
