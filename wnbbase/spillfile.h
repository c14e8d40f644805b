// Unnamed files for the records a sort moves: gone when closed, also when
// the program dies meanwhile.
#pragma once

#include <string>

#include "wnbbase/descriptor.h"

// The folder for spill files when the caller has none in mind: $TMPDIR,
// else /tmp.
std::string temporaryFolder();

// Opens an unnamed file for reading and writing in the folder (a host
// path). Returns 0 or the error number.
int openSpillFile(const std::string& folder, Descriptor& spill);
