// The layout of a dBASE table file, declared once by name: the header, the
// field descriptors (dBASE III to 5, FoxPro and Clipper, and dBASE 7's),
// the records and the marks between them. The engine reads and writes the
// file through these names and the table inspector reports through them, so
// no offset of the format stands anywhere else as a number.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dbf {

// A run of bytes within a header, a descriptor or a record. Numbers are
// unsigned and little-endian.
struct Bytes {
    std::size_t at;
    std::size_t width;

    constexpr std::size_t end() const { return at + width; }
    // The largest number the bytes can hold.
    constexpr std::uint32_t largest() const {
        return width >= 4 ? 0xFFFFFFFFu : (std::uint32_t{1} << (8 * width)) - 1;
    }
    std::uint32_t number(const std::uint8_t* base) const {
        std::uint32_t value = 0;
        for (std::size_t i = width; i-- > 0;) value = value << 8 | base[at + i];
        return value;
    }
    void putNumber(std::uint8_t* base, std::uint32_t value) const {
        for (std::size_t i = 0; i < width; ++i) base[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
};

// The table header at the start of the file.
struct HeaderLayout {
    std::size_t size;
    Bytes version;        // the writer and its memo kind; the low three bits are the level
    Bytes updateYear;     // the date of the last update: years since 1900,
    Bytes updateMonth;    //   the month
    Bytes updateDay;      //   and the day
    Bytes recordCount;
    Bytes headerLength;   // where the records begin
    Bytes recordLength;   // the deletion flag and the fields
    Bytes codePageMark;   // the language driver: the writer's code page, 0 for none
};
inline constexpr HeaderLayout header{32, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 4}, {8, 2}, {10, 2}, {29, 1}};

// The field descriptors: one after the other from `start`, ended by the
// terminator (descriptorsEnd); the records begin at the header length.
struct DescriptorLayout {
    std::size_t start;
    std::size_t size;
    Bytes name;       // padded with NULs
    Bytes type;
    Bytes width;      // Clipper keeps a character field's width / 256 in the decimals
    Bytes decimals;

    // The header length of a table of that many fields: the descriptors and
    // their terminator.
    constexpr std::size_t headerLength(std::size_t fields) const { return start + fields * size + 1; }
};
// dBASE III to 5, FoxPro and Clipper: 32-byte descriptors after the header.
inline constexpr DescriptorLayout classicDescriptors{header.size, 32, {0, 11}, {11, 1}, {16, 1}, {17, 1}};
// dBASE 7: 48-byte descriptors with 32-byte names after a 68-byte header.
inline constexpr DescriptorLayout level7Descriptors{68, 48, {0, 32}, {32, 1}, {33, 1}, {34, 1}};

// Each record: the deletion flag, then the fields in the order of their
// descriptors, each at the sum of the widths before it.
struct RecordLayout {
    std::size_t deletionFlag;
    std::size_t fields;
};
inline constexpr RecordLayout record{0, 1};

inline constexpr std::uint8_t deleted = '*';         // the deletion flag's values
inline constexpr std::uint8_t notDeleted = ' ';
inline constexpr std::uint8_t descriptorsEnd = 0x0D;
inline constexpr std::uint8_t endOfFile = 0x1A;      // after the last record

// Version bytes and the code page mark the engine writes.
inline constexpr std::uint8_t dBaseIII = 0x03;
inline constexpr std::uint8_t codePage437 = 0x01;

// dBASE 7 marks itself as level 4 in the low bits of the version.
constexpr bool isLevel7(std::uint8_t version) { return (version & 0x07) == 4; }

}  // namespace dbf
