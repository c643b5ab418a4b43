#pragma once

#include "common/clock.h"
#include "monitor/cycle_record.h"
#include "settings/settings_store.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vardex {

// The newest registry archive among the slots' folders.
struct NewestArchive {
    int slot = 1;
    std::string path;
    LocalTime written{};  // last-write time, as retention sees it
    std::uint64_t size = 0;
};

// STALEHOURS: hours without a new archive before the registry counts as stale; 0 turns
// the alarm off. Anything but a whole number of 0..8760 counts as the default, 24.
int StaleHours(const SettingsStore& settings);
// What is wrong with a STALEHOURS that is set but counts as the default; for config check.
std::optional<std::string> StaleHoursProblem(const SettingsStore& settings);

// The slots the schedule uses.
std::vector<int> UsedSlots(const SettingsStore& settings);

// The archive with the latest last-write time in the REESTRDIR folders of these slots,
// found by the rule retention keeps the newest by; nothing when none has one.
std::optional<NewestArchive> FindNewestSlotArchive(const SettingsStore& settings,
                                                   const std::vector<int>& slotNumbers);

// The later of the newest archive in the folders and the newest the cycle record says was
// saved: an ONSAVE command may have moved the archive on, and the record keeps the
// program's own clock.
std::optional<NewestArchive> NewestKnownArchive(std::optional<NewestArchive> inFolders,
                                                const CycleRecord& record,
                                                const std::vector<int>& slotNumbers);

struct Freshness {
    std::optional<NewestArchive> newest;
    int staleHours = 24;
    // The newest archive is older than staleHours; or there is none, and (when the
    // program's start is given) the program has run that long without one.
    bool stale = false;
    std::optional<LocalTime> runningSince;
};

// With staleHours 0 nothing is ever stale. Without runningSince (a status query from
// outside the running program) a missing archive is not stale, only missing.
Freshness EvaluateFreshness(const std::optional<NewestArchive>& newest, int staleHours,
                            LocalTime now, std::optional<LocalTime> runningSince = std::nullopt);

}  // namespace vardex
