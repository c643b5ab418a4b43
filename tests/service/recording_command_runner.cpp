/*
 * Records each command as one line instead of running it, and answers with the result preset for
 * its verb.
 */
#include "recording_command_runner.h"

namespace vardex::test {

CommandResult RecordingCommandRunner::run(const std::vector<std::string>& argv) {
    std::string line;
    std::string verb;
    for (size_t i = 0; i < argv.size(); ++i) {
        line += (i ? " " : "") + argv[i];
        // The verb is the first word after argv[0] that does not start with '-'. For {"systemctl",
        // "--user", "stop", "x"} it is "stop", and the whole line "systemctl --user stop x" is
        // recorded.
        if (i > 0 && verb.empty() && argv[i].rfind('-', 0) != 0) {
            verb = argv[i];
        }
    }
    m_commands.push_back(line);
    const auto answer = m_answers.find(verb);
    // A verb with no preset answer gets a default-made CommandResult.
    return answer == m_answers.end() ? CommandResult{} : answer->second;
}

}  // namespace vardex::test
