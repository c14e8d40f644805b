// The loop of every batch operation of the command line: the check and
// clean, the sort and the import each work on one directory at a time, and
// this runs one of them on one directory or on every directory of an area.
#pragma once

#include <functional>

// One directory's part of a batch operation, for the directory number
// given: false when it reported that it could not do its work there; a
// failure (an exception) ends the whole run.
using DirectoryOperation = std::function<bool(long number)>;

// Runs the operation on directory `number`, or, when the number is below
// 1, on every directory from 1 to directoryCount() (asked only then), in
// order, going on past a directory that could not be done. False when any
// directory could not be done.
bool runOnDirectories(long number, const std::function<long()>& directoryCount, const DirectoryOperation& operation);
