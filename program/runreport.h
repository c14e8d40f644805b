// The run report of --report FILE: a JSON document that a batch run leaves
// when it ends, also when it fails, so that a monitor or the morning's
// reader sees what each nightly job did without reading its mail. Its shape
// is program/run-report.schema.json; the README shows an example.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "maintenance/batchdriver.h"
#include "program/startup.h"
#include "wnbio/lineconsole.h"

// Watches the lines of the run: each belongs to the directory whose work
// it was begun in (an output window ends its last line only when the next
// one begins).
class RunReport : public LineScreen::LineWatcher {
public:
    // path: a host path, made absolute before the run changes to the
    // installation folder; arguments: the program's, as given.
    RunReport(std::string path, std::vector<std::string> arguments);

    const std::string& path() const { return path_; }
    // 0 when the report can be written where it is to go, else the error
    // number; nothing is left behind either way.
    int probe() const;

    void setInstallationFolder(std::string folder) { installationFolder_ = std::move(folder); }
    void setDryRun(bool dryRun) { dryRun_ = dryRun; }
    // The lines the run writes (code page 437); blank lines are left out.
    void lineBegun() override;
    void lineEnded(const std::string& text) override;
    // One directory's part of an operation begins: "sort", "check",
    // "import" with the area and number, or "downloadCounts" without
    // either; option is the command-line option that started it.
    void beginDirectory(const std::string& operation, const std::string& option, const std::string& area,
                        std::optional<long> number);
    // failure: the text of the failure that ended the directory's part
    // (and the run).
    void endDirectory(const DirectoryOutcome& outcome, const std::string& failure = {});
    // The failure that ended the run.
    void setFailure(const std::string& text);

    // The document for the run that ended with the exit status.
    std::string document(int exitStatus) const;
    // Writes the document in one step (complete or not at all); 0 or the
    // error number.
    int write(int exitStatus) const;

private:
    struct Directory {
        std::string operation;
        std::string option;
        std::string area;                 // empty for the download counts
        std::optional<long> number;
        DirectoryOutcome outcome;
        std::vector<std::string> messages;
        bool ended = false;
    };

    std::string path_;
    std::vector<std::string> arguments_;
    std::string installationFolder_;
    bool dryRun_ = false;
    std::string started_;
    std::vector<Directory> directories_;
    std::optional<std::size_t> lineOwner_;   // the directory the open line belongs to
    std::vector<std::string> messages_;
    std::optional<std::string> failure_;
};

// Passes every operation on to the real ones and notes in the report what
// each directory came to; a failure passing through marks the directory
// failed.
class ReportingOperations : public BatchOperations {
public:
    ReportingOperations(BatchOperations& operations, RunReport& report) : operations_(operations), report_(report) {}

    long directoryCount(const std::string& areaName) override { return operations_.directoryCount(areaName); }
    DirectoryOutcome sortDirectory(const std::string& areaName, long number, const std::string& argument) override;
    DirectoryOutcome cleanDirectory(const std::string& areaName, long number) override;
    DirectoryOutcome importFiles(const std::string& areaName, long number) override;
    DirectoryOutcome updateDownloadCounts() override;

private:
    template <typename Operation>
    DirectoryOutcome noted(const std::string& operation, const std::string& option, const std::string& area,
                           std::optional<long> number, Operation run);

    BatchOperations& operations_;
    RunReport& report_;
};
