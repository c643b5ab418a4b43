#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace vardex {

// The words after the program's name.
using CommandArgs = std::vector<std::string>;

// Exit codes of every subcommand and of the foreground loop.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
// The memo and update commands: something new waits for the user.
inline constexpr int kExitNewWaiting = 3;

// The streams a command talks through; UTF-8 text on all three.
struct Console {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
};

}  // namespace vardex
