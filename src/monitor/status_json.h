#pragma once

#include "monitor/monitor_facts.h"
#include "monitor/plugin_check.h"

#include <optional>
#include <string>

namespace vardex {

// What the running loop last said of itself (vardex.status).
struct LoopFacts {
    long long pid = 0;
    std::string text;
    std::string updated;  // "DD.MM.YYYY hh:nn:ss"
};

// A run of failed starts of the loop.
struct StartFailureFacts {
    std::string since;
    long long attempts = 0;
    std::string reason;
};

struct StatusParts {
    std::string version;
    std::optional<LoopFacts> loop;
    std::optional<StartFailureFacts> startFailures;
};

// One JSON object of the facts, the check's verdict and what `vardex status` prints; its
// members are documented in the README ("Monitoring").
std::string StatusJson(const MonitorFacts& facts, const PluginCheck& check,
                       const StatusParts& parts);

}  // namespace vardex
