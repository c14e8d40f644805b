// The files that listing entries name. A DOSNAME is an 8.3 name in code
// page 437; the disk holds the name as Linux keeps it, usually in UTF-8 and
// without the dot that closes a name without extension.
#pragma once

#include <string>
#include <string_view>

// The listed name without the dot that closes an 8.3 name without
// extension ("README." is the file README); any other name as it is.
std::string diskFileName(std::string_view dosName);

// The path of the file that a listed name names in a folder (a DOS-style
// path ending in '\'): the first that exists of the name's own bytes, the
// name without its closing dot, and the UTF-8 spellings of both (a name
// beyond ASCII as copies and mounts write it). Empty when none exists.
std::string listedFilePath(std::string_view folder, std::string_view dosName);

// The path of the file that a listed name names in a folder, as
// listedFilePath finds it, or the name's own path when none exists, so that
// what fails to open it names the entry's file.
std::string listedOrOwnPath(std::string_view folder, std::string_view dosName);

// Where a file of that listed name goes in a folder: onto the file that
// already has the name, else under a new name without the closing dot,
// spelt in UTF-8.
std::string targetFilePath(std::string_view folder, std::string_view dosName);
