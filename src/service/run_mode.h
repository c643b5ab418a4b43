#pragma once

#include <functional>
#include <optional>
#include <string>

namespace vardex {

// The systemd unit this process runs in; nullopt outside of any unit (a login session's
// scope counts as a unit too).
using UnitLookup = std::function<std::optional<std::string>()>;

// The real lookup, by sd_pid_get_unit.
std::optional<std::string> UnitOfThisProcess();

// Whether the process was started by systemd as the program's service.
bool IsServiceProcess(const UnitLookup& unitOfThisProcess);
inline bool IsServiceProcess() {
    return IsServiceProcess(UnitOfThisProcess);
}

// Reads an environment variable; nullptr when it is not set.
using EnvironmentLookup = std::function<const char*(const char* name)>;

// Whether the process belongs to a graphical session (X11 or Wayland), where bare
// `vardex` opens the tray application instead of running the schedule in the terminal.
bool DesktopSessionPresent(const EnvironmentLookup& environment);
bool DesktopSessionPresent();

}  // namespace vardex
