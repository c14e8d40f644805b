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
#include "wnbbase/filelock.h"
#include "wnbbase/fileops.h"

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

// A leftover file need not be a table for the lock to be asked about.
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

namespace {

// The lock on a name: it stays with the file that stands under the name,
// whatever its holder does with the file afterwards.
TEST(NameLock, IsOnTheFileUnderTheNameAndNeverOnAFileThatLostIt) {
    TempDir dir(true);
    TableEngine quick;
    quick.setLockAttempts(1);
    FileLock first;
    ASSERT_EQ(first.lockName("LISTING.$$$", 1), LockResult::Locked);
    EXPECT_FALSE(first.foundLeftover());
    FileLock second;
    EXPECT_EQ(second.lockName("LISTING.$$$", 1), LockResult::HeldByOther);

    // The holder renames its file away (a save): the name is free at once
    // for a fresh file, while the holder keeps its lock on the renamed one.
    ASSERT_EQ(renameFile("LISTING.$$$", "LISTING.DBF"), 0);
    ASSERT_EQ(second.lockName("LISTING.$$$", 1), LockResult::Locked);
    EXPECT_FALSE(second.foundLeftover());
    EXPECT_EQ(probeLock("LISTING.DBF", quick), LockResult::HeldByOther);
    first.release();
    EXPECT_EQ(probeLock("LISTING.$$$", quick), LockResult::HeldByOther);

    // A file under the name that nobody holds was left behind; a read-only
    // one is made anew.
    second.release();
    EXPECT_EQ(first.lockName("LISTING.$$$", 1), LockResult::Locked);
    EXPECT_TRUE(first.foundLeftover());
    first.release();
    chmod("LISTING.$$$", 0444);
    if (geteuid() != 0) {
        EXPECT_EQ(first.lockName("LISTING.$$$", 1), LockResult::Locked);
        EXPECT_EQ(access("LISTING.$$$", W_OK), 0);
    }
}

// The working copy is written into the locked file itself, so the lock is
// never lost to a copy renamed over it.
TEST(NameLock, FillingKeepsTheLockedFile) {
    TempDir dir(true);
    TableEngine quick;
    quick.setLockAttempts(1);
    dir.writeFile("LISTING.DBF", "the listing");
    FileLock lock;
    ASSERT_EQ(lock.lockName("LISTING.$$$", 1), LockResult::Locked);
    struct stat before, after;
    ASSERT_EQ(stat("LISTING.$$$", &before), 0);
    ASSERT_EQ(lock.fillFrom("LISTING.DBF", CopyAccess::ownWritable), 0);
    ASSERT_EQ(stat("LISTING.$$$", &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(dir.readFile("LISTING.$$$"), "the listing");
    EXPECT_EQ(probeLock("LISTING.$$$", quick), LockResult::HeldByOther);
}

TEST(NameLock, FileThatCannotBeMadeFails) {
    TempDir dir(true);
    FileLock lock;
    EXPECT_EQ(lock.lockName("MISSING\\LISTING.$$$", 1), LockResult::Failed);
    EXPECT_EQ(lock.error(), ENOENT);
    EXPECT_EQ(lock.lockFile("MISSING.DBF", 1), LockResult::Failed);
    EXPECT_FALSE(lock.held());
}

}  // namespace
