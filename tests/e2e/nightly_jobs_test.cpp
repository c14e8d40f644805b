// What a system operator's nightly jobs rely on, with the real program on
// a demo installation (tools/DEMO.md): the run report of --report FILE,
// checked against its schema by an independent validator and read back for
// its counts, and the dry run of --dry-run, which changes nothing and says
// what the real run then does.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/oracle.h"
#include "support/program.h"
#include "support/tempdir.h"
#include "support/unprivileged.h"
#include "wnbbase/database.h"
#include "wnbbase/fileops.h"

namespace fs = std::filesystem;
// Members in the order of the document.
using Json = nlohmann::ordered_json;

namespace {

const std::string kVireka = VRK_BUILD_DIR "/vireka";
const std::string kSchema = VRK_SOURCE_DIR "/program/run-report.schema.json";

std::string describe(const ProgramRun& run) {
    return "exit " + std::to_string(run.exitCode) + "\n--- output:\n" + run.output + "\n--- errors:\n" + run.errors;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    std::erase_if(lines, [](const std::string& line) { return line.find_first_not_of(' ') == std::string::npos; });
    return lines;
}

// "operation area directory result" for each directory of the report.
std::vector<std::string> directoriesOf(const Json& report) {
    std::vector<std::string> found;
    for (const Json& directory : report["directories"]) {
        std::string line = directory["operation"].get<std::string>();
        if (!directory["area"].is_null()) line += " " + directory["area"].get<std::string>();
        if (!directory["directory"].is_null()) line += " " + std::to_string(directory["directory"].get<long>());
        found.push_back(line + " " + directory["result"].get<std::string>());
    }
    return found;
}

// The counts of one directory that are not zero, as "name=value ...".
std::string countsOf(const Json& directory) {
    std::string counts;
    for (const auto& [name, value] : directory["counts"].items())
        if (value.get<long>() != 0) counts += (counts.empty() ? "" : " ") + name + "=" + std::to_string(value.get<long>());
    return counts;
}

class RunReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ProgramRun demo = runProgram(VRK_BUILD_DIR "/vrkdemo", {home.path().string()});
        ASSERT_EQ(demo.exitCode, 0) << describe(demo);
    }

    ProgramRun vireka(std::vector<std::string> options) const {
        options.insert(options.begin(), {"--kill-after=5", "60", kVireka, "--home", home.path().string()});
        return runProgram("timeout", options);
    }

    // The report, after the independent validator found it of its shape.
    Json validReport(const fs::path& file) const {
        OracleRun validation = runOracle("json_validate.py", {kSchema, file.string()});
        EXPECT_EQ(validation.exitCode, 0) << validation.output << validation.errors;
        std::ifstream in(file);
        return Json::parse(in);
    }

    TempDir home{true};
    TempDir reports;
};

// FILES 1 has two missing files, a wrong size and a wrong date; FILES 2 is
// held by another operator; FILES 3 is on the CD; FILES 4 is on the offline
// disk whose drive E: has no dosdevices entry. /R then counts five
// downloads and keeps the record of the held listing.
TEST_F(RunReportTest, AreaWithAHeldDirectoryAndAnUnreadableFolder) {
    ASSERT_EQ(copyFile("DIRFILES\\2\\FILES002.DBF", "DIRFILES\\2\\FILES002.$$$"), 0);
    DataBase other("DIRFILES\\2\\FILES002.$$$");
    other.open();
    ASSERT_EQ(other.lock(), LockResult::Locked);
    const fs::path file = reports / "nightly.json";
    std::ofstream(file) << "last night's report";

    const std::vector<std::string> arguments{"--report", file.string(), "/A:FILES", "/C", "/R"};
    ProgramRun run = vireka(arguments);
    other.close();
    EXPECT_EQ(run.exitCode, 1) << describe(run);

    const Json report = validReport(file);
    EXPECT_EQ(directoriesOf(report),
              (std::vector<std::string>{"check FILES 1 done", "check FILES 2 heldByOther", "check FILES 3 done",
                                        "check FILES 4 folderUnreadable", "downloadCounts done"}));
    const Json& directories = report["directories"];
    EXPECT_EQ(countsOf(directories[0]), "entriesRemoved=2 sizesCorrected=1 datesCorrected=1");
    for (int n : {1, 2, 3}) EXPECT_EQ(countsOf(directories[n]), "") << n;
    EXPECT_EQ(countsOf(directories[4]), "downloadsAdded=5 keptForLater=1");

    // Each directory's own lines, and every line of the run in order.
    EXPECT_TRUE(directories[0]["messages"][0].get<std::string>().starts_with("AUTO-CLEANING: "));
    EXPECT_EQ(directories[3]["messages"].back(), " Listing left unchanged.");
    const std::string unreadable = directories[3]["messages"][directories[3]["messages"].size() - 2];
    EXPECT_EQ(unreadable, " Directory E:\\ARCHIVE\\ cannot be read: disk ARCHIVE DISK is offline; drive E: has no "
                          "dosdevices entry (" + fs::canonical(home.path()).string() + "/dosdevices/e: is missing)");
    EXPECT_EQ(report["messages"].get<std::vector<std::string>>(), linesOf(run.output));

    EXPECT_EQ(report["arguments"].get<std::vector<std::string>>(),
              (std::vector<std::string>{"--home", home.path().string(), "--report", file.string(), "/A:FILES", "/C", "/R"}));
    EXPECT_EQ(report["installationFolder"], fs::canonical(home.path()).string());
    EXPECT_EQ(report["dryRun"], false);
    EXPECT_TRUE(report["failure"].is_null());
    EXPECT_EQ(report["exitStatus"], 1);
    EXPECT_LE(report["started"].get<std::string>(), report["ended"].get<std::string>());

    // The report replaced last night's in one step: no temporary file stays.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(reports.path())) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"nightly.json"});
}

// A run that fails, or that is no batch run, still leaves its report.
TEST_F(RunReportTest, FailedRunsLeaveTheirReport) {
    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> directories;
        std::string failure;
    };
    const Case cases[] = {
        {{"/A:FILES", "/D:2", "/S", "/D:9", "/C"}, {"sort FILES 2 done", "check FILES 9 failed"},
         "Invalid directory number."},
        {{"/A:NOSUCH", "/C"}, {}, "AREAS\\NOSUCH.DBF cannot be opened."},
        {{"/A:FILES"}, {}, "--report is for batch runs: /A: with /S, /C or /I, or /R."},
        {{"--dry-run", "/S", "/A:FILES"}, {}, "--dry-run is for batch runs: /A: with /S, /C or /I, or /R."},
    };
    for (const Case& c : cases) {
        const fs::path file = reports / "report.json";
        std::vector<std::string> options{"--report=" + file.string()};
        options.insert(options.end(), c.options.begin(), c.options.end());
        ProgramRun run = vireka(options);
        EXPECT_EQ(run.exitCode, 1) << describe(run);
        const Json report = validReport(file);
        EXPECT_EQ(directoriesOf(report), c.directories) << c.failure;
        EXPECT_EQ(report["failure"], c.failure);
        EXPECT_EQ(report["exitStatus"], 1);
        if (!c.directories.empty()) {
            EXPECT_EQ(report["directories"].back()["messages"].back(), c.failure);
        }
    }
}

// A report that cannot be written fails the run before it does anything.
TEST_F(RunReportTest, AReportThatCannotBeWrittenFailsTheRunBeforeItStarts) {
    const std::string listing = home.readFile("DIRFILES/1/FILES001.DBF");
    for (const fs::path& file : {reports / "missing" / "report.json", reports.path()}) {
        ProgramRun run = vireka({"--report", file.string(), "/A:FILES", "/D:1", "/C"});
        EXPECT_EQ(run.exitCode, 1) << describe(run);
        EXPECT_TRUE(run.errors.starts_with("Cannot write the run report " + file.string() + ": ")) << run.errors;
        EXPECT_EQ(run.output, "");
    }
    EXPECT_EQ(home.readFile("DIRFILES/1/FILES001.DBF"), listing);
    EXPECT_FALSE(fs::exists(home / "DIRCLEAN.LOG"));
}

// ---- dry runs ----

// Everything below a folder, links not followed: for each path its kind,
// and for a file its size, a hash of its bytes and its last-write time to
// the nanosecond, for a folder its last-write time, for a link its target.
std::map<std::string, std::string> snapshot(const fs::path& top) {
    std::map<std::string, std::string> found;
    for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& path = it->path();
        const std::string name = fs::relative(path, top).string();
        const auto status = fs::symlink_status(path);
        if (fs::is_symlink(status)) {
            found[name] = "link to " + fs::read_symlink(path).string();
            continue;
        }
        struct stat st {};
        ::lstat(path.c_str(), &st);
        const std::string stamp = std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
        if (fs::is_directory(status)) {
            found[name] = "folder, written " + stamp;
            continue;
        }
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        found[name] = std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>{}(bytes)) +
                      ", mode " + std::to_string(st.st_mode & 07777) + ", written " + stamp;
    }
    return found;
}

// What differs between two runs of the same work at another moment: the
// time of each check, and the name of the run's private work folder.
std::string withoutMoments(const std::string& output) {
    std::string text = std::regex_replace(output, std::regex("AUTO-CLEANING: [0-9/: ]+"), "AUTO-CLEANING: <time>");
    return std::regex_replace(text, std::regex("'[^' ]*/vireka-[^' /]*/"), "'<work folder>/");
}

struct DryRunCase {
    std::string name;
    std::vector<std::string> options;
    int exitCode;
    std::string missingFolder = {};  // removed from the installation first
};

void PrintTo(const DryRunCase& dryRunCase, std::ostream* out) { *out << dryRunCase.name; }

class DryRunTest : public RunReportTest, public ::testing::WithParamInterface<DryRunCase> {};

// What each directory came to and what it changed, without its lines.
Json outcomesOf(Json report) {
    for (Json& directory : report["directories"]) directory.erase("messages");
    return report["directories"];
}

// The dry run changes no byte and no time stamp below the installation,
// leaves nothing behind, and says what the real run then says and does;
// its report counts what the real run's report counts.
// Directory 2 of FILES is held by another operator, and directory 1 of
// GAMES has a working copy left behind by a run that died.
TEST_P(DryRunTest, ChangesNothingAndTellsWhatTheRealRunDoes) {
    ASSERT_EQ(copyFile("DIRFILES\\2\\FILES002.DBF", "DIRFILES\\2\\FILES002.$$$"), 0);
    DataBase other("DIRFILES\\2\\FILES002.$$$");
    other.open();
    ASSERT_EQ(other.lock(), LockResult::Locked);
    home.writeFile("DIRFILES/1/GAMES001.$$$", "cut short");
    if (!GetParam().missingFolder.empty()) fs::remove_all(home.path() / GetParam().missingFolder);

    const std::map<std::string, std::string> before = snapshot(home.path());
    const auto run = [&](const std::string& report, std::vector<std::string> first) {
        first.insert(first.begin(), "--report=" + (reports / report).string());
        first.insert(first.end(), GetParam().options.begin(), GetParam().options.end());
        return vireka(first);
    };
    const ProgramRun dry = run("dry.json", {"--dry-run"});
    EXPECT_EQ(dry.exitCode, GetParam().exitCode) << describe(dry);
    EXPECT_EQ(snapshot(home.path()), before);

    const ProgramRun real = run("real.json", {});
    EXPECT_EQ(real.exitCode, dry.exitCode) << describe(real);
    EXPECT_EQ(withoutMoments(dry.output), withoutMoments(real.output));
    // Without its folder for work files the real run stops too.
    if (GetParam().missingFolder.empty()) EXPECT_NE(snapshot(home.path()), before) << "the real run does something";
    else EXPECT_NE(real.output.find("Cannot make a work folder in"), std::string::npos) << describe(real);
    other.close();

    const Json dryReport = validReport(reports / "dry.json");
    const Json realReport = validReport(reports / "real.json");
    EXPECT_EQ(dryReport["dryRun"], true);
    EXPECT_EQ(realReport["dryRun"], false);
    EXPECT_EQ(outcomesOf(dryReport), outcomesOf(realReport));
}

INSTANTIATE_TEST_SUITE_P(
    EveryBatchOption, DryRunTest,
    ::testing::Values(
        // Directory 4 is on the offline disk.
        DryRunCase{"Check", {"/A:FILES", "/C"}, 1},
        // The working copy left behind is replaced once, by the check.
        DryRunCase{"CheckAndSortAfterALeftover", {"/A:GAMES", "/C", "/SNEW"}, 0},
        DryRunCase{"SortByName", {"/A:FILES", "/S"}, 1},
        DryRunCase{"SortNewestFirst", {"/A:UTILS", "/SNEW"}, 0},
        DryRunCase{"SortOldestFirst", {"/A:FILES", "/D:1", "/SOLD"}, 0},
        DryRunCase{"Import", {"/A:UTILS", "/I"}, 0},
        DryRunCase{"ImportWithoutTheFolderForWorkFiles", {"/A:UTILS", "/I"}, 1, "WORK"},
        // FILES002's record stays in the log for the next run.
        DryRunCase{"DownloadCounts", {"/R"}, 1},
        // Each option sees what the ones before it did: the sort offers no
        // deleted entry of FILES001 that the check's save has removed.
        DryRunCase{"EverythingInTurn", {"/A:FILES", "/C", "/I", "/SOLD", "/R"}, 1}),
    [](const auto& info) { return info.param.name; });

// An operator who may not write in a listing's folder: the real check
// cannot make its working copy there, and the dry run stops with the same
// words and status.
TEST_F(RunReportTest, DryRunWhereTheOperatorCannotMakeTheWorkingCopy) {
    const UnprivilegedCommand asUser = unprivilegedCommand(home.path());
    if (!asUser.possible) GTEST_SKIP() << "cannot run as an ordinary user: " << asUser.whyNot;
    fs::permissions(home / "DIRFILES" / "1", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const auto run = [&](std::vector<std::string> options) {
        std::vector<std::string> words{"--kill-after=5", "60"};
        words.insert(words.end(), asUser.prefix.begin(), asUser.prefix.end());
        words.insert(words.end(), {kVireka, "--home", home.path().string(), "/A:FILES", "/D:1", "/C"});
        words.insert(words.end() - 3, options.begin(), options.end());
        return runProgram("timeout", words);
    };
    const std::map<std::string, std::string> before = snapshot(home.path());
    const ProgramRun dry = run({"--dry-run"});
    EXPECT_EQ(snapshot(home.path()), before);
    const ProgramRun real = run({});
    EXPECT_NE(real.output.find("Can't create temporary file for:"), std::string::npos) << describe(real);
    EXPECT_EQ(dry.exitCode, real.exitCode) << describe(dry);
    EXPECT_EQ(withoutMoments(dry.output), withoutMoments(real.output));
    fs::permissions(home / "DIRFILES" / "1", fs::perms::owner_write, fs::perm_options::add);
}

}  // namespace
