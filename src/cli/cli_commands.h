#pragma once

#include "cli/cli.h"

namespace vardex {

// One function per subcommand group; each gets the words after its own name.
int RunConfigCommand(const CommandArgs& args, Console& console);
int RunNextRunCommand(const CommandArgs& args, Console& console);
int RunTestCommand(const CommandArgs& args, Console& console);
int RunCertCommand(const CommandArgs& args, Console& console);
int RunExportRequestCommand(const CommandArgs& args, Console& console);
int RunFetchCommand(const CommandArgs& args, Console& console);
int RunMemoCommand(const CommandArgs& args, Console& console);
int RunUpdateCheckCommand(const CommandArgs& args, Console& console);
int RunShowDumpCommand(const CommandArgs& args, Console& console);
int RunDiffCommand(const CommandArgs& args, Console& console);
int RunListsCommand(const CommandArgs& args, Console& console);
int RunVerifyCommand(const CommandArgs& args, Console& console);
int RunFindCommand(const CommandArgs& args, Console& console);
// On a packaged system, root's command that works on what the settings name (a fetch,
// the registry folders' newest archive) runs with the service's rights instead, whatever
// the group, which may change the settings, makes it run, read or write; it says so on
// the error stream.
void RunAsServiceUserWhenRoot(Console& console);

// `status --check`: the monitoring plugin's line and exit code; `status --json`.
int RunStatusCheck(Console& console);
int RunStatusJson(Console& console);

}  // namespace vardex
