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
// `status --check`: the monitoring plugin's line and exit code; `status --json`.
int RunStatusCheck(Console& console);
int RunStatusJson(Console& console);

}  // namespace vardex
