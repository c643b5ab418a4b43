/*
 * Tests SaveFromWindow, which writes a settings form to the ini file, reports which checks
 * changed, names a missing field to focus, and creates or removes the autostart file. The fixture
 * gives each test a temp folder and sets XDG_CONFIG_HOME inside it.
 */
#include "controller/window_save.h"

#include "common/files.h"
#include "settings/autostart.h"
#include "settings/complete_form.h"
#include "settings/settings_file.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace vardex {
namespace {

class WindowSave : public testing::Test {
protected:
    std::string ini() const { return dir.file("vardex.ini"); }
    // Reads the file back into a fresh store, so the checks see what was written, not what the
    // form holds.
    SettingsStore saved() const {
        SettingsStore store;
        LoadSettings(store, ini());
        return store;
    }

    test::TempDir dir;
    // Declared after dir, so dir exists when this path is built. Members are destroyed in reverse,
    // so the variable is restored before the folder goes.
    test::ScopedEnv config{"XDG_CONFIG_HOME", dir.file("config")};
};

TEST_F(WindowSave, SavesTheWindowKeepsTheScheduleValuesAndSeesChangedChecks) {
    // The file starts with both checks off and holds keys the form does not carry. After saving,
    // LASTCODE and LASTDATE survive and EMAIL takes the form's value.
    dir.write("vardex.ini",
              "LASTCODE=4f1c\r\nLASTDATE=1700000000\r\nUPDATECHECK=0\r\nJOTTINGCHECK=0\r\n"
              "EMAIL=old@operator.ru\r\n");
    SettingsForm form = test::CompleteForm();
    form.CheckBox8 = true;  // memo check turned on, update check left off
    form.CheckBox7 = true;

    const WindowSaveResult result = SaveFromWindow(form, ini(), "/opt/vardex/vardex");

    EXPECT_FALSE(result.finding);
    EXPECT_TRUE(result.memoCheckChanged);
    EXPECT_FALSE(result.updateCheckChanged);
    const SettingsStore store = saved();
    EXPECT_EQ(store.get("PERIODICITY1"), "1");
    EXPECT_EQ(store.get("EMAIL"), "noc@operator.ru");
    EXPECT_EQ(store.get("LASTCODE"), "4f1c");
    EXPECT_EQ(store.get("LASTDATE"), "1700000000");
    EXPECT_TRUE(FileExists(AutostartFilePath()));

    // Saving again with the memo check unchanged reports no change. Clearing CheckBox7 removes the
    // autostart file that the first save created.
    form.CheckBox7 = false;
    EXPECT_FALSE(SaveFromWindow(form, ini(), "/opt/vardex/vardex").memoCheckChanged);
    EXPECT_FALSE(FileExists(AutostartFilePath()));
}

// A missing value does not stop the save: the other fields still reach the file, and finding names
// the control.
TEST_F(WindowSave, MissingValuesAreSavedAndNamedWithTheFieldToFocus) {
    SettingsForm form = test::CompleteForm();
    form.Edit19.clear();
    form.Edit14 = "ftp.operator.ru";
    form.Edit15 = "21";

    const WindowSaveResult result = SaveFromWindow(form, ini(), "/opt/vardex/vardex");

    ASSERT_TRUE(result.finding);
    EXPECT_EQ(result.finding->control, "Edit19");
    EXPECT_EQ(saved().get("FTPSERVER"), "ftp.operator.ru");
}

// A value with the check-mark character throws std::invalid_argument, and the old file stays byte
// for byte.
TEST_F(WindowSave, AValueTheFileCannotHoldChangesNothing) {
    dir.write("vardex.ini", "EMAIL=old@operator.ru\r\n");
    SettingsForm form = test::CompleteForm();
    form.Edit7 = "mail.operator.ru ✓";
    EXPECT_THROW(SaveFromWindow(form, ini(), "/opt/vardex/vardex"), std::invalid_argument);
    EXPECT_EQ(ReadFileData(ini()), "EMAIL=old@operator.ru\r\n");
}

}  // namespace
}  // namespace vardex
