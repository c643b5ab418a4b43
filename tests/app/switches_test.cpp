/*
 * Table tests for ParseSwitches and RunCommandLine. Switch words start with "/", "-" or "\" in any
 * letter case, and each case lists what each flag should be; installerRecognised is false for "\"
 * switches alone. RunCommandLine receives a desktop callback that records the hide flag, so
 * starting the desktop application can be observed without opening a window.
 */
#include "app/switches.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

namespace vardex {
namespace {

TEST(Switches, ReadsThePrefixesEachSwitchAllows) {
    const struct {
        CommandArgs args;
        bool install, uninstall, silent, hide, installerRecognised;
    } cases[] = {
        {{}, false, false, false, false, false},
        {{"/INSTALL"}, true, false, false, false, true},
        {{"-install", "/silent"}, true, false, true, false, true},
        {{"x", "/Uninstall", "-SILENT"}, false, true, true, false, true},
        // The run mode is chosen, but the registration does not act on "\".
        {{"\\INSTALL"}, true, false, false, false, false},
        {{"\\uninstall", "\\SILENT"}, false, true, false, false, false},
        {{"\\INSTALL", "/UNINSTALL"}, false, true, false, false, true},
        {{"/INSTALL", "/UNINSTALL"}, true, true, false, false, true},
        {{"/hide"}, false, false, false, true, false},
        {{"-HIDE"}, false, false, false, true, false},
        {{"\\Hide"}, false, false, false, true, false},
        // Not switches: no prefix, a doubled prefix, other text after the name.
        {{"INSTALL", "--install", "/installer", "hide", "+SILENT"},
         false,
         false,
         false,
         false,
         false},
        {{"/", "-", ""}, false, false, false, false, false},
    };
    // The printed arguments name the failing case.
    for (const auto& c : cases) {
        const Switches s = ParseSwitches(c.args);
        const std::string where = testing::PrintToString(c.args);
        EXPECT_EQ(s.install, c.install) << where;
        EXPECT_EQ(s.uninstall, c.uninstall) << where;
        EXPECT_EQ(s.silent, c.silent) << where;
        EXPECT_EQ(s.hide, c.hide) << where;
        EXPECT_EQ(s.installerRecognised, c.installerRecognised) << where;
    }
}

// The start of the program from a desktop: the hide switch counts wherever it stands,
// but a subcommand's words are its own.
TEST(Switches, HideCountsAfterOtherWordsButNotInASubcommand) {
    test::TempDir home;
    test::ScopedEnv programFolder("VARDEX_HOME", home.path());
    test::ScopedEnv display("DISPLAY", ":0");
    test::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    // A program folder with its own vardex.ini and a set DISPLAY let the desktop start be chosen.
    home.write("vardex.ini", "PERIODICITY1=-1\r\n");

    const struct {
        CommandArgs args;
        std::optional<bool> desktopHidden;  // nullopt: the desktop application is not started
        int exitCode;
    } cases[] = {
        {{"/hide"}, true, 0},
        {{"autostart", "\\HIDE"}, true, 0},
        {{"one", "two", "-Hide"}, true, 0},
        {{"autostart"}, std::nullopt, kExitUsage},
        {{"next-run", "/hide"}, std::nullopt, kExitUsage},
    };
    for (const auto& c : cases) {
        std::optional<bool> desktopHidden;
        // Records the hidden flag in place of starting a window and reports exit code 0.
        const DesktopApplication desktop = [&](bool hidden) {
            desktopHidden = hidden;
            return 0;
        };
        std::istringstream in;
        std::ostringstream out;
        std::ostringstream err;
        const std::string where = testing::PrintToString(c.args);
        // Error output is printed on failure to explain an unexpected exit code.
        EXPECT_EQ(RunCommandLine(c.args, in, out, err, desktop), c.exitCode) << where << err.str();
        // nullopt here means the callback was never called, as for a lone subcommand or hide after
        // "next-run".
        EXPECT_EQ(desktopHidden, c.desktopHidden) << where;
    }
}

}  // namespace
}  // namespace vardex
