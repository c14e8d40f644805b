/*
 * Runs part of a test, or builds a command prefix, so that it acts as the user nobody when the
 * test runs as root and as the test's own user otherwise. When the test is root, both entry points
 * first hand the folder tree to nobody. runUnprivileged forks a child, which drops privileges,
 * runs the body and writes its report through a pipe. The parent reads that report to end-of-file,
 * reaps the child and uses the exit status to choose between report and reason.
 * unprivilegedCommand instead returns setpriv's words, after a trial run of /bin/true proves they
 * work here.
 */
#include "support/unprivileged.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

#include "support/program.h"

namespace {

constexpr uid_t nobody = 65534;
constexpr gid_t nogroup = 65534;

// The tree becomes the user's, so that it can work in it as in its own
// installation.
std::string handOver(const std::filesystem::path& tree) {
    namespace fs = std::filesystem;
    // lchown changes a symbolic link itself, not its target, so links that lead out of the tree
    // leave their targets alone.
    auto give = [](const fs::path& path) { return ::lchown(path.c_str(), nobody, nogroup) == 0; };
    if (!give(tree)) return "cannot hand " + tree.string() + " to nobody: " + std::strerror(errno);
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(tree, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error))
        if (!give(it->path())) return "cannot hand " + it->path().string() + " to nobody: " + std::strerror(errno);
    // An empty string means every entry was handed over; otherwise it is the iteration's error.
    return error ? "cannot read " + tree.string() + ": " + error.message() : "";
}

void writeAll(int fd, const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        // A failed or zero-byte write ends the loop, and the report is then cut short.
        if (put <= 0) return;
        done += static_cast<std::size_t>(put);
    }
}

std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return text;
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

// In the child: root's privileges go for good, or the reason is told.
std::string dropPrivileges() {
    // When the test is not root there is nothing to drop, and the child runs as the test's own
    // user.
    if (::geteuid() != 0) return "";
    // Groups and group id change first, while still root, because after setuid the process may no
    // longer change them.
    if (::setgroups(0, nullptr) != 0 || ::setgid(nogroup) != 0 || ::setuid(nobody) != 0)
        return std::string("cannot become nobody: ") + std::strerror(errno);
    // If setuid(0) succeeds after the drop, root could be regained; that counts as a failure.
    if (::setuid(0) == 0) return "root's privileges could be taken back";
    return "";
}

}  // namespace

UnprivilegedRun runUnprivileged(const std::filesystem::path& tree, const std::function<std::string()>& body) {
    UnprivilegedRun run;
    if (::geteuid() == 0) {
        run.whyNot = handOver(tree);
        if (!run.whyNot.empty()) return run;
    }
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        run.whyNot = std::string("pipe: ") + std::strerror(errno);
        return run;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        const std::string failed = dropPrivileges();
        if (!failed.empty()) {
            // Exit status 3 with the reason as text; the parent makes that text its whyNot.
            writeAll(pipeEnds[1], failed);
            ::_exit(3);
        }
        std::string report;
        try {
            report = body();
        } catch (const std::exception& failure) {
            // An exception becomes the report, and the exit stays 0, so ran is true with a report
            // starting "failure: ".
            report = std::string("failure: ") + failure.what();
        }
        writeAll(pipeEnds[1], report);
        // No destructor of the test's objects may run in the child.
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    // The parent closed its write end, so this read ends once the child's copy closes when it
    // exits.
    const std::string text = child < 0 ? std::string() : readAll(pipeEnds[0]);
    ::close(pipeEnds[0]);
    int status = 0;
    while (child > 0 && ::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (child < 0) {
        run.whyNot = std::string("fork: ") + std::strerror(errno);
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        run.ran = true;
        run.report = text;
    } else {
        // A non-zero exit or a signal: the child's own text if it wrote any, such as the reason
        // the drop failed.
        run.whyNot = text.empty() ? "the child ended abnormally" : text;
    }
    return run;
}

UnprivilegedCommand unprivilegedCommand(const std::filesystem::path& tree) {
    UnprivilegedCommand command;
    if (::geteuid() == 0) {
        command.whyNot = handOver(tree);
        if (!command.whyNot.empty()) return command;
        command.prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
        // The trial passes the prefix's words after "setpriv" as arguments and /bin/true as the
        // program; a non-zero exit shows that setpriv cannot drop privileges here.
        std::vector<std::string> arguments(command.prefix.begin() + 1, command.prefix.end());
        arguments.push_back("/bin/true");
        try {
            ProgramRun trial = runProgram(command.prefix.front(), arguments);
            if (trial.exitCode != 0) command.whyNot = "setpriv cannot drop root's privileges here: " + trial.errors;
        } catch (const std::exception& failure) {
            command.whyNot = failure.what();
        }
        if (!command.whyNot.empty()) return command;
    }
    command.possible = true;
    return command;
}
