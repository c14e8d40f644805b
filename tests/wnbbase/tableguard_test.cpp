// The table guards: a temporary table goes on every way out unless kept.
#include "wnbbase/tableguard.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/tempdir.h"
#include "wnbbase/fileops.h"

namespace {

void createWorkTable(DataBase& table) {
    table.addField("NAME", 'C', 8);
    table.create();
    table.appendBlank();
}

TEST(TemporaryTable, GoesOnEveryWayOutUnlessKept) {
    TempDir dir(true);
    DataBase table("WORK.SRT");
    try {
        TemporaryTable guard(table);
        createWorkTable(table);
        throw std::runtime_error("a failure passing through");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(table.isOpen());
    EXPECT_FALSE(fileExists("WORK.SRT"));

    {
        TemporaryTable guard(table);
        createWorkTable(table);
        guard.keep();
    }
    EXPECT_TRUE(table.isOpen()) << "a kept table is left as it is";
    table.close();
    EXPECT_TRUE(fileExists("WORK.SRT"));

    {
        TemporaryTable guard(table);
        table.open();
    }
    EXPECT_FALSE(fileExists("WORK.SRT"));

    // A guard whose table was never created removes nothing else.
    DataBase never("NEVER.SRT");
    { TemporaryTable guard(never); }
    EXPECT_FALSE(fileExists("NEVER.SRT"));
}

}  // namespace
