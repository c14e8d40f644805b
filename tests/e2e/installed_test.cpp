// The installed programs: `cmake --install` into a staging folder (DESTDIR)
// puts vireka, vrkdbf and vrkdemo in usr/bin and their manual pages in
// usr/share/man/man1; the installed vrkdemo builds a demo installation and
// the installed vireka, whose own folder holds no tables, works on it
// through VIREKA_HOME, or says where it looked and why there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/program.h"
#include "support/tables.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

std::string describe(const ProgramRun& run) {
    return "exit " + std::to_string(run.exitCode) + "\n--- output:\n" + run.output + "\n--- errors:\n" + run.errors;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Runs a program with the environment changed: "NAME=value" sets, "-u NAME"
// removes (as env(1) takes them), under a deadline.
ProgramRun runWith(const std::vector<std::string>& environment, const std::string& program,
                   const std::vector<std::string>& arguments) {
    std::vector<std::string> words{"-u", "VIREKA_HOME"};
    words.insert(words.end(), environment.begin(), environment.end());
    words.insert(words.end(), {"timeout", "60", program});
    words.insert(words.end(), arguments.begin(), arguments.end());
    return runProgram("env", words);
}

class InstalledTest : public ::testing::Test {
protected:
    // One installation for the tests of a run.
    static void SetUpTestSuite() {
        stage_ = new TempDir;
        const ProgramRun install = runWith({"DESTDIR=" + stage_->path().string()}, VRK_CMAKE_COMMAND,
                                           {"--install", VRK_BUILD_DIR, "--prefix", "/usr"});
        ASSERT_EQ(install.exitCode, 0) << describe(install);
    }
    static void TearDownTestSuite() {
        delete stage_;
        stage_ = nullptr;
    }

    static fs::path installed(const std::string& relative) { return stage_->path() / "usr" / relative; }
    static std::string program(const std::string& name) { return installed("bin/" + name).string(); }

    static TempDir* stage_;
};

TempDir* InstalledTest::stage_ = nullptr;

TEST_F(InstalledTest, ProgramsAndManualPagesRender) {
    for (const char* name : {"vireka", "vrkdbf", "vrkdemo"}) {
        const fs::path file = installed(std::string("bin/") + name);
        ASSERT_TRUE(fs::is_regular_file(file)) << file;
        EXPECT_NE(fs::status(file).permissions() & fs::perms::others_exec, fs::perms::none) << file;
    }
    // Each page renders without a warning of the formatter and has the
    // sections an operator looks for.
    struct Page {
        const char* name;
        std::vector<std::string> sections;
    };
    const std::vector<std::string> common = {"NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS",
                                             "ENVIRONMENT", "FILES", "EXAMPLES", "SEE ALSO"};
    const Page pages[] = {{"vireka", {"OPTIONS", "--home", "VIREKA_HOME", "/SNEW", "DIRCLEAN.LOG"}},
                          {"vrkdbf", {"COMMANDS", "info", "csv"}},
                          {"vrkdemo", {"vrkdemo DIR"}}};
    for (const Page& page : pages) {
        const fs::path file = installed(std::string("share/man/man1/") + page.name + ".1");
        ASSERT_TRUE(fs::is_regular_file(file)) << file;
        const ProgramRun man =
            runWith({"MANWIDTH=80"}, "man", {"--warnings", "-E", "UTF-8", "-l", file.string()});
        ASSERT_EQ(man.exitCode, 0) << page.name << describe(man);
        EXPECT_EQ(man.errors, "") << page.name;
        const std::string& text = man.output;
        for (const std::string& section : common) EXPECT_TRUE(contains(text, "\n" + section + "\n")) << page.name << ": " << section;
        for (const std::string& part : page.sections) EXPECT_TRUE(contains(text, part)) << page.name << ": " << part;
        EXPECT_FALSE(contains(text, "@PROJECT_VERSION@")) << page.name;
    }
}

TEST_F(InstalledTest, WorksOnADemoInstallationNamedByVirekaHome) {
    TempDir home;
    const std::string demo = (home / "demo").string();
    const ProgramRun built = runWith({}, program("vrkdemo"), {demo});
    ASSERT_EQ(built.exitCode, 0) << describe(built);

    // Started from elsewhere, by its full path and by its bare name.
    TempDir elsewhere(true);
    ProgramRun sorted = runWith({"VIREKA_HOME=" + demo}, program("vireka"), {"/A:FILES", "/D:2", "/SOLD"});
    ASSERT_EQ(sorted.exitCode, 0) << describe(sorted);
    EXPECT_EQ(readColumn(demo + "/DIRFILES/2/FILES002.DBF", "DOSNAME"),
              (Lines{"", "RULES.TXT", "MANUAL.TXT", "", "FAQ.TXT", "EMPTY.TXT", "HISTORY.TXT"}));

    const std::string path = "PATH=" + installed("bin").string() + ":/usr/bin:/bin";
    ProgramRun cleaned = runWith({"VIREKA_HOME=" + demo, path}, "vireka", {"/A:FILES", "/D:2", "/C"});
    EXPECT_EQ(cleaned.exitCode, 0) << describe(cleaned);
    // --home comes before VIREKA_HOME.
    ProgramRun homeFirst = runWith({"VIREKA_HOME=" + (home / "nosuch").string(), path}, "vireka",
                                    {"--home", demo, "/A:FILES", "/D:2", "/S"});
    EXPECT_EQ(homeFirst.exitCode, 0) << describe(homeFirst);
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));

    // The installed inspector reads what the installed program wrote.
    ProgramRun inspected = runWith({}, program("vrkdbf"), {"info", demo + "/DIRFILES/2/FILES002.DBF"});
    EXPECT_EQ(inspected.exitCode, 0) << describe(inspected);
    EXPECT_TRUE(contains(inspected.output, "Problems:       none")) << inspected.output;
}

// Without the control tables the message names the folder the program
// looked in and how it came to it.
TEST_F(InstalledTest, SaysWhichFolderItUsedWhenNoneHoldsTheControlTables) {
    TempDir empty(true);
    const std::string folder = fs::current_path().string();
    const std::string nosuch = folder + "/nosuch";
    const std::string path = "PATH=" + installed("bin").string() + ":/usr/bin:/bin";
    struct Case {
        std::vector<std::string> environment;
        std::string program;
        std::vector<std::string> arguments;
        std::string message;
    };
    const std::string missing = "Please run ZYGSETUP.EXE: CTL\\_GSET.DBF is not in ";
    const Case cases[] = {
        {{}, program("vireka"), {"/R"},
         missing + installed("bin").string() + " (the program's own folder; --home DIR or VIREKA_HOME names"},
        {{path}, "vireka", {"/R"},
         missing + folder + " (the current folder, as the program started by its bare name does not know its own"},
        {{path, "VIREKA_HOME="}, "vireka", {"/R"}, missing + folder + " (the current folder"},
        {{"VIREKA_HOME=" + folder}, program("vireka"), {"/R"},
         missing + folder + " (the installation folder named by VIREKA_HOME).\n"},
        {{"VIREKA_HOME=" + nosuch}, program("vireka"), {"/R"},
         "Cannot use the installation folder " + nosuch + " named by VIREKA_HOME: No such file or directory"},
        {{"VIREKA_HOME=" + nosuch}, program("vireka"), {"--home", folder, "/R"},
         missing + folder + " (the installation folder named by --home).\n"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = runWith(c.environment, c.program, c.arguments);
        EXPECT_EQ(run.exitCode, 1) << c.message << describe(run);
        EXPECT_TRUE(contains(run.output, c.message)) << c.message << "\n" << describe(run);
    }
    EXPECT_TRUE(fs::is_empty(empty.path()));
}

}  // namespace
