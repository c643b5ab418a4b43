/*
 * Runs an external command synchronously through RunChildRaw, gathers its output bytes in arrival
 * order into one string, and turns the way the child ended into a shell-style exit code.
 */
#include "service/command_runner.h"

#include "common/child_process.h"

namespace vardex {

CommandResult ProcessCommandRunner::run(const std::vector<std::string>& argv) {
    ChildCommand command;
    command.argv = argv;
    // systemctl and its kin stay in the terminal's group: Ctrl+C reaches them too.
    command.ownProcessGroup = false;
    CommandResult result;
    const ChildOutcome outcome =
        RunChildRaw(command, [&](std::string_view bytes) { result.output += bytes; });
    switch (outcome.end) {
        case ChildOutcome::End::Exited:
            result.exitCode = outcome.exitCode;
            break;
        case ChildOutcome::End::Signalled:
            // A child killed by SIGTERM (15) gives 143, the number a shell reports.
            result.exitCode = 128 + outcome.signal;
            break;
        case ChildOutcome::End::TimedOut:
        case ChildOutcome::End::Stopped:
        case ChildOutcome::End::NotStarted:
            result.exitCode = 127;
            // This assignment replaces any output already gathered; a timeout or a stop is
            // reported like a failed start.
            result.output = "Не удалось запустить " + (argv.empty() ? std::string() : argv[0]) +
                            ": " + outcome.error;
            break;
    }
    return result;
}

}  // namespace vardex
