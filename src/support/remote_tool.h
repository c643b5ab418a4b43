#pragma once

#include "settings/settings_store.h"

#include <optional>
#include <string>
#include <vector>

namespace vardex {

// The remote-assistance tool to start: the command of REMOTETOOL (split like a shell
// command line, without a shell), else RemoteControl/RemoteControl in the program
// folder when it is an executable file; nothing when neither is there. Nothing is ever
// downloaded.
std::optional<std::vector<std::string>> FindRemoteTool(const SettingsStore& settings,
                                                       const std::string& programFolder);

// The warning shown before the tool starts, and the text when there is none.
std::string RemoteAssistanceNotice();
std::string NoRemoteToolText(const std::string& programFolder);

}  // namespace vardex
