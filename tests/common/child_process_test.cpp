#include "common/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace vardex {
namespace {

using End = ChildOutcome::End;
using namespace std::chrono_literals;

ChildCommand Command(std::vector<std::string> argv, std::chrono::milliseconds limit = 0ms,
                     std::vector<std::pair<std::string, std::string>> environment = {}) {
    ChildCommand command;
    command.argv = std::move(argv);
    command.timeLimit = limit;
    command.environment = std::move(environment);
    return command;
}

struct ShellRun {
    ChildOutcome outcome;
    std::vector<std::string> lines;
};

ShellRun RunShell(const std::string& script, std::chrono::milliseconds limit = 0ms,
                  std::vector<std::pair<std::string, std::string>> environment = {}) {
    ShellRun run;
    run.outcome = RunChild(Command({"sh", "-c", script}, limit, std::move(environment)),
                           [&](std::string_view line) { run.lines.emplace_back(line); });
    return run;
}

// Output and error arrive as lines, in the order written, the last one without a line
// break too; the environment carries what was added, beside what the program had.
TEST(ChildProcess, PassesLinesEnvironmentAndTheWayItEnded) {
    const ShellRun run = RunShell(
        "echo one; echo two >&2; printf 'crlf\\r\\n'; echo \"$ADDED $HOME\"; printf last; exit 3",
        0ms, {{"ADDED", "value with blanks"}});
    EXPECT_EQ(run.outcome.end, End::Exited);
    EXPECT_EQ(run.outcome.exitCode, 3);
    const char* home = getenv("HOME");
    EXPECT_EQ(run.lines, (std::vector<std::string>{
                             "one", "two", "crlf",
                             std::string("value with blanks ") + (home ? home : ""), "last"}));

    const ShellRun signalled = RunShell("kill -USR1 $$");
    EXPECT_EQ(signalled.outcome.end, End::Signalled);
    EXPECT_EQ(signalled.outcome.signal, SIGUSR1);

    const ChildOutcome missing = RunChild(Command({"/nonexistent/program"}), {});
    EXPECT_EQ(missing.end, End::NotStarted);
    EXPECT_FALSE(missing.error.empty());
    EXPECT_EQ(RunChild(Command({}), {}).end, End::NotStarted);
}

// Past its limit the whole process group ends, even a program that ignores SIGTERM and
// the children it started; a child left in the background does not hold the caller.
TEST(ChildProcess, ALimitEndsTheWholeGroupAndABackgroundChildHoldsNothing) {
    const auto start = std::chrono::steady_clock::now();
    const ShellRun stubborn =
        RunShell("echo started; sleep 60 & trap '' TERM; while :; do sleep 1; done", 300ms);
    EXPECT_EQ(stubborn.outcome.end, End::TimedOut);
    EXPECT_EQ(stubborn.lines, std::vector<std::string>{"started"});

    const ShellRun background = RunShell("sleep 29.5 & echo done");
    EXPECT_EQ(background.outcome.end, End::Exited);
    EXPECT_EQ(background.lines, std::vector<std::string>{"done"});
    // Neither waited for its sleeps (a generous bound: this checks for a hang, not speed).
    EXPECT_LT(std::chrono::steady_clock::now() - start, 25s);
    (void)!::system("pkill -f '^sleep 29.5$'");
}

// A stop asked while the program runs ends its whole group at once, not at its limit.
TEST(ChildProcess, AStopEndsTheGroupAtOnce) {
    const auto start = std::chrono::steady_clock::now();
    ChildCommand command = Command({"sh", "-c", "echo started; sleep 60; echo never"}, 600s);
    command.stopRequested = [&] { return std::chrono::steady_clock::now() - start > 300ms; };
    std::vector<std::string> lines;
    const ChildOutcome outcome =
        RunChild(command, [&](std::string_view line) { lines.emplace_back(line); });
    EXPECT_EQ(outcome.end, End::Stopped);
    EXPECT_EQ(lines, std::vector<std::string>{"started"});
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

// A line longer than 4 KiB comes in pieces rather than growing without end.
TEST(ChildProcess, AnEndlessLineComesInPieces) {
    const ShellRun run = RunShell("head -c 10000 /dev/zero | tr '\\0' x");
    ASSERT_EQ(run.lines.size(), 3u);
    EXPECT_EQ(run.lines[0], std::string(4096, 'x'));
    EXPECT_EQ(run.lines[2], std::string(10000 - 2 * 4096, 'x'));
}

}  // namespace
}  // namespace vardex
