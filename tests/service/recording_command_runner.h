#pragma once

#include "service/command_runner.h"

#include <map>
#include <string>
#include <vector>

namespace vardex::test {

// Keeps every command instead of running it. A command answers with what was set for
// its verb (the first word after the program that is not an option); others succeed
// with no output.
class RecordingCommandRunner : public CommandRunner {
public:
    CommandResult run(const std::vector<std::string>& argv) override;

    void answer(const std::string& verb, CommandResult result) { m_answers[verb] = result; }
    // Each command as one line, its words joined by blanks.
    const std::vector<std::string>& commands() const { return m_commands; }

private:
    std::map<std::string, CommandResult> m_answers;
    std::vector<std::string> m_commands;
};

}  // namespace vardex::test
