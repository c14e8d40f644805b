// Builds the bytes of a table file by hand, as other dBASE writers (or a
// damaged disk) leave them, so that the engine can be shown odd tables.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct RawField {
    RawField(std::string name_, char type_, int width_, int decimals_ = 0)
        : name(std::move(name_)), type(type_), width(width_), decimals(decimals_) {}
    std::string name;
    char type = 'C';
    int width = 1;            // written modulo 256
    int decimals = 0;         // for C fields, Clipper's width / 256
    std::string nameTail;     // bytes after the name's NUL (left-over memory)
};

struct RawTable {
    std::uint8_t version = 0x03;
    std::vector<RawField> fields;
    std::vector<std::string> records;   // each with its deletion-flag byte
    std::optional<std::uint32_t> count;          // else the number of records
    std::optional<unsigned> recordLength;        // else what the fields add up to
    std::optional<unsigned> headerLength;        // written as given; else what the descriptors take
    std::size_t padding = 0;   // bytes between the terminator and the records
    bool endMarker = true;
    std::string trailer;       // bytes after the records (and the marker)

    // dBASE 7 (version level 4) puts 48-byte descriptors after a 68-byte header.
    bool level7() const { return (version & 0x07) == 4 && level7Layout; }
    bool level7Layout = false;

    std::string bytes() const {
        const std::size_t start = level7() ? 68 : 32, size = level7() ? 48 : 32, nameLength = level7() ? 32 : 11;
        unsigned length = 1;
        for (const RawField& f : fields) length += static_cast<unsigned>(f.width + (f.type == 'C' ? 256 * f.decimals : 0));
        std::string out(start, '\0');
        out[0] = static_cast<char>(version);
        out[1] = 95, out[2] = 3, out[3] = 21;
        std::uint32_t n = count.value_or(static_cast<std::uint32_t>(records.size()));
        for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<char>(n >> (8 * i));
        unsigned header = headerLength.value_or(static_cast<unsigned>(start + size * fields.size() + 1 + padding));
        unsigned record = recordLength.value_or(length);
        out[8] = static_cast<char>(header & 0xFF), out[9] = static_cast<char>(header >> 8);
        out[10] = static_cast<char>(record & 0xFF), out[11] = static_cast<char>(record >> 8);
        for (const RawField& f : fields) {
            std::string d(size, '\0');
            std::string name = f.name + std::string(1, '\0') + f.nameTail;
            d.replace(0, std::min(name.size(), nameLength), name.substr(0, nameLength));
            const std::size_t typeAt = level7() ? 32 : 11, widthAt = level7() ? 33 : 16;
            d[typeAt] = f.type;
            d[widthAt] = static_cast<char>(f.width & 0xFF);
            d[widthAt + 1] = static_cast<char>(f.decimals);
            out += d;
        }
        out += '\r';
        out += std::string(padding, '\0');
        for (const std::string& r : records) out += r;
        if (endMarker) out += '\x1A';
        return out + trailer;
    }
};
