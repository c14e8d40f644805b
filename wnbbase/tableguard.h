// Keeps a table open for a scope: opened on construction, closed on every
// way out. A failure passing through closes the table silently; the normal
// path calls close() so that a failing close is reported.
#pragma once

#include "wnbbase/database.h"

class OpenTable {
public:
    explicit OpenTable(DataBase& table) : table_(table) { table_.open(); }
    ~OpenTable() {
        if (!table_.isOpen()) return;
        try {
            table_.close();
        } catch (const MessageError&) {
            // Already leaving through another failure, or closed below.
        }
    }
    OpenTable(const OpenTable&) = delete;
    OpenTable& operator=(const OpenTable&) = delete;

    void close() { table_.close(); }

private:
    DataBase& table_;
};
