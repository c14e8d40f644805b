#include "program/startup.h"

#include <climits>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>

#include "editor/directoryeditor.h"
#include "maintenance/batchdriver.h"
#include "maintenance/checkfiles.h"
#include "maintenance/downloadcounts.h"
#include "maintenance/importfiles.h"
#include "maintenance/sortlisting.h"
#include "program/runreport.h"
#include "catalog/catalog.h"
#include "catalog/configuration.h"
#include "catalog/controltables.h"
#include "catalog/dryrun.h"
#include "wnbbase/asciitext.h"
#include "wnbbase/cp437.h"
#include "wnbbase/dbfengine.h"
#include "wnbbase/dospath.h"
#include "wnbbase/errors.h"
#include "wnbbase/fileops.h"
#include "wnbbase/systemcalls.h"
#include "wnbio/lineconsole.h"
#include "wnbio/screen.h"
#include "wnbio/terminalconsole.h"
#include "wnbio/window.h"

#ifndef VRK_VERSION
#error "VRK_VERSION names the project version"
#endif

namespace {

// The decimal value of a /D: text: leading blanks and one sign, then digits
// up to the first non-digit; no digits give 0. Values beyond the range of
// long stop at its end (no area has that many directories anyway).
long directoryNumberOf(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        int digit = text[i] - '0';
        if (value > (LONG_MAX - digit) / 10) return negative ? LONG_MIN : LONG_MAX;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

// Knows the command line's rules without acting: areas have no
// directories, and every operation succeeds without doing anything.
class ParseOnly : public BatchOperations {
public:
    long directoryCount(const std::string&) override { return 0; }
    DirectoryOutcome sortDirectory(const std::string&, long, const std::string&) override { return {}; }
    DirectoryOutcome cleanDirectory(const std::string&, long) override { return {}; }
    DirectoryOutcome importFiles(const std::string&, long) override { return {}; }
    DirectoryOutcome updateDownloadCounts() override { return {}; }
};

// /SNEW and /S:NEW sort newest first, /SOLD oldest first, any other /S by name.
SortOrder sortOrderOf(std::string_view argument) {
    if (argument.find("NEW") != std::string_view::npos) return SortOrder::byDateDescending;
    if (argument.find("OLD") != std::string_view::npos) return SortOrder::byDateAscending;
    return SortOrder::byName;
}

// The real operations on the catalog.
class ProgramBatchOperations : public BatchOperations {
public:
    explicit ProgramBatchOperations(Catalog& catalog) : catalog_(catalog) {}

    long directoryCount(const std::string& areaName) override { return catalog_.directoryCount(areaName); }
    DirectoryOutcome sortDirectory(const std::string& areaName, long number, const std::string& argument) override {
        return runBatchSort(catalog_, areaName, number, sortOrderOf(argument));
    }
    DirectoryOutcome cleanDirectory(const std::string& areaName, long number) override {
        return ::cleanDirectory(catalog_, areaName, number);
    }
    // One importer for the whole "/I" run: its work folder and description
    // table serve every directory.
    DirectoryOutcome importFiles(const std::string& areaName, long number) override {
        if (!importer_) importer_ = std::make_unique<FileImporter>(catalog_);
        return ::importFiles(*importer_, catalog_, areaName, number);
    }
    DirectoryOutcome updateDownloadCounts() override { return ::updateDownloadCounts(catalog_.dryRun()); }

private:
    Catalog& catalog_;
    std::unique_ptr<FileImporter> importer_;
};

// The catalog holds no working copy although a directory was chosen:
// another operator holds it, or its listing is read-only. Told in the
// error box, so that the operator knows why the directory did not open.
void reportDirectoryNotOpened(const Catalog& catalog) {
    if (catalog.selection() == Catalog::Selection::listingReadOnly)
        showError(catalog.readOnlyText() + ": it cannot be changed.");
    else
        showError(catalog.refusalText() + ".");
}

// The installation folder: --home, else VIREKA_HOME (an installed program's
// own folder holds no tables), else the program's own folder. A folder
// named must exist: a cron job must not go on in whatever folder it was
// started in. Returns how the folder was chosen, for the message when it
// holds no control tables.
std::string enterInstallationFolder(const ProgramOptions& options, std::string_view programPath) {
    std::optional<std::string> named = options.home;
    std::string chosenBy = "named by --home";
    if (const char* environment = std::getenv("VIREKA_HOME"); !named && environment && *environment) {
        named = environment;
        chosenBy = "named by VIREKA_HOME";
    }
    if (named) {
        if (int error = sys::chdir(*named))
            throw MessageError("Cannot use the installation folder " + *named + " " + chosenBy + ": " +
                               SystemError(error).text());
        return "the installation folder " + chosenBy;
    }
    changeToProgramDirectory(programPath);
    const std::string others = "; --home DIR or VIREKA_HOME names the installation folder";
    if (programPath.find_first_of("/\\:") == std::string_view::npos)
        return "the current folder, as the program started by its bare name does not know its own" + others;
    return "the program's own folder" + others;
}

// The control tables are read from the installation folder first of all;
// without them the operator learns where the program looked and why there.
void requireControlTables(const std::string& chosenBy) {
    if (fileExists(GeneralSettings::fileName)) return;
    std::error_code failure;
    const std::string folder = std::filesystem::current_path(failure).string();
    throw MessageError("Please run ZYGSETUP.EXE: " + std::string(GeneralSettings::fileName) + " is not in " + folder +
                       " (" + chosenBy + ").");
}

// With --dry-run, the catalog's work is a dry run for the batch operations.
class CatalogDryRun {
public:
    CatalogDryRun(Catalog& catalog, bool wanted) : catalog_(catalog) {
        if (!wanted) return;
        dryRun_.emplace();
        catalog_.setDryRun(&*dryRun_);
    }
    ~CatalogDryRun() { catalog_.setDryRun(nullptr); }
    CatalogDryRun(const CatalogDryRun&) = delete;
    CatalogDryRun& operator=(const CatalogDryRun&) = delete;

private:
    Catalog& catalog_;
    std::optional<DryRun> dryRun_;
};

// The batch operations of the run, noted in the run report when there is
// one; with --dry-run they change nothing.
CommandLine runBatchOperations(const ProgramOptions& options, RunReport* report) {
    CatalogDryRun dryRun(theCatalog, options.dryRun);
    ProgramBatchOperations operations(theCatalog);
    if (!report) return parseCommandLine(options.arguments, operations);
    ReportingOperations reporting(operations, *report);
    return parseCommandLine(options.arguments, reporting);
}

// Everything after the console is set up; the exit status.
int runProgramSteps(const ProgramOptions& options, std::string_view programPath, RunReport* report = nullptr) {
    requireControlTables(enterInstallationFolder(options, programPath));
    if (report) report->setInstallationFolder(std::filesystem::current_path().string());
    startUp();
    CommandLine commandLine = runBatchOperations(options, report);
    if (commandLine.batch) return commandLine.batchFailed ? 1 : 0;

    DirectoryEditor editor(theCatalog);
    runInteractiveLoop(theCatalog, commandLine, [&editor](Catalog&) { editor.run(); });
    return 0;
}

// A batch run writes plain lines to standard output from its first line,
// on a terminal or not, and never waits for an answer. The run report, when
// there is one, keeps every line.
int runInLineMode(const ProgramOptions& options, std::string_view programPath, RunReport* report) {
    LineConsole console;
    console.screen.watchLines(report);
    try {
        return runProgramSteps(options, programPath, report);
    } catch (const std::exception& failure) {
        // The failure that ends the run: a line of its own, no wait for a key.
        if (report) report->setFailure(failure.what());
        theScreen->writeLine(failure.what());
        return 1;
    }
}

// An interactive run needs the terminal. The failure that ends it is shown
// on the screen, and once more on standard error after the terminal is
// restored, so that it stays readable in the shell.
int runOnTerminal(const ProgramOptions& options, std::string_view programPath) {
    std::string failureText;
    try {
        TerminalConsole console;
        try {
            return runProgramSteps(options, programPath);
        } catch (const std::exception& failure) {
            failureText = failure.what();
            theScreen->writeLine(failureText);
        }
    } catch (const std::exception& failure) {
        // The terminal could not be taken over, or could not be given back.
        if (failureText.empty()) failureText = failure.what();
    }
    std::cerr << cp437TextToUtf8(failureText) << '\n';
    return 1;
}

// The refusal of a long option that only a batch run can use.
std::string batchOnlyText(std::string_view option) {
    return std::string(option) + " is for batch runs: /A: with /S, /C or /I, or /R.";
}

// The report of a run, named by a path that counts from the folder the
// program was started in (the run changes to the installation folder).
RunReport makeReport(const std::string& path, int argc, char** argv) {
    std::error_code failure;
    std::filesystem::path absolute = std::filesystem::absolute(path, failure);
    return RunReport(failure ? path : absolute.lexically_normal().string(),
                     std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}

// A batch run that leaves its report when it ends, also when it fails. A
// report that cannot be written fails the run: before it starts when the
// place is unusable, so that nothing is done unwatched; after it when the
// writing itself fails.
int runWithReport(const ProgramOptions& options, std::string_view programPath, RunReport report) {
    const std::string cannotWrite = "Cannot write the run report " + report.path() + ": ";
    if (int error = report.probe()) {
        std::cerr << cannotWrite << SystemError(error).text() << ".\n";
        return 1;
    }
    report.setDryRun(options.dryRun);
    int status = 1;
    if (isBatchRun(options.arguments)) {
        status = runInLineMode(options, programPath, &report);
    } else {
        const std::string refusal = batchOnlyText(options.dryRun ? "--dry-run" : "--report");
        std::cerr << refusal << '\n';
        report.setFailure(refusal);
    }
    if (int error = report.write(status)) {
        std::cerr << cannotWrite << SystemError(error).text() << ".\n";
        return 1;
    }
    return status;
}

}  // namespace

void changeToProgramDirectory(std::string_view programPath) {
    std::string drive;
    if (programPath.size() >= 2 && programPath[1] == ':') {
        std::string letter(programPath.substr(0, 2));
        // An unmapped drive cannot be made current; the rest of the path
        // still names the folder.
        if (folderExists(letter + "\\")) drive = letter;
        programPath.remove_prefix(2);
    }
    std::size_t cut = programPath.find_last_of("/\\");
    if (cut == std::string_view::npos && drive.empty()) return;
    std::string folder = cut == std::string_view::npos ? "\\" : std::string(programPath.substr(0, cut == 0 ? 1 : cut));
    // Without a drive the path is the one the program was started by: a
    // relative one starts in the folder it was started in and may climb
    // above it ("../vireka"), which a relative DOS path never does.
    if (drive.empty() && folder.find_first_of("/\\") != 0) {
        std::error_code failure;
        const std::filesystem::path current = std::filesystem::current_path(failure);
        if (!failure) folder = current.string() + "/" + folder;
    }
    // A folder that cannot be entered leaves the current one: what the
    // program needs there is looked for next (the settings table).
    sys::chdir(hostPath(drive + folder));
}

void startUp() {
    theScreen->setForeground(white);
    theScreen->setBackground(black);
    theScreen->setCursorShape(cursorHidden);
    theScreen->clear(0, 0, screenColumns - 1, screenRows - 1);
    readConfiguration();
    tableEngine().setLockAttempts(3);
}

CommandLine parseCommandLine(const std::vector<std::string>& arguments, BatchOperations& operations) {
    CommandLine line;
    auto runBatch = [&](const DirectoryOperation& operation) {
        line.batch = true;
        const auto directoryCount = [&] { return operations.directoryCount(line.areaName); };
        if (!runOnDirectories(line.directoryNumber, directoryCount, operation)) line.batchFailed = true;
    };
    for (const std::string& argument : arguments) {
        // Only ASCII letters change: the code page's letters in an area
        // name stay as they were typed.
        const std::string option = upperCaseAscii(argument);
        const bool areaKnown = !line.areaName.empty();
        if (option.starts_with("/A:") && option.size() >= 4) {
            line.areaName = option.substr(3);
        } else if (option.starts_with("/D:") && option.size() >= 4) {
            line.directoryNumber = directoryNumberOf(std::string_view(option).substr(3));
        } else if (option.starts_with("/S") && areaKnown) {
            runBatch([&](long n) { return operations.sortDirectory(line.areaName, n, option).complete(); });
        } else if (option.starts_with("/C") && areaKnown) {
            runBatch([&](long n) { return operations.cleanDirectory(line.areaName, n).complete(); });
        } else if (option.starts_with("/I") && areaKnown) {
            runBatch([&](long n) { return operations.importFiles(line.areaName, n).complete(); });
        } else if (option.starts_with("/R")) {
            line.batch = true;
            if (!operations.updateDownloadCounts().complete()) line.batchFailed = true;
        }
    }
    return line;
}

bool isBatchRun(const std::vector<std::string>& arguments) {
    ParseOnly parseOnly;
    return parseCommandLine(arguments, parseOnly).batch;
}

void runInteractiveLoop(Catalog& catalog, const CommandLine& commandLine,
                        const std::function<void(Catalog&)>& editDirectory) {
    const bool areaGiven = !commandLine.areaName.empty();
    // A directory number without an area is not used.
    const bool directoryGiven = areaGiven && commandLine.directoryNumber > 0;
    if (directoryGiven)
        catalog.selectDirectory(commandLine.areaName, commandLine.directoryNumber);
    else if (areaGiven)
        catalog.setAreaName(commandLine.areaName);

    theScreen->drawDesktop("Vireka");
    for (;;) {
        if (!areaGiven && catalog.pickArea()) break;
        for (;;) {
            if (!directoryGiven && catalog.pickDirectory()) {
                // A directory another operator holds: told, and back to the
                // directory list for another choice.
                if (catalog.directoryNumber() < 1) break;
                reportDirectoryNotOpened(catalog);
                continue;
            }
            if (directoryGiven && !catalog.isOpen()) {
                reportDirectoryNotOpened(catalog);
                break;
            }
            editDirectory(catalog);
            if (directoryGiven) break;
            theScreen->drawDesktop();
        }
        if (areaGiven) break;
    }
}

ProgramOptions readProgramOptions(const std::vector<std::string>& arguments) {
    ProgramOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--home") {
            options.home = i + 1 < arguments.size() ? arguments[++i] : "";
        } else if (argument.starts_with("--home=")) {
            options.home = argument.substr(7);
        } else if (argument == "--report") {
            options.report = i + 1 < arguments.size() ? arguments[++i] : "";
        } else if (argument.starts_with("--report=")) {
            options.report = argument.substr(9);
        } else if (argument == "--dry-run") {
            options.dryRun = true;
        } else if (argument == "--help") {
            options.help = true;
        } else if (argument == "--version") {
            options.version = true;
        } else if (argument.starts_with("--")) {
            // Refused rather than ignored: a mistyped "--home /srv/bbs" would
            // leave "/srv/bbs" behind, which reads as the sort option /S.
            throw MessageError("Unknown option " + argument + ".");
        } else {
            options.arguments.push_back(argument);
        }
    }
    if (options.home && options.home->empty()) throw MessageError("--home needs the installation folder.");
    if (options.report && options.report->empty()) throw MessageError("--report needs the file to write.");
    return options;
}

std::string usageText() {
    return "Usage: vireka [--home DIR] [options]\n"
           "Maintains the file areas of a bulletin-board installation. Without a batch\n"
           "option it runs on the terminal: pick an area, a directory, edit its listing.\n"
           "Options act in their order; /A: and /D: apply to the batch options after them.\n"
           "\n"
           "  /A:area     the file area for the batch options that follow\n"
           "  /D:n        the directory of that area (none or 0: every directory)\n"
           "  /S          batch: sort the listing by file name\n"
           "  /SNEW       batch: sort the listing by file date, newest first\n"
           "  /SOLD       batch: sort the listing by file date, oldest first\n"
           "  /C          batch: check the listing against the files and save it (DIRCLEAN.LOG)\n"
           "  /I          batch: import the archives with a FILE_ID.DIZ as their descriptions\n"
           "  /R          batch: add the downloads of CTL\\DLCOUNT.DBF to the listings\n"
           "  --home DIR  the installation folder (see below)\n"
           "  --report FILE  batch: write a JSON report of the run to FILE when it ends\n"
           "  --dry-run   batch: write what the batch options would do, and change nothing\n"
           "  --help      this text\n"
           "  --version   the program's version\n"
           "\n"
           "Without --home the installation folder is the one named by the environment\n"
           "variable VIREKA_HOME, else the program's own folder, taken from the path it\n"
           "was started by; a vireka found through PATH (started by its bare name) does\n"
           "not know its folder and needs --home or VIREKA_HOME, or it works in the\n"
           "current folder.\n"
           "\n"
           "A batch run writes plain lines to standard output and answers every question\n"
           "itself. Exit status: 0 when everything was done, 1 otherwise.\n";
}

int runVireka(int argc, char** argv) {
    // File dates are local dates.
    tzset();
    // Nothing writes standard output through the C library's stream, so the
    // C++ streams need not keep in step with it: a batch run's many short
    // pieces of output go straight into the C++ stream's own buffer.
    std::ios::sync_with_stdio(false);
    const std::string programPath = argc > 0 && argv[0] ? argv[0] : "";
    ProgramOptions options;
    try {
        options = readProgramOptions(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    } catch (const MessageError& failure) {
        std::cerr << failure.text() << "\nSee vireka --help.\n";
        return 1;
    }
    if (options.help) {
        std::cout << usageText();
        return 0;
    }
    if (options.version) {
        std::cout << "Vireka " VRK_VERSION "\n";
        return 0;
    }
    if (!options.report) {
        if (isBatchRun(options.arguments)) return runInLineMode(options, programPath, nullptr);
        if (options.dryRun) {
            std::cerr << batchOnlyText("--dry-run") << '\n';
            return 1;
        }
        return runOnTerminal(options, programPath);
    }
    return runWithReport(options, programPath, makeReport(*options.report, argc, argv));
}
