/*
 * Works out how the process was started: from the systemd unit that holds it, compared with the
 * service's unit name, and from the display variables of a graphical session.
 */
#include "service/run_mode.h"

#include "service/service_identity.h"

#include <systemd/sd-login.h>

#include <cstdlib>

namespace vardex {

std::optional<std::string> UnitOfThisProcess() {
    char* unit = nullptr;
    // Pid 0 asks about the calling process; a failed lookup and a missing name both give nullopt.
    if (sd_pid_get_unit(0, &unit) < 0 || unit == nullptr) {
        return std::nullopt;
    }
    std::string name(unit);
    // The unit name comes back allocated by sd_pid_get_unit, so it is copied before being freed.
    std::free(unit);
    return name;
}

bool IsServiceProcess(const UnitLookup& unitOfThisProcess) {
    const std::optional<std::string> unit = unitOfThisProcess();
    // Only an exact match counts; for example "SrvVardex.service" matches, while a login session's
    // scope unit does not.
    return unit && *unit == std::string(kServiceName) + ".service";
}

bool DesktopSessionPresent(const EnvironmentLookup& environment) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = environment(name);
        // A variable that is set but empty counts as absent.
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

bool DesktopSessionPresent() {
    return DesktopSessionPresent([](const char* name) { return std::getenv(name); });
}

}  // namespace vardex
