#include "cli/cli.h"

#include "manual/command_summaries.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

namespace vardex {
namespace {

// The start of the program from a desktop: the hide switch counts wherever it stands,
// but a subcommand's words are its own.
TEST(Switches, HideCountsAfterOtherWordsButNotInASubcommand) {
    test::TempDir home;
    test::ScopedEnv programFolder("VARDEX_HOME", home.path());
    test::ScopedEnv display("DISPLAY", ":0");
    test::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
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
        const DesktopApplication desktop = [&](bool hidden) {
            desktopHidden = hidden;
            return 0;
        };
        std::istringstream in;
        std::ostringstream out;
        std::ostringstream err;
        const std::string where = testing::PrintToString(c.args);
        EXPECT_EQ(RunCommandLine(c.args, in, out, err, desktop), c.exitCode) << where << err.str();
        EXPECT_EQ(desktopHidden, c.desktopHidden) << where;
    }
}

// The usage, the manual page and the completion list the commands from their own table:
// each of them must be one the command line runs.
TEST(CommandLine, EveryCommandTheUsageListsIsOneItRuns) {
    test::TempDir home;
    test::ScopedEnv programFolder("VARDEX_HOME", home.path());
    for (const CommandSummary& command : CommandSummaries()) {
        std::istringstream in;
        std::ostringstream out;
        std::ostringstream err;
        RunCommandLine({std::string(command.name), "--no-such-word", "--no-such-word"}, in, out,
                       err);
        EXPECT_EQ(err.str().find("Неизвестная команда"), std::string::npos)
            << command.name << ": " << err.str();
    }
}

}  // namespace
}  // namespace vardex
