// Test support: a piece of a test run as an ordinary user, the way a
// system operator's nightly job runs, so that permission bits bind as they
// do there. The piece runs in a forked child; when the test runs as root,
// the folder tree is handed to the user nobody and the child drops root's
// privileges first. The child reports back through the text its body
// returns (it cannot use the test's assertions).
//
//   UnprivilegedRun run = runUnprivileged(home.path(), [&] {
//       BatchConsole console;
//       return std::to_string(cleanDirectory(catalog, "FILES", 1).complete()) + console.output();
//   });
//   if (!run.ran) GTEST_SKIP() << run.whyNot;
//   EXPECT_EQ(run.report, "0...");
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct UnprivilegedRun {
    bool ran = false;      // the body ran as an ordinary user
    std::string report;    // what the body returned (or the failure that ended it)
    std::string whyNot;    // why it could not run so
};

UnprivilegedRun runUnprivileged(const std::filesystem::path& tree, const std::function<std::string()>& body);

// The words that run a program as that same user, to put before the
// program's path and arguments: none when the test is not root, setpriv's
// when it is (the tree is handed over then).
struct UnprivilegedCommand {
    bool possible = false;
    std::vector<std::string> prefix;
    std::string whyNot;
};
UnprivilegedCommand unprivilegedCommand(const std::filesystem::path& tree);
