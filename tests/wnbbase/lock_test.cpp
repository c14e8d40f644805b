// The whole-file lock: one holder at a time, whether the other handle is in
// this process or another, and kept while other descriptors of the file come
// and go.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/tempdir.h"
#include "support/unprivileged.h"
#include "wnbbase/database.h"
#include "wnbbase/dbfengine.h"

namespace {

class WholeFileLock : public ::testing::Test {
protected:
    WholeFileLock() : dir_(true) {
        quick_.setLockAttempts(1);
        DataBase db("WORK.$$$");
        db.addField("NAME", 'C', 8);
        db.create();
        db.appendBlank();
        db.close();
    }

    // The lock result another process gets for the table, with `attempts`.
    static LockResult lockInChild(int attempts) {
        int report[2];
        if (pipe(report) != 0) throw std::runtime_error("pipe");
        pid_t pid = fork();
        if (pid == 0) {
            TableEngine engine;
            engine.setLockAttempts(attempts);
            DataBase db("WORK.$$$", engine);
            db.open();
            char result = static_cast<char>(db.lock());
            if (write(report[1], &result, 1) != 1) _exit(2);
            _exit(0);
        }
        close(report[1]);
        char result = -1;
        if (read(report[0], &result, 1) != 1) result = -1;
        close(report[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        return static_cast<LockResult>(result);
    }

    TempDir dir_;
    TableEngine quick_;
};

TEST_F(WholeFileLock, TwoHandlesInOneProcessExcludeEachOther) {
    DataBase first("WORK.$$$", quick_), second("WORK.$$$", quick_);
    first.open();
    second.open();
    EXPECT_EQ(first.lock(), LockResult::Locked);
    EXPECT_EQ(first.lock(), LockResult::Locked) << "locking again keeps the lock";
    EXPECT_EQ(second.lock(), LockResult::HeldByOther);
    first.close();
    EXPECT_EQ(second.lock(), LockResult::Locked);
}

TEST_F(WholeFileLock, AnotherProcessFindsItHeld) {
    DataBase db("WORK.$$$", quick_);
    db.open();
    EXPECT_EQ(lockInChild(1), LockResult::Locked);   // the child's lock went with the child
    ASSERT_EQ(db.lock(), LockResult::Locked);
    EXPECT_EQ(lockInChild(2), LockResult::HeldByOther);   // after waiting for the next second
    db.close();
    EXPECT_EQ(lockInChild(1), LockResult::Locked);
}

TEST_F(WholeFileLock, SurvivesTheClosingOfOtherDescriptors) {
    DataBase db("WORK.$$$", quick_);
    db.open();
    ASSERT_EQ(db.lock(), LockResult::Locked);
    int other = ::open("WORK.$$$", O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ::close(other);
    {
        DataBase reader("WORK.$$$", quick_);
        reader.open();
        reader.close();
    }
    EXPECT_EQ(lockInChild(1), LockResult::HeldByOther);
}

TEST_F(WholeFileLock, ClosedTableRefusesToLock) {
    DataBase db("WORK.$$$", quick_);
    EXPECT_THROW(db.lock(), TableError);
}

// A leftover file need not be a table for the lock to be asked about, and
// a file without write access is asked without taking the lock.
TEST_F(WholeFileLock, ProbeNeedsOnlyTheFile) {
    DataBase db("WORK.$$$", quick_);
    db.open();
    EXPECT_EQ(probeLock("WORK.$$$", quick_), LockResult::Locked) << "free";
    ASSERT_EQ(db.lock(), LockResult::Locked) << "the probe let go of it";
    EXPECT_EQ(probeLock("WORK.$$$", quick_), LockResult::HeldByOther);

    ASSERT_EQ(::truncate("WORK.$$$", 0), 0) << "no longer a table";
    EXPECT_EQ(probeLock("WORK.$$$", quick_), LockResult::HeldByOther);
    db.close();
    EXPECT_EQ(probeLock("WORK.$$$", quick_), LockResult::Locked);
    EXPECT_EQ(probeLock("NONE.$$$", quick_), LockResult::Failed);
}

// An ordinary user without write access to the file asks without taking
// the lock.
TEST_F(WholeFileLock, ProbeOfAFileOpenedOnlyForReading) {
    DataBase db("WORK.$$$", quick_);
    db.open();
    ASSERT_EQ(db.lock(), LockResult::Locked);
    ASSERT_EQ(::chmod("WORK.$$$", 0444), 0);
    auto probeAsUser = [&] {
        return runUnprivileged(dir_.path(), [&] {
            if (::open("WORK.$$$", O_RDWR | O_CLOEXEC) >= 0) return std::string("writable after all");
            return std::to_string(static_cast<int>(probeLock("WORK.$$$", quick_)));
        });
    };
    UnprivilegedRun held = probeAsUser();
    if (!held.ran) GTEST_SKIP() << "cannot run as an ordinary user: " << held.whyNot;
    EXPECT_EQ(held.report, std::to_string(static_cast<int>(LockResult::HeldByOther)));
    db.close();
    EXPECT_EQ(probeAsUser().report, std::to_string(static_cast<int>(LockResult::Locked)));
}

}  // namespace
