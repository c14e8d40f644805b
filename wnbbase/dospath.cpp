#include "wnbbase/dospath.h"

#include "wnbbase/errors.h"

// Placeholder until the full resolver lands: separators only.
std::string hostPath(std::string_view dosPath) {
    std::string path(dosPath);
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

bool isPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

void requirePlainFileName(std::string_view name) {
    if (!isPlainFileName(name)) throw MessageError("Invalid file name: \"" + std::string(name) + "\"");
}
