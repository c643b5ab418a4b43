#include "app/cli.h"

#include "app/cli_commands.h"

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

constexpr Command kCommands[] = {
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

// Without a command: what an administrator wants to see first on a server.
int RunStatus(Console& console) {
    console.out << "vardex " << VARDEX_VERSION << "\n";
    RunConfigCommand({"check"}, console);
    return RunNextRunCommand({}, console);
}

}  // namespace

int RunCommandLine(const CommandArgs& args, std::istream& in, std::ostream& out,
                   std::ostream& err) {
    Console console{in, out, err};
    try {
        if (args.empty()) {
            return RunStatus(console);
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
