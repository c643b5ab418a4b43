/*
 * Checks the desktop autostart entry kept under XDG_CONFIG_HOME, which the fixture points at a
 * temporary folder for each test. Turning autostart on writes an entry whose Exec line runs the
 * program with /hide, but keeps any entry already there. Turning it off deletes the entry. The
 * program path in Exec is quoted by the desktop entry rules.
 */
#include "settings/autostart.h"

#include "common/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace vardex {
namespace {

class AutostartTest : public ::testing::Test {
protected:
    test::TempDir m_config;
    // Declared after m_config, so the folder exists before the variable names it; the previous
    // value returns when the fixture ends.
    test::ScopedEnv m_env{"XDG_CONFIG_HOME", m_config.path()};
};

TEST_F(AutostartTest, TickingWritesTheEntryOnceAndUntickingRemovesIt) {
    EXPECT_EQ(AutostartFilePath(), m_config.path() + "/autostart/Vardex.desktop");
    EXPECT_FALSE(AutostartExists());

    UpdateAutostart(true, "/opt/vardex/vardex");
    ASSERT_TRUE(AutostartExists());
    EXPECT_NE(ReadFileData(AutostartFilePath()).find("Exec=\"/opt/vardex/vardex\" /hide\n"),
              std::string::npos);

    // An existing entry is left alone even when the program has moved.
    UpdateAutostart(true, "/usr/local/bin/vardex");
    EXPECT_NE(ReadFileData(AutostartFilePath()).find("/opt/vardex/vardex"), std::string::npos);

    UpdateAutostart(false, "/usr/local/bin/vardex");
    EXPECT_FALSE(AutostartExists());
    // Once the entry is removed, the next tick writes the new path.
    UpdateAutostart(true, "/usr/local/bin/vardex");
    EXPECT_NE(ReadFileData(AutostartFilePath()).find("/usr/local/bin/vardex"), std::string::npos);
}

TEST_F(AutostartTest, PathIsQuotedForTheDesktopEntryFormat) {
    // Inside the quotes, double quote, $ and backslash get a backslash, and % is doubled; the
    // apostrophe and spaces stay as they are. For example, my "apps" becomes my \"apps\" and 100%
    // becomes 100%%.
    EXPECT_NE(AutostartEntryText("/home/o'neil/my \"apps\"/$x\\100%/vardex")
                  .find("Exec=\"/home/o'neil/my \\\"apps\\\"/\\$x\\\\100%%/vardex\" /hide"),
              std::string::npos);
}

}  // namespace
}  // namespace vardex
