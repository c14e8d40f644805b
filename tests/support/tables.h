// Test support: small tables written and read back through our own table
// layer, in the same line format as tests/oracle/dbf_dump.py prints, so a
// test can compare our reading with the oracles' line by line.
//
//   writeTable("CTL\\_DNAMES.DBF", "DISKNAME C 20; DRIVELETTE C 1; ONLINE L 1",
//              {{"MAIN", "C", "Y"}, {"*", "OLD", "E", "N"}});
//   EXPECT_EQ(readTable("CTL\\_DNAMES.DBF"), (Lines{" |MAIN|C|Y", "*|OLD|E|N"}));
//
// A row whose first value is "*" is stored marked deleted (the "*" is not a
// value). N fields take decimal texts (blank when empty), D fields CCYYMMDD
// or MM/DD/YY, the rest is stored as text. Folders are created as needed.
// The installation's own tables are written by their declared fields
// through support/installation.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wnbbase/database.h"

using Lines = std::vector<std::string>;
using Rows = std::vector<std::vector<std::string>>;

// "NAME C 12; SIZE N 4; DATE D 8" (decimals may follow the width).
void writeTable(const std::string& dosName, const std::string& fields, const Rows& rows);
void writeTable(const std::string& dosName, const std::vector<FieldDefinition>& fields, const Rows& rows);

// Appends rows to an existing table.
void appendRows(const std::string& dosName, const Rows& rows);

// One line per record: the deletion flag ('*' or ' ') and each value after a
// '|', texts without trailing blanks, numbers trimmed, dates CCYYMMDD,
// logicals as stored.
Lines readTable(const std::string& dosName);

// The lines of one field only, without flags: readColumn(t, "DOSNAME").
Lines readColumn(const std::string& dosName, const std::string& field);

// Writes a record count into a table file's header (a host path), as a
// writer that appended without counting, or a count cut short, leaves it.
void setRecordCount(const std::string& hostPath, std::uint32_t count);

// The oracle's lines for a host path, without its "fields" line.
Lines oracleTable(const std::string& reader, const std::string& hostPath);
