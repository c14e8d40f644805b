// The file services announce every wait that may take long, so that output
// held back above them (the terminal screen's changed cells) goes out first.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/tempdir.h"
#include "wnbbase/database.h"
#include "wnbbase/dbfengine.h"
#include "wnbbase/filefinder.h"
#include "wnbbase/fileops.h"
#include "wnbbase/longwait.h"
#include "wnbbase/systemcalls.h"

namespace {

// Builds LIST.DBF with one 8-character NAME field and the records "B" then "A", so that sorting
// and packing have real work to do.
class LongWaits : public ::testing::Test {
protected:
    LongWaits() : dir_(true) {
        DataBase table("LIST.DBF");
        table.addField("NAME", 'C', 8);
        table.create();
        for (const char* name : {"B", "A"}) {
            table.appendBlank();
            table.field("NAME").setText(name);
        }
        table.close();
    }

    // How often the operation announced a long wait.
    int announcements(const std::function<void()>& operation) {
        int count = 0;
        // The listener counts each announcement made while it is in scope; count is captured by
        // reference so the total survives the operation.
        LongWaitListener listener([&count] { ++count; });
        operation();
        return count;
    }

    TempDir dir_;
};

TEST_F(LongWaits, EveryOperationThatMayTakeLongAnnouncesItsWait) {
    struct Case {
        const char* what;
        std::function<void()> operation;
    };
    const Case cases[] = {
        {"copying a file", [] { ASSERT_EQ(copyFile("LIST.DBF", "COPY.DBF"), 0); }},
        {"reading a folder", [] {
             FileFinder finder;
             // False from findFirst means LIST.DBF matched.
             EXPECT_FALSE(finder.findFirst("*.DBF")) << "false: LIST.DBF is found";
         }},
        {"sorting a table", [] {
             DataBase table("LIST.DBF");
             table.open();
             table.sortBy("NAME");
             table.close();
         }},
        {"packing a table", [] {
             DataBase table("LIST.DBF");
             table.open();
             table.deleteRecord();
             table.pack();
             table.close();
         }},
        {"forcing a table to disk", [] {
             DataBase table("LIST.DBF");
             table.open();
             table.flushToDisk();
             table.close();
         }},
        {"waiting for another program", [] {
             pid_t pid = 0;
             // Runs the true program; waiting for it to end is the wait expected to be announced.
             ASSERT_EQ(sys::spawn({"true"}, pid), 0);
             int status = -1;
             EXPECT_EQ(sys::waitpid(pid, status), 0);
         }},
    };
    // Only at least one announcement is required, not an exact count.
    for (const auto& [what, operation] : cases) EXPECT_GE(announcements(operation), 1) << what;
}

TEST_F(LongWaits, WaitingForALockAnnouncesEachPause) {
    TableEngine patient;
    // With two attempts against a held lock there is one pause between them, hence exactly one
    // announcement.
    patient.setLockAttempts(2);
    DataBase holder("LIST.DBF"), waiter("LIST.DBF", patient);
    holder.open();
    waiter.open();
    ASSERT_EQ(holder.lock(), LockResult::Locked);
    EXPECT_EQ(announcements([&] { EXPECT_EQ(waiter.lock(), LockResult::HeldByOther); }), 1);
    holder.close();
    // The lock is free at the first attempt, so no pause occurs.
    EXPECT_EQ(announcements([&] { EXPECT_EQ(waiter.lock(), LockResult::Locked); }), 0) << "no wait, no announcement";
    waiter.close();
}

TEST(LongWaitListener, TheListenerBeforeComesBack) {
    std::string heard;
    beforeLongWait();  // nobody listens: nothing happens
    {
        LongWaitListener outer([&heard] { heard += 'o'; });
        beforeLongWait();
        {
            LongWaitListener inner([&heard] { heard += 'i'; });
            beforeLongWait();
        }
        beforeLongWait();
    }
    beforeLongWait();
    // Each listener replaces the one before it while alive, and the outer one hears again once the
    // inner one's scope ends; the calls made with no listener add nothing, giving "oio".
    EXPECT_EQ(heard, "oio");
}

}  // namespace
