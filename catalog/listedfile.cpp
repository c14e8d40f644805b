/*
 * Maps a listed 8.3 name to a file path in a folder by trying several spellings in a fixed order.
 * The two fallbacks differ when nothing exists: listedOrOwnPath keeps the listed bytes, and
 * targetFilePath builds a new UTF-8 name.
 */
#include "catalog/listedfile.h"

#include "wnbbase/cp437.h"
#include "wnbbase/fileops.h"

std::string diskFileName(std::string_view dosName) {
    // The dot is dropped only when the first dot is also the last character: "README." becomes
    // README, while "A.B." and "." stay as they are.
    if (dosName.size() > 1 && dosName.find('.') == dosName.size() - 1)
        return std::string(dosName.substr(0, dosName.size() - 1));
    return std::string(dosName);
}

std::string listedFilePath(std::string_view folder, std::string_view dosName) {
    const std::string withoutDot = diskFileName(dosName);
    // The exact bytes win over another spelling of the same name.
    for (const std::string& name : {std::string(dosName), withoutDot, cp437TextToUtf8(dosName), cp437TextToUtf8(withoutDot)}) {
        // The folder is joined as it is, so it must already end in its separator.
        std::string path = std::string(folder) + name;
        if (fileExists(path)) return path;
    }
    return {};
}

std::string listedOrOwnPath(std::string_view folder, std::string_view dosName) {
    std::string existing = listedFilePath(folder, dosName);
    return existing.empty() ? std::string(folder) + std::string(dosName) : existing;
}

std::string targetFilePath(std::string_view folder, std::string_view dosName) {
    std::string existing = listedFilePath(folder, dosName);
    // A new file never keeps the closing dot and is spelt in UTF-8.
    return existing.empty() ? std::string(folder) + cp437TextToUtf8(diskFileName(dosName)) : existing;
}
