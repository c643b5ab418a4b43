#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vardex::test {

// Starts the built vardex with the arguments, its standard output and error going to
// `outputPath`; returns its pid, or 0 (with a test failure) when it cannot be started.
// A `launcher` (a command that runs its arguments in its own process, such as
// {"prlimit", "--fsize=65536", "--"}) comes first, found on PATH.
pid_t SpawnVardex(const std::vector<std::string>& arguments, const std::string& outputPath,
                  const std::vector<std::string>& launcher = {});

// Why the launcher cannot run a command here (what it printed, such as unshare's
// "Operation not permitted" where namespaces are not allowed), or "" when it runs `true`.
std::string LauncherFailure(const std::vector<std::string>& launcher);

}  // namespace vardex::test
