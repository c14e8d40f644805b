/*
 * Reads the archiver table, fills a command template and runs the archiver under limits, then puts
 * the way the run ended into words. fillCommandTemplate picks, for each placeholder in turn, an
 * occurrence that no earlier pick overlaps. It records each pick as a Span pointing at its quoted
 * value, sorts the spans by position and splices the values in during one left-to-right pass.
 * runArchiver caps the folder size by the free space and gives the process runner a check that
 * measures the folder; problemText uses the last of those measurements to tell which limit was
 * passed.
 */
#include "maintenance/archivers.h"

#include <algorithm>

#include "catalog/controltables.h"
#include "catalog/configuration.h"
#include "wnbbase/asciitext.h"
#include "wnbbase/database.h"
#include "wnbbase/errors.h"
#include "wnbbase/tableguard.h"
#include "wnbbase/workfolder.h"

namespace {

constexpr std::uint64_t kilobyte = 1024;
constexpr std::uint64_t megabyte = 1024 * kilobyte;

// A unit is used only for exact multiples: 16777216 gives "16 MB", 2048 gives "2 KB", and 1536
// gives "1536 bytes".
std::string sizeText(std::uint64_t bytes) {
    if (bytes >= megabyte && bytes % megabyte == 0) return std::to_string(bytes / megabyte) + " MB";
    if (bytes >= kilobyte && bytes % kilobyte == 0) return std::to_string(bytes / kilobyte) + " KB";
    return std::to_string(bytes) + " bytes";
}

struct Span {
    std::size_t at;
    std::size_t length;
    const std::string* value;
};

// The ranges are half-open: a span at 5 of length 8 covers 5 to 12, so it overlaps a placeholder
// at 12 but not one at 13.
bool overlaps(const Span& a, std::size_t at, std::size_t length) {
    return at < a.at + a.length && a.at < at + length;
}

// The first occurrence of the placeholder that no earlier one has taken a
// part of.
std::optional<std::size_t> findFree(std::string_view text, std::string_view placeholder,
                                    const std::vector<Span>& taken) {
    for (std::size_t from = 0;;) {
        std::size_t at = text.find(placeholder, from);
        if (at == std::string_view::npos) return std::nullopt;
        bool free = std::none_of(taken.begin(), taken.end(),
                                 [&](const Span& span) { return overlaps(span, at, placeholder.size()); });
        if (free) return at;
        // Going on from one past the hit also finds occurrences that start inside the rejected
        // one. In "%SOURCE%DESTPATH%", "%DESTPATH%" first matches at 7, sharing the percent sign
        // that ends "%SOURCE%", so it is passed over and no free occurrence is left.
        from = at + 1;
    }
}

// The stop's reason in words.
std::string problemText(const ProcessResult& process, const UnpackLimits& limits, const FolderUsage& seen,
                        std::uint64_t folderCap, std::string_view archiveName) {
    std::string name(archiveName);
    switch (process.end) {
    case ProcessEnd::finished:
        return {};
    case ProcessEnd::notStarted:
        return name + ": the archiver could not be started: " + SystemError(process.error).text() + ".";
    case ProcessEnd::timedOut:
        return name + ": the archiver was stopped after " + std::to_string(limits.runTime.count()) +
               (limits.runTime.count() == 1 ? " second." : " seconds.");
    case ProcessEnd::fileTooLarge:
        return name + ": the archiver was stopped: a file it unpacked is larger than " + sizeText(limits.fileBytes) +
               ".";
    case ProcessEnd::overLimit:
        // seen holds the last measurement taken by the overLimit check, so too many entries is
        // reported first, and otherwise the byte cap that was passed.
        if (seen.entries > limits.entries)
            return name + ": the archiver was stopped: it unpacked more than " + std::to_string(limits.entries) +
                   " files.";
        return name + ": the archiver was stopped: it unpacked more than " + sizeText(folderCap) + ".";
    }
    return {};
}

}  // namespace

std::string workFolderParent() {
    const std::string& folder = theConfiguration.temporaryFolder();
    if (folder.empty()) throw MessageError("CTL\\_TEMPDIR.DBF names no folder for work files (TEMPDIR is empty).");
    return folder;
}

std::string archiveExtension(std::string_view fileName) {
    // This takes the first dot, not the last: "A.TAR.GZ" gives "TAR.GZ", while "README" and
    // "README." give an empty extension.
    std::size_t dot = fileName.find('.');
    return dot == std::string_view::npos ? std::string() : std::string(fileName.substr(dot + 1));
}

bool locateArchiver(DataBase& archivers, std::string_view extension) {
    archivers.goTop();
    return !archivers.locate(Archivers::extension.name, extension, true);
}

ArchiverCommands::ArchiverCommands() {
    DataBase table(Archivers::fileName);
    OpenTable open(table);
    DataField extension = table.field(Archivers::extension.name);
    DataField command = table.field(Archivers::command.name);
    // Records are kept in table order, so find returns the first record for an extension.
    for (table.goTop(); !table.eof(); table.skip(1)) commands_.emplace_back(extension.getText(3), command.getText(3));
    open.close();
}

std::optional<std::string> ArchiverCommands::find(std::string_view extension) const {
    for (const auto& [known, command] : commands_)
        if (equalIgnoringCase(known, extension)) return command;
    return std::nullopt;
}

std::string fillCommandTemplate(std::string_view commandTemplate, const CommandValues& values) {
    const std::string quoted[] = {shellQuoted(values.source), shellQuoted(values.destinationPath),
                                  shellQuoted(values.destinationFile)};
    const std::string_view placeholders[] = {"%SOURCE%", "%DESTPATH%", "%DESTFILE%"};
    std::vector<Span> spans;
    for (std::size_t i = 0; i < 3; ++i)
        if (auto at = findFree(commandTemplate, placeholders[i], spans))
            spans.push_back({*at, placeholders[i].size(), &quoted[i]});
    // Sorting by position lets the splice below copy the template once; since spans never overlap,
    // from never passes span.at. For "x %DESTPATH% %SOURCE%" the spans at 2 and 13 give "x ", the
    // quoted path, " " and then the quoted source.
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.at < b.at; });

    std::string command;
    std::size_t from = 0;
    for (const Span& span : spans) {
        command.append(commandTemplate.substr(from, span.at - from));
        command += *span.value;
        from = span.at + span.length;
    }
    command.append(commandTemplate.substr(from));
    return command;
}

UnpackLimits UnpackLimits::forDescription() {
    return {megabyte, 16 * megabyte, 1000, std::chrono::seconds(120)};
}

UnpackLimits UnpackLimits::forViewer() {
    return {256 * megabyte, 1024 * megabyte, 5000, std::chrono::seconds(300)};
}

UnpackResult runArchiver(const std::string& command, const std::string& folder, const UnpackLimits& limits,
                         ProcessOutput output, std::string_view archiveName) {
    // Never more than half of what is free, so that a run cannot fill the disk.
    std::uint64_t folderCap = limits.folderBytes;
    // A free-space answer of 0 leaves the configured limit as it is; with 1024 MB configured and
    // 600 MB free, the cap is 300 MB.
    if (std::uint64_t free = freeDiskBytes(folder); free > 0) folderCap = std::min(folderCap, free / 2);

    FolderUsage seen;
    ProcessLimits processLimits;
    processLimits.fileBytes = limits.fileBytes;
    processLimits.runTime = limits.runTime;
    // The lambda captures locals by reference; each time the runner calls it, seen is replaced
    // with the folder's current usage.
    processLimits.overLimit = [&] {
        seen = folderUsage(folder, limits.entries);
        return seen.bytes > folderCap || seen.entries > limits.entries;
    };

    UnpackResult result;
    result.process = runCommandLine(command, folder, processLimits, output);
    result.problem = problemText(result.process, limits, seen, folderCap, archiveName);
    return result;
}
