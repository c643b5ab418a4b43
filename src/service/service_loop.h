#pragma once

#include "common/console.h"

#include <functional>
#include <string>

namespace vardex {

// Hooks of the service manager around the loop (readiness and status for systemd).
struct ServiceLoopHooks {
    std::function<void()> ready;
    std::function<void(const std::string&)> status;
    std::function<void()> stopping;
    // When set, only one loop (or tray application) of a user runs per program folder:
    // a second one says so and ends.
    std::string instanceFolder;
};

// The program without a window: the controller initialised in service mode runs the
// schedule on a Qt event loop until SIGTERM or SIGINT (the stop request); SIGUSR1 pauses
// and SIGUSR2 continues. Work-log lines are echoed to the console. Returns the exit code:
// 1 when the start failed (no certificate, a setting that cannot be read) or another
// instance runs.
int RunServiceLoop(Console& console, const ServiceLoopHooks& hooks = {});

}  // namespace vardex
