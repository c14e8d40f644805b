/*
 * Keeps a record of a batch run and turns it into a JSON document. ReportingOperations wraps each
 * batch operation: it calls beginDirectory, runs the real operation, then calls endDirectory, also
 * when the operation throws. While a directory's part is open, each line the run writes is filed
 * both in the run's messages and in that directory's messages. At the end, document builds the
 * JSON from what was collected and write stores it.
 */
#include "program/runreport.h"

#include <ctime>
#include <exception>

#include <nlohmann/json.hpp>

#include "wnbbase/cp437.h"
#include "wnbbase/datetime.h"
#include "wnbbase/fileops.h"

#ifndef VRK_VERSION
#error "VRK_VERSION names the project version"
#endif

namespace {

// Members in the order the documentation shows them.
using Json = nlohmann::ordered_json;

// Any value outside the five listed results falls through to the return after the switch and is
// reported as "failed".
const char* resultName(DirectoryResult result) {
    switch (result) {
    case DirectoryResult::done:
        return "done";
    case DirectoryResult::heldByOther:
        return "heldByOther";
    case DirectoryResult::folderUnreadable:
        return "folderUnreadable";
    case DirectoryResult::refused:
        return "refused";
    case DirectoryResult::failed:
        return "failed";
    }
    return "failed";
}

Json countsOf(const BatchCounts& counts) {
    return {{"entriesRemoved", counts.entriesRemoved}, {"entriesAdded", counts.entriesAdded},
            {"sizesCorrected", counts.sizesCorrected}, {"datesCorrected", counts.datesCorrected},
            {"downloadsAdded", counts.downloadsAdded}, {"keptForLater", counts.keptForLater},
            {"recordsRejected", counts.recordsRejected}, {"filesPassedOver", counts.filesPassedOver}};
}

// Texts from the tables and the screen are code page 437; the document is
// UTF-8, as JSON must be.
Json textsOf(const std::vector<std::string>& lines) {
    Json texts = Json::array();
    for (const std::string& line : lines) texts.push_back(cp437TextToUtf8(line));
    return texts;
}

// The download counts pass an empty area, which appears as "area": null in the document rather
// than as an empty string.
Json orNull(const std::string& text) { return text.empty() ? Json(nullptr) : Json(cp437TextToUtf8(text)); }

}  // namespace

// The start time is taken here, when the report is built before the run begins, while "ended" is
// taken each time document is called.
RunReport::RunReport(std::string path, std::vector<std::string> arguments)
    : path_(std::move(path)), arguments_(std::move(arguments)), started_(isoDateTime(time(nullptr))) {}

int RunReport::probe() const { return probeHostFileWrite(path_); }

// The owning directory is chosen when a line begins, because the window ends a line only once the
// next one begins. A line begun after endDirectory belongs to no directory and goes only into the
// run's messages.
void RunReport::lineBegun() {
    lineOwner_.reset();
    if (!directories_.empty() && !directories_.back().ended) lineOwner_ = directories_.size() - 1;
}

void RunReport::lineEnded(const std::string& text) {
    // An empty line, or one of spaces only, has no character other than a space, so it is not
    // recorded anywhere.
    if (text.find_first_not_of(' ') == std::string::npos) return;
    messages_.push_back(text);
    if (lineOwner_) directories_[*lineOwner_].messages.push_back(text);
}

void RunReport::beginDirectory(const std::string& operation, const std::string& option, const std::string& area,
                               std::optional<long> number) {
    directories_.push_back({operation, option, area, number, {}, {}, false});
}

// Only the last directory is closed, so every beginDirectory needs its endDirectory before the
// next one begins. Without any directory this call does nothing.
void RunReport::endDirectory(const DirectoryOutcome& outcome, const std::string& failure) {
    if (directories_.empty()) return;
    Directory& directory = directories_.back();
    directory.outcome = outcome;
    if (!failure.empty()) directory.messages.push_back(failure);
    directory.ended = true;
}

void RunReport::setFailure(const std::string& text) { failure_ = text; }

std::string RunReport::document(int exitStatus) const {
    Json directories = Json::array();
    for (const Directory& directory : directories_) {
        directories.push_back({{"operation", directory.operation},
                               {"option", cp437TextToUtf8(directory.option)},
                               {"area", orNull(directory.area)},
                               {"directory", directory.number ? Json(*directory.number) : Json(nullptr)},
                               {"result", resultName(directory.outcome.result)},
                               {"counts", countsOf(directory.outcome.counts)},
                               {"messages", textsOf(directory.messages)}});
    }
    Json arguments = Json::array();
    // Arguments come from the shell in the locale's encoding; bytes that
    // are no UTF-8 are replaced rather than making the document invalid.
    for (const std::string& argument : arguments_) arguments.push_back(argument);
    const Json report = {{"program", "vireka"},
                         {"version", VRK_VERSION},
                         {"arguments", arguments},
                         {"installationFolder", installationFolder_.empty() ? Json(nullptr) : Json(installationFolder_)},
                         {"dryRun", dryRun_},
                         {"started", started_},
                         {"ended", isoDateTime(time(nullptr))},
                         {"directories", directories},
                         {"messages", textsOf(messages_)},
                         {"failure", failure_ ? Json(cp437TextToUtf8(*failure_)) : Json(nullptr)},
                         {"exitStatus", exitStatus}};
    // The document is indented by two spaces and keeps non-ASCII characters as they are. The
    // replace handler turns invalid UTF-8 into U+FFFD instead of throwing, and the document ends
    // with a newline.
    return report.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

int RunReport::write(int exitStatus) const { return writeHostFileWhole(path_, document(exitStatus)); }

// The directory is always closed before the exception passes on, so the report still shows it as
// failed. Only a std::exception leaves its text among the directory's messages.
template <typename Operation>
DirectoryOutcome ReportingOperations::noted(const std::string& operation, const std::string& option,
                                            const std::string& area, std::optional<long> number, Operation run) {
    report_.beginDirectory(operation, option, area, number);
    try {
        const DirectoryOutcome outcome = run();
        report_.endDirectory(outcome);
        return outcome;
    } catch (const std::exception& failure) {
        report_.endDirectory({DirectoryResult::failed}, failure.what());
        throw;
    } catch (...) {
        report_.endDirectory({DirectoryResult::failed});
        throw;
    }
}

DirectoryOutcome ReportingOperations::sortDirectory(const std::string& areaName, long number,
                                                    const std::string& argument) {
    return noted("sort", argument, areaName, number,
                 [&] { return operations_.sortDirectory(areaName, number, argument); });
}

DirectoryOutcome ReportingOperations::cleanDirectory(const std::string& areaName, long number) {
    return noted("check", "/C", areaName, number, [&] { return operations_.cleanDirectory(areaName, number); });
}

DirectoryOutcome ReportingOperations::importFiles(const std::string& areaName, long number) {
    return noted("import", "/I", areaName, number, [&] { return operations_.importFiles(areaName, number); });
}

// The download counts have no area or number, so both appear as null in the document.
DirectoryOutcome ReportingOperations::updateDownloadCounts() {
    return noted("downloadCounts", "/R", "", std::nullopt, [&] { return operations_.updateDownloadCounts(); });
}
