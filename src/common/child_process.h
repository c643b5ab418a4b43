#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vardex {

struct ChildOutcome {
    enum class End { Exited, Signalled, TimedOut, Stopped, NotStarted };
    End end = End::NotStarted;
    int exitCode = 0;   // Exited
    int signal = 0;     // Signalled
    std::string error;  // NotStarted: why, from the system
};

struct ChildCommand {
    std::vector<std::string> argv;  // argv[0] without a slash is looked up on PATH
    // Added to (or replacing in) the program's own environment.
    std::vector<std::pair<std::string, std::string>> environment;
    std::chrono::milliseconds timeLimit{0};  // 0: no limit
    // A group of its own, which the time limit ends whole; without, the program stays in
    // the caller's group and hears the terminal's Ctrl+C with it.
    bool ownProcessGroup = true;
    // Polled about ten times a second: when it says so, the program is ended as past the
    // time limit, and the outcome is Stopped.
    std::function<bool()> stopRequested;
};

// Runs a program directly, without a shell, in a process group of its own (unless told
// otherwise), with standard input from /dev/null. Its standard output and error go, line by line as
// they come, to onLine (without the line break; a line longer than 4 KiB comes in pieces). Past the
// time limit the whole group gets SIGTERM, and SIGKILL five seconds later. Returns once
// the program has ended; what it left running in the background is not waited for.
ChildOutcome RunChild(const ChildCommand& command,
                      const std::function<void(std::string_view line)>& onLine);

// The same with the output as it comes, in pieces of any size.
ChildOutcome RunChildRaw(const ChildCommand& command,
                         const std::function<void(std::string_view bytes)>& onOutput);

// Starts a program that lives on by itself (a remote-assistance tool): without a shell, in a
// session of its own, with standard input from /dev/null and no descriptor of ours beyond
// standard output and error. Empty when it started, else the system's reason.
std::string StartDetachedChild(const std::vector<std::string>& argv);

}  // namespace vardex
