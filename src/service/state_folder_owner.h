#pragma once

#include "common/program_folder.h"

#include <optional>
#include <string>

namespace vardex {

// Why the schedule's loop must not run as this user: on the file-system layout the state
// folder belongs to the service's user, whose instance lock another user cannot share,
// so a loop started by root in a terminal would run beside the service and fetch twice.
// Empty in a portable install, when the folder is this user's, or when it is not there.
std::optional<std::string> LoopRefusalForStateFolder(const ProgramFolders& folders);

}  // namespace vardex
