#pragma once

#include <string>
#include <vector>

namespace vardex {

struct CommandResult {
    int exitCode = 0;
    std::string output;  // standard output and standard error together
};

// Runs a program with its arguments and waits for it.
class CommandRunner {
public:
    virtual ~CommandRunner() = default;
    virtual CommandResult run(const std::vector<std::string>& argv) = 0;
};

// The real runner: argv[0] is looked up on PATH and started directly, without a shell,
// with standard input from /dev/null. A program killed by a signal gives 128 + the
// signal's number; one that cannot be started gives 127 and the reason as output.
class ProcessCommandRunner : public CommandRunner {
public:
    CommandResult run(const std::vector<std::string>& argv) override;
};

}  // namespace vardex
