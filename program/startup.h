// The program's start-up: the installation folder, the screen and the
// configuration, the command line with its batch operations, the interactive
// loop of area list, directory list and editor, and the handler that ends
// the run on a failure nothing else caught.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "maintenance/batchdriver.h"

class Catalog;

// Makes the folder of the program path current: the part before the last
// '/' or '\'. A leading "X:" goes through the installation's dosdevices
// entry for that drive, or is dropped when the drive is not mapped. A
// relative path without a drive starts in the current folder and may climb
// above it. A path without a separator leaves the current folder; a failing
// change is ignored.
void changeToProgramDirectory(std::string_view programPath);

// White on black, hidden cursor, a clear screen; the configuration; a lock
// held by another process is tried three times, then reported as held.
void startUp();

// The batch operations that the command line starts, one directory at a
// time (runOnDirectories takes them over an area); each tells what became
// of the directory, and the run fails when one was not complete.
class BatchOperations {
public:
    virtual ~BatchOperations() = default;
    // The number of directories of an area (its area table's record count).
    virtual long directoryCount(const std::string& areaName) = 0;
    // argument: the whole option that began with "/S", in upper case.
    virtual DirectoryOutcome sortDirectory(const std::string& areaName, long number, const std::string& argument) = 0;
    virtual DirectoryOutcome cleanDirectory(const std::string& areaName, long number) = 0;
    virtual DirectoryOutcome importFiles(const std::string& areaName, long number) = 0;
    virtual DirectoryOutcome updateDownloadCounts() = 0;
};

// What the command line left for the rest of the run.
struct CommandLine {
    std::string areaName;      // from /A:, upper case; empty without it
    long directoryNumber = 0;  // from /D:; 0 without it or when not a number
    bool batch = false;        // at least one batch operation ran
    bool batchFailed = false;  // one of them could not do all its work
};

// Walks the options strictly in order, each upper-cased and taken by the
// first of /A:, /D:, /S, /C, /I, /R that it begins with; an option that
// fits none is ignored. Batch options act at once with the area and
// directory number given so far, for every directory of the area when the
// number is below 1. Failures of the operations pass through.
CommandLine parseCommandLine(const std::vector<std::string>& arguments, BatchOperations& operations);

// True when the command line would run a batch operation; nothing is run.
bool isBatchRun(const std::vector<std::string>& arguments);

// The desktop, then area list, directory list and editor in turn until the
// operator leaves the area list. An area from the command line skips the
// area list; an area and a directory number make one editing run.
// editDirectory is the editor's run on the catalog's chosen directory.
void runInteractiveLoop(Catalog& catalog, const CommandLine& commandLine,
                        const std::function<void(Catalog&)>& editDirectory);

// The program's own long options, looked at before the DOS-style ones.
struct ProgramOptions {
    std::optional<std::string> home;     // --home DIR: the installation folder
    std::optional<std::string> report;   // --report FILE: the run report
    bool dryRun = false;                 // --dry-run: the batch options change nothing
    bool help = false;                   // --help
    bool version = false;                // --version
    std::vector<std::string> arguments;  // the DOS-style options, in order
};

// Raises MessageError for --home or --report without its value and for an
// unknown option beginning with "--".
ProgramOptions readProgramOptions(const std::vector<std::string>& arguments);

// The usage text of --help.
std::string usageText();

// The whole run for main's arguments; returns the exit status: 0 when the
// run succeeded, 1 when a failure ended it or a batch operation could not
// do all its work.
int runVireka(int argc, char** argv);
