#pragma once

#include "common/clock.h"
#include "settings/settings_store.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vardex {

// The longest retention a slot may ask for: a hundred years, far beyond any need and far
// inside what the clock can add.
inline constexpr int kMaxStorageDays = 36500;

// STORAGEPERIODn as a number of days (0: keep every archive); nullopt for anything but a
// whole number from 0 to kMaxStorageDays. A negative period must never reach retention.
std::optional<int> StorageDays(std::string_view text);

// Why a used slot cannot be scheduled: its periodicity is not one of the known ones, or
// its time does not fit the periodicity ("abc", "00 10:00", minutes for a daily slot), or
// its retention is unreadable.
struct SlotProblem {
    std::string key;   // the key at fault, e.g. "PERIODTIME2"
    std::string text;  // Russian, naming the key and its value
};
std::optional<SlotProblem> FindSlotProblem(const SettingsStore& settings, int slot, LocalTime now);

// The furthest ahead of `now` a correctly computed next run of a slot can lie: the period
// of a periodic slot, a day for a daily one, a week for a weekday, two months for a day of
// the month. A next run further ahead means the wall clock was set back since it was
// computed.
std::chrono::minutes LongestWait(int periodicity, std::string_view timeParameter);

}  // namespace vardex
