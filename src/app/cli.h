#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace vardex {

using CommandArgs = std::vector<std::string>;

// Exit codes of every subcommand.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// The streams a subcommand talks through; UTF-8 text on all three.
struct Console {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
};

// Runs the subcommand named by args[0] with the rest of args; returns the exit code.
int RunCommandLine(const CommandArgs& args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace vardex
