// The one place where DOS-style paths become host paths: backslashes,
// drive letters through the installation's dosdevices/ folder, letter case
// of existing components, and the names that tables may supply.
#pragma once

#include <string>
#include <string_view>

// The host path for a DOS-style path (relative paths stay relative to the
// current folder, which is the installation folder).
std::string hostPath(std::string_view dosPath);

// True when a name taken from a table (DOSNAME, DFILE, DIRFILE) can be used
// as one path component: not empty, no '/', '\\', ':' or NUL, not "." or "..".
bool isPlainFileName(std::string_view name);

// Raises MessageError naming the file when isPlainFileName is false.
void requirePlainFileName(std::string_view name);
