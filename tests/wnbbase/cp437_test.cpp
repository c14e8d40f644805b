// Names read from the disk, in the code page the tables hold names in.
#include "wnbbase/cp437.h"

#include <gtest/gtest.h>

namespace {

TEST(FileNameToCp437, TranslatesUtf8AndTakesRawBytes) {
    const struct {
        const char* disk;
        const char* table;
        bool exact;
    } cases[] = {
        {"README.TXT", "README.TXT", true},
        {"CAF\xC3\x89.TXT", "CAF\x90.TXT", true},   // UTF-8 É, code page 0x90
        {"caf\xC3\xA9.txt", "caf\x82.txt", true},   // é
        {"CAF\x90.TXT", "CAF\x90.TXT", true},       // the raw code page byte: not UTF-8
        {"\xE2\x96\x91.BIN", "\xB0.BIN", true},     // a shade character
        {"\xE2\x82\xAC.TXT", "?.TXT", false},       // the euro sign has no code page form
        {"\xF0\x9F\x98\x80", "?", false},           // nor has an emoji
        {"TAB\tNAME", "TAB?NAME", false},           // control characters are no name
        {"RAW\x01\x90", "RAW?\x90", false},
        {"\xC0\xAF", "\xC0\xAF", true},             // an overlong form is not UTF-8: raw bytes
        {"\xED\xA0\x80", "\xED\xA0\x80", true},     // nor is a surrogate
        {"\xC3", "\xC3", true},                     // nor a cut sequence
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.disk);
        Cp437Name name = fileNameToCp437(c.disk);
        EXPECT_EQ(name.text, c.table);
        EXPECT_EQ(name.exact, c.exact);
    }
}

}  // namespace
