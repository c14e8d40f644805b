// The run report of --report FILE: the real program on a demo installation
// (tools/DEMO.md), the document checked against its schema by an
// independent validator and read back for its counts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/oracle.h"
#include "support/program.h"
#include "support/tempdir.h"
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

}  // namespace
