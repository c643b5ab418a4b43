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

}  // namespace vardex
