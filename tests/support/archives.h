// Test support: archives made by the real archivers (zip, 7zz, arj, jlha),
// from members written into a staging folder first, so that each member is
// stored under its plain name.
//
//   makeArchive(ArchiveKind::zip, "FILES/UP/NEW.ZIP", {{"FILE_ID.DIZ", "A tool\r\n"}, {"TOOL.EXE", "MZ"}});
#pragma once

#include <string>
#include <vector>

enum class ArchiveKind { zip, sevenZip, arj, lha };

struct ArchiveMember {
    std::string name;
    std::string contents;
    // When not empty, the member is a symbolic link to this target instead.
    std::string linkTarget = {};
};

// The archive at the path (relative to the current folder, or absolute);
// its folder must exist. std::runtime_error when the archiver fails.
void makeArchive(ArchiveKind kind, const std::string& archivePath, const std::vector<ArchiveMember>& members);

// The archive's usual extension: ZIP, 7Z, ARJ, LZH.
std::string extensionOf(ArchiveKind kind);
