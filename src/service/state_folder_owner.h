#pragma once

#include "common/program_folder.h"

#include <sys/types.h>

#include <optional>
#include <string>

namespace vardex {

// Why the schedule's loop must not run as this user: on the file-system layout the state
// folder belongs to the service's user, whose instance lock another user cannot share,
// so a loop started by root in a terminal would run beside the service and fetch twice.
// Empty in a portable install, when the folder is this user's, or when it is not there.
std::optional<std::string> LoopRefusalForStateFolder(const ProgramFolders& folders);

// The user a command of root's that acts for the service (`fetch`) runs as on the
// file-system layout: the owner of the state folder, when that is not root. Then what the
// command runs (ONSAVE), loads and writes is what the service would, with the service's
// rights and never root's, and the archives, records and logs it leaves belong to the
// service. Empty for other callers, a portable install or a missing folder.
std::optional<uid_t> ServiceUserForRoot(const ProgramFolders& folders, uid_t caller);

// Takes on that user's identity for good: its groups, group and user, its home and name in
// the environment, and no runtime folder of root's. Throws std::runtime_error when the
// system refuses any step, so that nothing goes on as root half-switched.
void BecomeUser(uid_t user);

}  // namespace vardex
