// Builds the bytes of a table file by hand, as other dBASE writers (or a
// damaged disk) leave them, so that the engine can be shown odd tables.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "wnbbase/dbflayout.h"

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
    bool level7() const { return dbf::isLevel7(version) && level7Layout; }
    bool level7Layout = false;

    std::string bytes() const {
        const dbf::DescriptorLayout& layout = level7() ? dbf::level7Descriptors : dbf::classicDescriptors;
        unsigned length = dbf::record.fields;
        for (const RawField& f : fields) length += static_cast<unsigned>(f.width + (f.type == 'C' ? 256 * f.decimals : 0));
        std::string out(layout.start, '\0');
        auto* head = reinterpret_cast<std::uint8_t*>(out.data());
        dbf::header.version.putNumber(head, version);
        dbf::header.updateYear.putNumber(head, 95);
        dbf::header.updateMonth.putNumber(head, 3);
        dbf::header.updateDay.putNumber(head, 21);
        dbf::header.recordCount.putNumber(head, count.value_or(static_cast<std::uint32_t>(records.size())));
        dbf::header.headerLength.putNumber(
            head, headerLength.value_or(static_cast<unsigned>(layout.headerLength(fields.size()) + padding)));
        dbf::header.recordLength.putNumber(head, recordLength.value_or(length));
        for (const RawField& f : fields) {
            std::string d(layout.size, '\0');
            std::string name = f.name + std::string(1, '\0') + f.nameTail;
            d.replace(layout.name.at, std::min(name.size(), layout.name.width), name.substr(0, layout.name.width));
            auto* descriptor = reinterpret_cast<std::uint8_t*>(d.data());
            layout.type.putNumber(descriptor, static_cast<std::uint8_t>(f.type));
            layout.width.putNumber(descriptor, static_cast<std::uint32_t>(f.width));   // modulo 256
            layout.decimals.putNumber(descriptor, static_cast<std::uint32_t>(f.decimals));
            out += d;
        }
        out += static_cast<char>(dbf::descriptorsEnd);
        out += std::string(padding, '\0');
        for (const std::string& r : records) out += r;
        if (endMarker) out += static_cast<char>(dbf::endOfFile);
        return out + trailer;
    }
};
