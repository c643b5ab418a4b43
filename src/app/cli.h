#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace vardex {

using CommandArgs = std::vector<std::string>;

// Exit codes of every subcommand.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
// The memo and update commands: something new waits for the user.
inline constexpr int kExitNewWaiting = 3;

// The streams a subcommand talks through; UTF-8 text on all three.
struct Console {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
};

// The tray application, in a program built with one; hidden: started by the autostart
// entry, without showing the window. Returns the exit code.
using DesktopApplication = std::function<int(bool hidden)>;

// The subcommands as `vardex --help` shows them, for the manual page and completion.
struct CommandSummary {
    std::string_view name;
    std::string_view usage;
    std::string_view summary;
};
std::vector<CommandSummary> CommandSummaries();

// Runs the subcommand named by args[0] with the rest of args; returns the exit code.
// Bare `vardex` (or with the hide switch) opens the desktop application in a graphical
// session unless the process is the service; otherwise it runs the schedule.
int RunCommandLine(const CommandArgs& args, std::istream& in, std::ostream& out, std::ostream& err,
                   const DesktopApplication& desktop = {});

}  // namespace vardex
