/*
 * Dispatches the command line: no arguments run the service loop, --version/-v and --help/-h are
 * answered directly, and any other first argument is looked up by name in kCommands and run with
 * the remaining arguments. The same table produces the usage text, so one row adds both the
 * command and its help line. An unknown name prints usage to the error stream with kExitUsage, and
 * any std::exception escaping a command becomes an error line and kExitFailure.
 */
#include "app/cli.h"

#include "app/cli_commands.h"
#include "app/loop_status.h"
#include "app/service_loop.h"

#include <exception>
#include <ostream>
#include <string_view>

namespace vardex {
namespace {

struct Command {
    std::string_view name;
    int (*run)(const CommandArgs&, Console&);
    std::string_view usage;
};

// Declared ahead so that kCommands can point at it; the body follows the table.
int RunStatus(const CommandArgs& args, Console& console);

// Searched in order by exact name, and the first match runs.
constexpr Command kCommands[] = {
    {"status", RunStatus, "status"},
    {"config", RunConfigCommand,
     "config get KEY | config set KEY VALUE|- | config unset KEY | config check"},
    {"next-run", RunNextRunCommand, "next-run"},
    {"test", RunTestCommand, "test mail [АДРЕСА] | test ftp"},
    {"cert", RunCertCommand,
     "cert list [--machine] | cert import FILE [--key KEYFILE] [--password-file FILE] "
     "[--machine]"},
    {"export-request", RunExportRequestCommand, "export-request FILE [--force]"},
    {"fetch", RunFetchCommand, "fetch [--slot N] [--poll-interval СЕКУНДЫ]"},
};

void PrintUsage(std::ostream& out) {
    out << "Использование: vardex КОМАНДА [ПАРАМЕТРЫ]\n";
    out << "  vardex --version\n";
    for (const Command& command : kCommands) {
        out << "  vardex " << command.usage << "\n";
    }
}

// What an administrator wants to see first on a server: the settings findings, the next
// runs and what the running program does now.
int RunStatus(const CommandArgs& args, Console& console) {
    if (!args.empty()) {
        console.err << "Использование: vardex status\n";
        return kExitUsage;
    }
    console.out << "vardex " << VARDEX_VERSION << "\n";
    // The check's own exit code is dropped; only the next-run command's exit code becomes the
    // status result.
    RunConfigCommand({"check"}, console);
    const int exitCode = RunNextRunCommand({}, console);
    // With no loop status to read, the program is reported as not running.
    if (const auto loop = ReadLoopStatus()) {
        console.out << "Работает (PID " << loop->pid << "): " << loop->text << " (на "
                    << loop->updated << ")\n";
    } else {
        console.out << "Не запущен\n";
    }
    return exitCode;
}

}  // namespace

int RunCommandLine(const CommandArgs& args, std::istream& in, std::ostream& out,
                   std::ostream& err) {
    Console console{in, out, err};
    try {
        if (args.empty()) {
            return RunServiceLoop(console);
        }
        if (args[0] == "--version" || args[0] == "-v") {
            out << "vardex " << VARDEX_VERSION << "\n";
            return kExitOk;
        }
        if (args[0] == "--help" || args[0] == "-h") {
            PrintUsage(out);
            return kExitOk;
        }
        for (const Command& command : kCommands) {
            if (args[0] == command.name) {
                // For example, `vardex fetch --slot 2` runs RunFetchCommand with {"--slot", "2"}.
                return command.run(CommandArgs(args.begin() + 1, args.end()), console);
            }
        }
        err << "Неизвестная команда: " << args[0] << "\n";
        PrintUsage(err);
        return kExitUsage;
    } catch (const std::exception& e) {
        err << "Ошибка: " << e.what() << "\n";
        return kExitFailure;
    }
}

}  // namespace vardex
