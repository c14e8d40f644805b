#include <gtest/gtest.h>

#include <sstream>

#include "wnbbase/errors.h"
#include "wnbio/input.h"
#include "wnbio/lineconsole.h"
#include "wnbio/window.h"

namespace {

TEST(LineConsole, IsTheScreenBeforeAnyConsoleIsInstalled) {
    ASSERT_NE(theScreen, nullptr);
    ASSERT_NE(theKeyboard, nullptr);
    EXPECT_TRUE(theScreen->isLineMode());
    EXPECT_EQ(waitKey(), Key::esc);
}

struct AnswerCase {
    const char* keys;  // nullptr: any key
    unsigned answer;
};

TEST(LineConsole, QuestionsAreAnsweredWithoutWaiting) {
    const AnswerCase cases[] = {
        {"YyNn", 'N'}, {"YyNnAa", 'N'}, {"YyNnSsCc", 'N'}, {"YyNn\r", 'N'},
        {"yn", 'n'},   {"Yy\x1b", Key::esc}, {nullptr, Key::esc},
    };
    std::ostringstream out;
    LineConsole console(out);
    for (const auto& [keys, answer] : cases) {
        KeyInput input = keys ? KeyInput(keys) : KeyInput();
        EXPECT_EQ(input.run(*theKeyboard), answer) << (keys ? keys : "any key");
    }
    // "Press any key..." goes on at once.
    theScreen->pressAnyKey();
}

TEST(LineConsole, QuestionWithoutNoOrEscFailsTheRun) {
    std::ostringstream out;
    LineConsole console(out);
    KeyInput input("YyAa");
    try {
        input.run(*theKeyboard);
        FAIL() << "a question without N or Esc was answered";
    } catch (const MessageError& failure) {
        EXPECT_EQ(failure.text(), "A batch run cannot answer this question.");
    }
}

TEST(LineConsole, TeletypeOutputAndNewLinesBecomePlainLines) {
    std::ostringstream out;
    {
        LineConsole console(out);
        theScreen->writeTeletype("Checking\r\n");
        theScreen->writeTeletype("Area: FILES \xB3 ");
        theScreen->writeTeletype("done");
        theScreen->newLine();
        // A line longer than the screen stays one line.
        theScreen->writeTeletype(std::string(100, 'x'));
        theScreen->lineFeed(2);
        // Drawing is not output.
        theScreen->setCursor(10, 10);
        theScreen->write("drawn");
        theScreen->drawDesktop("Vireka");
        theScreen->writeTeletype("open line\a\b");
    }
    EXPECT_EQ(out.str(), "Checking\nArea: FILES \u2502 done\n" + std::string(100, 'x') + "\n\nopen line\n");
}

// Counts how often the stream is flushed.
class CountingBuffer : public std::stringbuf {
public:
    int syncs = 0;

protected:
    int sync() override {
        ++syncs;
        return std::stringbuf::sync();
    }
};

// Output that goes to a file or a pipe (no terminal) is not flushed line by
// line, but all of it when the console goes.
TEST(LineConsole, OutputThatIsNoTerminalIsFlushedAtTheEnd) {
    CountingBuffer buffer;
    std::ostream out(&buffer);
    {
        LineConsole console(out);
        theScreen->writeTeletype("one\ntwo\n");
        theScreen->newLine();
        theScreen->writeTeletype("open");
        EXPECT_EQ(buffer.syncs, 0);
    }
    EXPECT_GE(buffer.syncs, 1);
    EXPECT_EQ(buffer.str(), "one\ntwo\n\nopen\n");
}

// A batch run's error box and question, as its output shows them.
TEST(LineConsole, ErrorBoxAndQuestionBecomeLines) {
    std::ostringstream out;
    {
        LineConsole console(out);
        showError("Table not found.");
        MessageWindow box;
        box.open();
        box.clear();
        box.newLine();
        box.write(" Update Listing?  ");
        EXPECT_EQ(box.readKey(KeyInput("YyNnAa")), 'N');
        box.close();
    }
    EXPECT_EQ(out.str(), "\n Table not found.\n Press any key...<ESC>\n Update Listing?  N\n");
}

TEST(LineConsole, DrawingStillChangesTheCellsUnseen) {
    std::ostringstream out;
    LineConsole console(out);
    theScreen->setCursor(3, 4);
    theScreen->write("cell");
    EXPECT_EQ(console.screen.charAt(3, 4), 'c');
    EXPECT_EQ(theScreen->cursorX(), 7);
    EXPECT_EQ(out.str(), "");
}

}  // namespace
