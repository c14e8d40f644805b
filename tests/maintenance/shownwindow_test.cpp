#include <gtest/gtest.h>

#include "listingfixture.h"
#include "maintenance/shownwindow.h"

namespace {

// The rest of a log that cannot be written when the box goes is told
// inside the box (standard output in a batch run), never over the screen
// beneath the box.
TEST(ShownWindow, LogFailureAtCloseIsToldInsideTheBox) {
    TempDir home(true);
    {
        MemoryConsole console;
        theScreen->drawDesktop("Log");
        ScreenImage before;
        saveScreen(before);
        {
            ShownWindow window(white, blue, "Checking Files  ");
            window.setLogFile("NOFOLDER\\DIRCLEAN.LOG");
            window.newLine() << "a line for the log";
        }
        ScreenImage after;
        saveScreen(after);
        EXPECT_EQ(after.cells, before.cells);
    }
    BatchConsole batch;
    {
        ShownWindow window(white, blue, "Checking Files  ");
        window.setLogFile("NOFOLDER\\DIRCLEAN.LOG");
        window.newLine() << "a line for the log";
    }
    EXPECT_NE(batch.output().find("Failed to log output to: NOFOLDER\\DIRCLEAN.LOG"), std::string::npos)
        << batch.output();
}

}  // namespace
