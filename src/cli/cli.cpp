#include "cli/cli.h"

#include "cli/cli_commands.h"
#include "common/files.h"
#include "common/program_folder.h"
#include "common/user_account.h"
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
    std::string_view usage;
    std::string_view summary;  // for the manual page, in English as the README
};

int RunStatus(const CommandArgs& args, Console& console);

constexpr Command kCommands[] = {
    {"status", RunStatus, "status [--check | --json]",
     "The settings check, the next run of every used slot and what the running program does "
     "now; after failed starts, the last reason. --check: one line and the exit code of a "
     "monitoring plugin (0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN); --json: the same facts as "
     "one JSON object."},
    {"config", RunConfigCommand,
     "config get KEY | config set KEY VALUE|- | config unset KEY | config check | "
     "config list [--changed]",
     "Reads and changes the settings file. set - reads the value from standard input; "
     "passwords are stored encoded and listed as ***. check lists what is missing or cannot "
     "run. list shows every key with its value, default and meaning."},
    {"next-run", RunNextRunCommand, "next-run",
     "Each used request slot with its next run, as starting the schedule now would set it."},
    {"test", RunTestCommand, "test mail [АДРЕСА] | test ftp",
     "Sends a test mail, or uploads a test file by FTP, with the current settings."},
    {"cert", RunCertCommand,
     "cert list [--machine] | cert import FILE [--key KEYFILE] [--password-file FILE] "
     "[--machine]",
     "Lists the certificates of the user's or the computer's store, or imports one with its "
     "private key."},
    {"export-request", RunExportRequestCommand, "export-request FILE [--force]",
     "Writes a signed request and its signature for a submission by hand."},
    {"fetch", RunFetchCommand, "fetch [--slot N] [--poll-interval СЕКУНДЫ]",
     "One complete exchange now for slot N (default 1): submission, polling, saving, "
     "retention, forwarding and the report mails. Exit 0 when an archive was saved."},
    {"memo", RunMemoCommand, "memo [--accept]",
     "The version of the memo to operators; exit 3 while the service's version is newer."},
    {"update-check", RunUpdateCheckCommand, "update-check [--download КАТАЛОГ]",
     "The installed and the offered version; exit 3 when the offered one is newer."},
    {"show-dump", RunShowDumpCommand, "show-dump АРХИВ [--xlsx ФАЙЛ.xlsx|-] [--csv ФАЙЛ.csv|-]",
     "The registry of a stored archive: its summary, or the table as a workbook or CSV."},
    {"diff", RunDiffCommand, "diff СТАРЫЙ.zip НОВЫЙ.zip [--csv ФАЙЛ.csv|-]",
     "The entries added, removed and changed between two registry archives."},
    {"verify", RunVerifyCommand, "verify АРХИВ",
     "Checks the registry operator's signature (dump.xml.sig) over the archive's whole "
     "dump.xml and prints the signer: organisation, OGRN, INN, certificate serial and "
     "validity, signing time, algorithm. Exit 0 when it verifies, 1 when not, with the "
     "reason."},
    {"lists", RunListsCommand, "lists АРХИВ --out КАТАЛОГ [--allow-shrink] [--no-verify]",
     "Lists for filtering equipment from a stored archive: domains, masks, URLs, addresses "
     "and subnets, an nftables file and a DNS response-policy zone, in a folder replaced "
     "whole. The registry's signature must verify, unless --no-verify; lists that lost more "
     "than DUMP_SHRINK percent of the folder's values replace it only with --allow-shrink."},
};

}  // namespace

std::vector<CommandSummary> CommandSummaries() {
    std::vector<CommandSummary> summaries;
    for (const Command& command : kCommands) {
        summaries.push_back({command.name, command.usage, command.summary});
    }
    return summaries;
}

namespace {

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

// A fetch started by root on a packaged system is the service's work: it runs with the
// service's rights, whatever the settings that the group may change make it run or write.
void RunAsServiceUserWhenRoot(Console& console) {
    if (const auto user = ServiceUserForRoot(CurrentFolders(), ::geteuid())) {
        BecomeUser(*user);
        console.err << "Команда выполняется от имени пользователя " << UserNameOf(*user)
                    << ", как ее выполняет служба\n";
    }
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
