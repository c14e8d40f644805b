#include "catalog/dryrun.h"

#include <filesystem>

#include "wnbbase/asciitext.h"
#include "wnbbase/errors.h"
#include "wnbbase/fileops.h"

namespace {

std::string temporaryFilesFolder() {
    std::error_code failure;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(failure);
    return failure ? std::string("/tmp/") : folder.string() + "/";
}

}  // namespace

DryRun::DryRun() : folder_(temporaryFilesFolder()) {}

// One flat name per table, its letters folded: the tables' own names are
// matched without regard to case, and DIRFILES\1\FILES001.DBF is the same
// table however a log record spells it.
std::string DryRun::shadowName(std::string_view table) const {
    std::string name = upperCaseAscii(table);
    for (char& c : name)
        if (c == '\\' || c == '/' || c == ':') c = '_';
    return folder_.path() + name;
}

std::string DryRun::shadowOf(std::string_view table) {
    const std::string shadow = shadowName(table);
    if (shadows_.insert(shadow).second && fileExists(table)) {
        // A shadow goes with the run: it need not reach the disk.
        if (int error = copyFileAsNew(table, shadow, CopyAccess::ownWritable)) {
            shadows_.erase(shadow);
            throw MessageError("Can't copy " + std::string(table) + " for the dry run: " + SystemError(error).text());
        }
    }
    return shadow;
}

bool DryRun::hasShadow(std::string_view table) const { return shadows_.contains(shadowName(table)); }
