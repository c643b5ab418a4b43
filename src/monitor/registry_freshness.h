#pragma once

#include "common/clock.h"
#include "monitor/cycle_record.h"
#include "settings/settings_store.h"

#include <chrono>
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

// How far ahead of the clock an archive's time may be and still count: clocks of a file
// server and of this computer differ by some seconds, not by minutes.
inline constexpr std::chrono::minutes kLargestClockSkew{5};

// The archive with the latest last-write time in the REESTRDIR folders of these slots,
// found by the rule retention keeps the newest by, leaving out those dated after
// `notAfter`; nothing when none is left.
std::optional<NewestArchive> FindNewestSlotArchive(const SettingsStore& settings,
                                                   const std::vector<int>& slotNumbers,
                                                   LocalTime notAfter = LocalTime::max());

// The later of the newest archive in the folders and the newest the cycle record says was
// saved (also no later than `notAfter`): an ONSAVE command may have moved the archive on,
// and the record keeps the program's own clock.
std::optional<NewestArchive> NewestKnownArchive(std::optional<NewestArchive> inFolders,
                                                const CycleRecord& record,
                                                const std::vector<int>& slotNumbers,
                                                LocalTime notAfter = LocalTime::max());

// The newest archive of the folders and the record not dated more than kLargestClockSkew
// after `now`, and the newest one that is (an archive touched to next year, a damaged
// record): a time that cannot be right, which must not pass for a fresh registry. The
// folders are read a second time only when something is ahead.
struct ArchivesByClock {
    std::optional<NewestArchive> newest;
    std::optional<NewestArchive> ahead;
};
ArchivesByClock FindArchivesByClock(const SettingsStore& settings, const CycleRecord& record,
                                    const std::vector<int>& slotNumbers, LocalTime now);

struct Freshness {
    std::optional<NewestArchive> newest;
    int staleHours = 24;
    // The newest archive is older than staleHours; or there is none, and (when the
    // program's start is given) the program has run that long without one.
    bool stale = false;
    std::optional<LocalTime> runningSince;
};

// `newest` is the newest archive not ahead of the clock (see FindArchivesByClock).
// With staleHours 0 nothing is ever stale. Without runningSince (a status query from
// outside the running program) a missing archive is not stale, only missing.
Freshness EvaluateFreshness(const std::optional<NewestArchive>& newest, int staleHours,
                            LocalTime now, std::optional<LocalTime> runningSince = std::nullopt);

}  // namespace vardex
