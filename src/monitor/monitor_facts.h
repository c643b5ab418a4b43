#pragma once

#include "common/clock.h"
#include "monitor/cycle_record.h"
#include "monitor/registry_freshness.h"
#include "settings/settings_store.h"

#include <optional>
#include <string>
#include <vector>

namespace vardex {

// When a used slot runs next, or why that cannot be computed.
struct SlotNextRun {
    int slot = 1;
    std::optional<LocalTime> time;
    std::string problem;
};

// Everything the monitoring forms tell, read at one moment from the settings, the slot
// folders and the cycle record.
struct MonitorFacts {
    LocalTime now{};
    std::vector<int> usedSlots;
    Freshness freshness;
    std::optional<NewestArchive> aheadOfClock;  // see FindArchivesByClock
    CycleRecord record;
    std::vector<SlotNextRun> nextRuns;
    // The settings window's findings and the slots that cannot be scheduled.
    std::vector<std::string> settingsFindings;
    int certWarnDays = 0;  // CERTTIME; 0 when unreadable

    // The earlier of the certificate's and its private key's end, when known.
    std::optional<std::int64_t> certEnd() const;
    // The used slot whose cycle ended last; nothing before any cycle.
    std::optional<int> lastCycleSlot() const;
};

MonitorFacts GatherMonitorFacts(const SettingsStore& settings, const CycleRecord& record,
                                LocalTime now);

// Seconds since 1970 UTC of a wall-clock moment (UnixSecondsToLocal goes back).
std::int64_t UnixSeconds(LocalTime moment);

}  // namespace vardex
