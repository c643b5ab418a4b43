/*
 * Tests ProcessCommandRunner on real programs: arguments reach the program untouched, exit codes
 * and deaths by signal are reported, output and error output come back together, standard input is
 * empty, and a program that cannot start gives 127 with its path in the output.
 */
#include "service/command_runner.h"

#include <gtest/gtest.h>

namespace vardex {
namespace {

TEST(ProcessCommandRunner, PassesArgumentsAsTheyAreWithoutAShell) {
    const CommandResult result =
        ProcessCommandRunner().run({"printf", "%s|", "a;b $HOME", "'q' \"w\"", "*"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, "a;b $HOME|'q' \"w\"|*|");
}

TEST(ProcessCommandRunner, ReportsExitCodesSignalsAndBothOutputs) {
    const struct {
        std::vector<std::string> argv;
        int exitCode;
        std::string output;
    } cases[] = {
        {{"/bin/sh", "-c", "printf out; printf ' err' >&2; exit 3"}, 3, "out err"},
        {{"/bin/sh", "-c", "kill -KILL $$"}, 128 + 9, ""},
        // Standard input is empty rather than the caller's.
        {{"cat"}, 0, ""},
    };
    for (const auto& c : cases) {
        const CommandResult result = ProcessCommandRunner().run(c.argv);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.argv.back();
        EXPECT_EQ(result.output, c.output) << c.argv.back();
    }
}

TEST(ProcessCommandRunner, AProgramThatCannotStartGives127AndTheReason) {
    const CommandResult result = ProcessCommandRunner().run({"/nonexistent/systemctl", "stop"});
    EXPECT_EQ(result.exitCode, 127);
    EXPECT_NE(result.output.find("/nonexistent/systemctl"), std::string::npos) << result.output;
    // An empty argument list also gives 127.
    EXPECT_EQ(ProcessCommandRunner().run({}).exitCode, 127);
}

}  // namespace
}  // namespace vardex
