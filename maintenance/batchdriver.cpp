/*
 * Runs a directory operation on one directory, or on each directory of the area in turn.
 */
#include "maintenance/batchdriver.h"

bool runOnDirectories(long number, const std::function<long()>& directoryCount, const DirectoryOperation& operation) {
    if (number > 0) return operation(number);
    const long count = directoryCount();
    bool allDone = true;
    // The operation comes first in the && so that a failed directory never stops the later ones
    // from running.
    for (long n = 1; n <= count; ++n) allDone = operation(n) && allDone;
    return allDone;
}
