#include "cli/cli.h"

#include "cli/cli_commands.h"
#include "common/files.h"
#include "common/program_folder.h"
#include "common/user_account.h"
#include "manual/command_summaries.h"
#include "service/command_runner.h"
#include "service/installer.h"
#include "service/loop_status.h"
#include "service/run_mode.h"
#include "service/service_folders.h"
#include "service/service_loop.h"
#include "service/service_notifier.h"
#include "service/start_failures.h"
#include "service/state_folder_owner.h"
#include "service/switches.h"
#include "service/systemd_service_manager.h"
#include "settings/settings_file.h"

#include <unistd.h>

#include <exception>
#include <ostream>
#include <string_view>

namespace vardex {
namespace {

struct Command {
    std::string_view name;
    int (*run)(const CommandArgs&, Console&);
};

int RunStatus(const CommandArgs& args, Console& console);

// In the order of the summaries (manual/command_summaries.h), which give their usage.
constexpr Command kCommands[] = {
    {"status", RunStatus},
    {"config", RunConfigCommand},
    {"next-run", RunNextRunCommand},
    {"test", RunTestCommand},
    {"cert", RunCertCommand},
    {"export-request", RunExportRequestCommand},
    {"fetch", RunFetchCommand},
    {"memo", RunMemoCommand},
    {"update-check", RunUpdateCheckCommand},
    {"show-dump", RunShowDumpCommand},
    {"diff", RunDiffCommand},
    {"verify", RunVerifyCommand},
    {"lists", RunListsCommand},
    {"find", RunFindCommand},
};

void PrintUsage(std::ostream& out) {
    out << "Использование: vardex КОМАНДА [ПАРАМЕТРЫ]\n";
    out << "  vardex --version\n";
    for (const CommandSummary& command : CommandSummaries()) {
        out << "  vardex " << command.usage << "\n";
    }
}

// What an administrator wants to see first on a server: the settings findings, the next
// runs and what the running program does now.
int RunStatus(const CommandArgs& args, Console& console) {
    if (args.size() == 1 && args[0] == "--check") {
        return RunStatusCheck(console);
    }
    if (args.size() == 1 && args[0] == "--json") {
        return RunStatusJson(console);
    }
    if (!args.empty()) {
        console.err << "Использование: vardex status [--check | --json]\n";
        return kExitUsage;
    }
    console.out << "vardex " << VARDEX_VERSION << "\n";
    RunConfigCommand({"check"}, console);
    const int exitCode = RunNextRunCommand({}, console);
    try {
        if (const auto loop = ReadLoopStatus()) {
            console.out << "Работает (PID " << loop->pid << "): " << loop->text << " (на "
                        << loop->updated << ")\n";
        } else {
            console.out << "Не запущен\n";
        }
    } catch (const std::exception& e) {
        console.err << "Состояние работы не прочитано: " << e.what() << "\n";
    }
    try {
        if (const auto failures = ReadStartFailures()) {
            console.out << StartFailuresText(*failures) << "\n";
        }
    } catch (const std::exception& e) {
        console.err << "Ошибки запуска не прочитаны: " << e.what() << "\n";
    }
    return exitCode;
}

// The program itself: the schedule's loop, readiness and status going to systemd when
// it runs the service. (The tray application takes this place on a desktop.)
int RunProgram(Console& console) {
    if (const auto refusal = LoopRefusalForStateFolder(CurrentFolders())) {
        console.err << *refusal << "\n";
        return kExitFailure;
    }
    ServiceNotifier notifier;
    ServiceLoopHooks hooks;
    hooks.ready = [&] { notifier.ready(); };
    hooks.status = [&](const std::string& text) { notifier.status(text); };
    hooks.stopping = [&] { notifier.stopping(); };
    hooks.instanceFolder = StateFolder();
    return RunServiceLoop(console, hooks);
}

// INSTALL and UNINSTALL: the systemd unit of the program, whose sandbox leaves the
// folders of the current settings writable.
int RunServiceInstaller(const Switches& switches, Console& console) {
    SettingsStore settings;
    LoadSettings(settings);
    ProcessCommandRunner runner;
    SystemdServiceManager manager(runner, ServiceWritableFolders(settings));
    if (CurrentFolders().system) {
        manager.useShippedUnits({std::begin(kPackageUnitsFolders), std::end(kPackageUnitsFolders)});
    }
    manager.setReport([&](const std::string& text) { console.err << text << "\n"; });
    return RunInstaller(switches, manager, ExecutablePath(), console.out, console.err);
}

// The program's own start: the tray application on a desktop, the schedule's loop
// elsewhere. Hiding the window needs settings to start with.
int RunProgramHere(bool hideSwitch, const DesktopApplication& desktop, Console& console) {
    if (desktop && DesktopSessionPresent() && !IsServiceProcess()) {
        return desktop(hideSwitch && FileExists(SettingsFilePath()));
    }
    return RunProgram(console);
}

}  // namespace

void RunAsServiceUserWhenRoot(Console& console) {
    if (const auto user = ServiceUserForRoot(CurrentFolders(), ::geteuid())) {
        BecomeUser(*user);
        console.err << "Команда выполняется от имени пользователя " << UserNameOf(*user)
                    << ", как ее выполняет служба\n";
    }
}

int RunCommandLine(const CommandArgs& args, std::istream& in, std::ostream& out, std::ostream& err,
                   const DesktopApplication& desktop) {
    Console console{in, out, err};
    try {
        if (args.empty()) {
            return RunProgramHere(false, desktop, console);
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
                if (command.name == "fetch") {
                    RunAsServiceUserWhenRoot(console);
                }
                return command.run(CommandArgs(args.begin() + 1, args.end()), console);
            }
        }
        // Not a subcommand, whose words are its own: the program's switches, which count
        // wherever they stand (a launcher may put other words before them).
        const Switches switches = ParseSwitches(args);
        if (switches.install || switches.uninstall) {
            return RunServiceInstaller(switches, console);
        }
        if (switches.hide) {
            return RunProgramHere(true, desktop, console);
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
