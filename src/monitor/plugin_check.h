#pragma once

#include "monitor/monitor_facts.h"

#include <string>
#include <string_view>

namespace vardex {

// The exit codes of monitoring plugins.
enum class CheckState { Ok = 0, Warning = 1, Critical = 2, Unknown = 3 };

struct PluginCheck {
    CheckState state = CheckState::Unknown;
    // "VARDEX OK - реестр от ... (2 ч назад) | age=7200s;;86400;0 size=...B;;;0 polls=3;;;0"
    std::string line;

    int exitCode() const { return int(state); }
};

std::string_view CheckStateName(CheckState state);

// OK: a fresh archive and the last cycle succeeded. WARNING: the last cycle was given
// up, or the certificate (or its key) ends within CERTTIME days. CRITICAL: no archive, or
// the newest is older than STALEHOURS; the certificate has ended; the settings are
// incomplete. The worst finding sets the state; all of them are in the line.
PluginCheck EvaluatePluginCheck(const MonitorFacts& facts);
// The status could not be read.
PluginCheck UnknownPluginCheck(std::string_view reason);

}  // namespace vardex
