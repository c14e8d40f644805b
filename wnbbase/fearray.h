// Fixed-count array whose element access checks the index.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "wnbbase/errors.h"

template <typename T>
class FEArray {
public:
    // Value-initializes count elements, so a numeric T starts at zero.
    explicit FEArray(std::size_t count = 0) : elements_(count) {}

    // One element per character, holding the character's code (0 to 255).
    explicit FEArray(std::string_view text) {
        elements_.reserve(text.size());
        // Through unsigned char, a byte 0xE9 gives 233 rather than the negative value a signed
        // char holds.
        for (char c : text) elements_.push_back(static_cast<T>(static_cast<unsigned char>(c)));
    }

    std::size_t count() const noexcept { return elements_.size(); }

    T& operator[](long index) { return elements_[checked(index)]; }
    const T& operator[](long index) const { return elements_[checked(index)]; }

    auto begin() const noexcept { return elements_.begin(); }
    auto end() const noexcept { return elements_.end(); }

private:
    // The sign is tested before the cast, since -1 cast to size_t is the largest value; with count
    // 3, indexes 0 to 2 pass and any other raises MessageError.
    std::size_t checked(long index) const {
        if (index < 0 || static_cast<std::size_t>(index) >= elements_.size())
            throw MessageError("FEArray: range error");
        return static_cast<std::size_t>(index);
    }

    std::vector<T> elements_;
};
