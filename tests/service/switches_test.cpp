#include "service/switches.h"

#include <gtest/gtest.h>

namespace vardex {
namespace {

TEST(Switches, ReadsThePrefixesEachSwitchAllows) {
    const struct {
        CommandArgs args;
        // installerRecognised is true in the table exactly when some install or uninstall switch
        // carries / or -. Hide switches alone leave it false.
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
    // Each row is parsed on its own. The printed args identify the row when a flag does not match.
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

}  // namespace
}  // namespace vardex
