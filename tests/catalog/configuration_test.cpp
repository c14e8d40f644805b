/*
 * Checks that Configuration::read takes the server flag, three paths and the temporary folder from
 * the two control tables, and that each missing piece throws a MessageError with its own text.
 * Each test writes the tables with writeTable inside a TempDir, then reads them through a
 * Configuration.
 */
#include <gtest/gtest.h>

#include "catalog/configuration.h"
#include "support/tables.h"
#include "support/tempdir.h"

namespace {

const char* const settingsFields = "VRKERVER C 1; VRKPATH C 40; PROGPATH C 40; TICKPATH C 40";

void writeSettings(const std::string& server) {
    // The paths carry blanks on either side, and TICKPATH lacks a closing backslash, so the test
    // below shows that read strips the blanks and adds nothing.
    writeTable("CTL\\_GSET.DBF", settingsFields, {{server, "  C:\\MDC\\ ", "C:\\BBS\\", "C:\\TICK"}});
    writeTable("CTL\\_TEMPDIR.DBF", "TEMPDIR C 40", {{" C:\\WORK\\"}});
}

// Turns the thrown MessageError into its text, or "no failure" when read succeeds, so an assertion
// shows the message.
std::string failureOf(Configuration& configuration) {
    try {
        configuration.read();
    } catch (const MessageError& e) {
        return e.text();
    }
    return "no failure";
}

TEST(Configuration, ReadsSettingsWithBlanksStrippedAndNothingAdded) {
    TempDir home(true);
    writeSettings("Y");
    Configuration configuration;
    configuration.read();
    EXPECT_TRUE(configuration.isServer());
    EXPECT_EQ(configuration.serverPath(), "C:\\MDC\\");
    EXPECT_EQ(configuration.programPath(), "C:\\BBS\\");
    EXPECT_EQ(configuration.tickPath(), "C:\\TICK");
    EXPECT_EQ(configuration.temporaryFolder(), "C:\\WORK\\");
}

TEST(Configuration, ServerFlagFromFirstCharacter) {
    TempDir home(true);
    for (auto [value, expected] : std::vector<std::pair<std::string, bool>>{
             {"t", true}, {"T", true}, {"y", true}, {"Y", true}, {"N", false}, {"F", false}, {"", false}, {"X", false}}) {
        writeSettings(value);
        Configuration configuration;
        configuration.read();
        EXPECT_EQ(configuration.isServer(), expected) << "VRKERVER " << value;
    }
}

TEST(Configuration, LogicalServerField) {
    TempDir home(true);
    // A logical field holding T sets the flag just as a character field does.
    writeTable("CTL\\_GSET.DBF", "VRKERVER L 1; VRKPATH C 40; PROGPATH C 40; TICKPATH C 40", {{"T", "", "", ""}});
    writeTable("CTL\\_TEMPDIR.DBF", "TEMPDIR C 40", {{"WORK"}});
    Configuration configuration;
    configuration.read();
    EXPECT_TRUE(configuration.isServer());
}

// One Configuration is read again after each table is added, so each read reaches the next failure
// in turn.
TEST(Configuration, Failures) {
    TempDir home(true);
    Configuration configuration;
    EXPECT_EQ(failureOf(configuration), "Please run ZYGSETUP.EXE");

    writeTable("CTL\\_GSET.DBF", "VRKERVER C 1; VRKPATH C 40; PROGPATH C 40", {{"Y", "", ""}});
    EXPECT_EQ(failureOf(configuration), "TICKPATH: Invalid Field.");

    writeTable("CTL\\_GSET.DBF", settingsFields, {{"Y", "", "", ""}});
    EXPECT_EQ(failureOf(configuration), "CTL\\_TEMPDIR.DBF cannot be opened.");
}

TEST(Configuration, EmptySettingsTableReadsAsBlanks) {
    TempDir home(true);
    // Tables with no rows read as blanks rather than failing.
    writeTable("CTL\\_GSET.DBF", settingsFields, {});
    writeTable("CTL\\_TEMPDIR.DBF", "TEMPDIR C 40", {});
    Configuration configuration;
    configuration.read();
    EXPECT_FALSE(configuration.isServer());
    EXPECT_EQ(configuration.serverPath(), "");
    EXPECT_EQ(configuration.temporaryFolder(), "");
}

}  // namespace
