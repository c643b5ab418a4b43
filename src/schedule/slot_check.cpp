/*
 * Checks a request slot's settings before it is scheduled, and bounds how far ahead its next run
 * may lie. FindSlotProblem reads the slot's periodicity, time and storage keys and reports the
 * first one at fault in that order. It tests the time by trying ComputeNextRun with it.
 * StorageDays parses retention, and LongestWait gives an upper bound for each periodicity.
 */
#include "schedule/slot_check.h"

#include "common/text.h"
#include "schedule/next_run.h"
#include "schedule/periodicity.h"
#include "settings/settings_keys.h"

namespace vardex {

using namespace std::chrono;

std::optional<int> StorageDays(std::string_view text) {
    // Surrounding blanks are trimmed, so " 30 " gives 30, while "-1" or "36501" gives nullopt.
    const auto days = ParseInteger(Trim(text), 0, kMaxStorageDays);
    if (!days) {
        return std::nullopt;
    }
    return int(*days);
}

std::optional<SlotProblem> FindSlotProblem(const SettingsStore& settings, int slot, LocalTime now) {
    const std::string periodicityKey = keys::Slot(keys::Periodicity, slot);
    const std::string timeKey = keys::Slot(keys::PeriodTime, slot);
    const std::string storageKey = keys::Slot(keys::StoragePeriod, slot);
    const std::string periodicityText = settings.get(periodicityKey);
    // The range ends at the last index of PeriodicityNames, so only an index that ComputeNextRun
    // accepts is passed on.
    const auto periodicity =
        ParseInteger(Trim(periodicityText), 0, std::ssize(PeriodicityNames) - 1);
    if (!periodicity) {
        return SlotProblem{periodicityKey, "неверная периодичность " + periodicityKey + " \"" +
                                               periodicityText + "\""};
    }
    try {
        // The result is discarded; only whether the time parameter throws for this periodicity
        // matters.
        ComputeNextRun(int(*periodicity), settings.get(timeKey), now);
    } catch (const ScheduleError& e) {
        return SlotProblem{timeKey, "время " + timeKey + " не подходит к периодичности \"" +
                                        std::string(PeriodicityName(int(*periodicity))) +
                                        "\": " + e.what()};
    }
    const std::string storage = settings.get(storageKey);
    // An empty or blank retention is accepted, and only text that does not parse is reported.
    if (!Trim(storage).empty() && !StorageDays(storage)) {
        return SlotProblem{storageKey, "срок хранения " + storageKey + " \"" + storage +
                                           "\" должен быть целым числом дней от 0 до " +
                                           std::to_string(kMaxStorageDays)};
    }
    return std::nullopt;
}

minutes LongestWait(int periodicity, std::string_view timeParameter) {
    switch (Periodicity(periodicity)) {
        case Periodicity::Periodic:
            // A parameter that does not parse gives a wait of zero minutes.
            return minutes{ParseInteger(Trim(timeParameter), 0, INT32_MAX).value_or(0)};
        case Periodicity::Daily:
            return days{1};
        case Periodicity::Workdays:
            return days{3};  // Friday after the hour to Monday
        case Periodicity::Weekends:
            return days{6};  // Sunday after the hour to Saturday
        case Periodicity::DayOfMonth:
            return days{62};  // the 31st of January to the 31st of March
        default:
            // The single weekdays from Monday to Sunday.
            return days{7};
    }
}

}  // namespace vardex
