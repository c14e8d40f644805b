// Guards for tables whose life is a scope.
//
// OpenTable keeps a table open for a scope: opened on construction, closed
// on every way out. A failure passing through closes the table silently;
// the normal path calls close() so that a failing close is reported.
//
// TemporaryTable stands for a table file that only lives for a scope (a
// work table, a new table written under a temporary name): on every way
// out it is closed and its file removed, silently (nothing is lost if a
// work file stays behind), unless keep() said that the file is wanted (or
// is no longer there: renamed over the file it replaces).
#pragma once

#include "wnbbase/database.h"
#include "wnbbase/fileops.h"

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

class TemporaryTable {
public:
    // The table need not exist yet; it is usually created after the guard.
    explicit TemporaryTable(DataBase& table) noexcept : table_(table) {}
    ~TemporaryTable() {
        if (kept_) return;
        try {
            table_.close();
        } catch (const MessageError&) {
            // The file goes anyway; the failure in flight is the one to tell.
        }
        removeFile(table_.fileName());
    }
    TemporaryTable(const TemporaryTable&) = delete;
    TemporaryTable& operator=(const TemporaryTable&) = delete;

    // The file stays as it is, open or not.
    void keep() noexcept { kept_ = true; }

private:
    DataBase& table_;
    bool kept_ = false;
};
