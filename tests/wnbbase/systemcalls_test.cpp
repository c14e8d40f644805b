// The rules the system call wrappers keep where a plain call would not:
// calls interrupted by a signal are retried or completed, a read stops only
// at the end of the file, descriptors never reach a started program, and a
// started program never waits for input.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/tempdir.h"
#include "wnbbase/systemcalls.h"

namespace {

std::atomic<int> signalsCaught{0};

void countSignal(int) { ++signalsCaught; }

// A handler for SIGUSR1 installed without SA_RESTART, so that a blocked
// call it interrupts fails with EINTR; the old one is put back at the end.
class InterruptingSignal {
public:
    InterruptingSignal() {
        struct sigaction action {};
        action.sa_handler = countSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        sigaction(SIGUSR1, &action, &previous_);
        signalsCaught = 0;
    }
    ~InterruptingSignal() { sigaction(SIGUSR1, &previous_, nullptr); }
    InterruptingSignal(const InterruptingSignal&) = delete;
    InterruptingSignal& operator=(const InterruptingSignal&) = delete;

private:
    struct sigaction previous_ {};
};

struct Pipe {
    Pipe() { EXPECT_EQ(pipe(fds), 0); }
    ~Pipe() {
        for (int fd : fds)
            if (fd >= 0) close(fd);
    }
    int fds[2] = {-1, -1};
    int readEnd() const { return fds[0]; }
    int writeEnd() const { return fds[1]; }
};

TEST(SystemCalls, AReadInterruptedBeforeAnyDataIsRetried) {
    InterruptingSignal interrupting;
    Pipe pipe;
    const pthread_t reader = pthread_self();
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pthread_kill(reader, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(write(pipe.writeEnd(), "hello", 5), 5);
    });
    char text[5] = {};
    std::size_t got = 0;
    EXPECT_EQ(sys::read(pipe.readEnd(), text, sizeof text, got), 0);
    other.join();
    EXPECT_EQ(signalsCaught, 1);
    EXPECT_EQ(std::string(text, got), "hello");
}

// A pipe takes 64 KiB at a time: the write blocks again and again, and the
// signals break it into short writes, which must be completed.
TEST(SystemCalls, AWriteCutShortBySignalsIsCompleted) {
    InterruptingSignal interrupting;
    Pipe pipe;
    std::string data(1 << 20, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 % 251);

    const pthread_t writer = pthread_self();
    std::atomic<bool> done{false};
    std::thread signaller([&] {
        while (!done) {
            pthread_kill(writer, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    std::string received;
    std::thread reader([&] {
        char buffer[4096];
        for (ssize_t n; (n = read(pipe.readEnd(), buffer, sizeof buffer)) != 0;) {
            if (n > 0) received.append(buffer, static_cast<std::size_t>(n));
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    });

    EXPECT_EQ(sys::write(pipe.writeEnd(), data.data(), data.size()), 0);
    close(pipe.fds[1]);
    pipe.fds[1] = -1;
    done = true;
    signaller.join();
    reader.join();
    EXPECT_TRUE(received == data) << "received " << received.size() << " of " << data.size() << " bytes";
}

TEST(SystemCalls, APositionedReadStopsOnlyAtTheEndOfTheFile) {
    TempDir dir;
    dir.writeFile("F", "0123456789");
    Descriptor file;
    ASSERT_EQ(sys::open((dir / "F").string(), O_RDONLY, file), 0);
    char text[8] = {};
    std::size_t got = 0;
    EXPECT_EQ(sys::pread(file.get(), 6, text, sizeof text, got), 0);
    EXPECT_EQ(std::string(text, got), "6789");
    EXPECT_EQ(sys::pread(file.get(), 2, text, 4, got), 0);
    EXPECT_EQ(std::string(text, got), "2345");
}

TEST(SystemCalls, EveryDescriptorIsClosedWhenAProgramStarts) {
    TempDir dir;
    Descriptor file;
    ASSERT_EQ(sys::open((dir / "NEW").string(), O_RDWR | O_CREAT, file, 0644), 0);
    EXPECT_NE(fcntl(file.get(), F_GETFD) & FD_CLOEXEC, 0);
    std::string pattern = (dir / "TMP-XXXXXX").string();
    Descriptor temporary;
    ASSERT_EQ(sys::mkostemp(pattern, temporary), 0);
    EXPECT_NE(fcntl(temporary.get(), F_GETFD) & FD_CLOEXEC, 0);
}

// What the started program reports, and that it reads from /dev/null
// whatever this process reads from (here a pipe).
TEST(SystemCalls, AStartedProgramReadsNothingAndIsWaitedFor) {
    Pipe input;
    const int ownInput = dup(0);
    ASSERT_EQ(dup2(input.readEnd(), 0), 0);
    struct Case {
        const char* script;
        int exitStatus;
    };
    for (const Case& c : std::vector<Case>{
             {"exit 0", 0},
             {"exit 3", 3},
             {"kill -TERM $$", -1},
             {"test \"$(readlink /proc/self/fd/0)\" = /dev/null", 0},
         }) {
        pid_t pid = 0;
        ASSERT_EQ(sys::spawn({"/bin/sh", "-c", c.script}, pid), 0) << c.script;
        int exitStatus = 99;
        EXPECT_EQ(sys::waitpid(pid, exitStatus), 0) << c.script;
        EXPECT_EQ(exitStatus, c.exitStatus) << c.script;
    }
    dup2(ownInput, 0);
    close(ownInput);
    pid_t pid = 0;
    EXPECT_EQ(sys::spawn({"vrk-no-such-program"}, pid), ENOENT);
}

TEST(SystemCalls, ASleepInterruptedBySignalsLastsUntilItsMoment) {
    InterruptingSignal interrupting;
    const pthread_t sleeper = pthread_self();
    std::thread signaller([&] {
        for (int i = 0; i < 3; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            pthread_kill(sleeper, SIGUSR1);
        }
    });
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const timespec moment{now.tv_sec + (now.tv_nsec + 200'000'000) / 1'000'000'000,
                          (now.tv_nsec + 200'000'000) % 1'000'000'000};
    sys::sleepUntil(moment);
    timespec after{};
    clock_gettime(CLOCK_REALTIME, &after);
    signaller.join();
    // Signals sent while one is still pending arrive as one.
    EXPECT_GE(signalsCaught, 1);
    EXPECT_TRUE(after.tv_sec > moment.tv_sec || (after.tv_sec == moment.tv_sec && after.tv_nsec >= moment.tv_nsec));
}

}  // namespace
