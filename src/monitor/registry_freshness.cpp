/*
 * Measures the registry's freshness. UsedSlots picks the scheduled slots. FindNewestSlotArchive
 * asks the retention rule for each slot folder's newest archive and stats it. NewestKnownArchive
 * merges in the archive times kept by the cycle record. FindArchivesByClock sets aside a time too
 * far ahead of now. EvaluateFreshness compares the result with STALEHOURS. StaleHours and
 * StaleHoursProblem read that setting within the same bounds, 0..kMostStaleHours.
 */
#include "monitor/registry_freshness.h"

#include "common/date_time.h"
#include "common/text.h"
#include "schedule/archive_retention.h"
#include "settings/settings_keys.h"
#include "settings/slots.h"

#include <sys/stat.h>

#include <chrono>

namespace vardex {
namespace {

constexpr int kDefaultStaleHours = 24;
constexpr int kMostStaleHours = 8760;  // a year

std::optional<NewestArchive> NewestIn(int slot, const std::string& folder, LocalTime notAfter) {
    const std::string name = FindNewestArchive(folder, notAfter);
    if (name.empty()) {
        return std::nullopt;
    }
    // A slash is added only when the folder lacks one; for example, "/data" and "/data/" with
    // a.zip both give "/data/a.zip".
    const std::string path =
        (folder.empty() || folder.back() != '/' ? folder + "/" : folder) + name;
    struct stat st {};
    // lstat reports the entry itself, so a symbolic link contributes its own time and size.
    if (::lstat(path.c_str(), &st) != 0) {
        return std::nullopt;  // gone since the folder was read
    }
    return NewestArchive{slot, path, FileTimeToLocal(st.st_mtim), std::uint64_t(st.st_size)};
}

}  // namespace

int StaleHours(const SettingsStore& settings) {
    const auto hours = ParseInteger(Trim(settings.get(keys::StaleHours)), 0, kMostStaleHours);
    // A set value of 0 is kept and turns the alarm off; an empty, unreadable or out-of-range value
    // gives 24, so "9000" counts as 24.
    return hours ? int(*hours) : kDefaultStaleHours;
}

std::optional<std::string> StaleHoursProblem(const SettingsStore& settings) {
    const std::string value(Trim(settings.get(keys::StaleHours)));
    // An empty value counts as unset rather than wrong, so only a set value that StaleHours would
    // ignore is reported.
    if (value.empty() || ParseInteger(value, 0, kMostStaleHours)) {
        return std::nullopt;
    }
    return "STALEHOURS должен быть целым числом часов от 0 до " + std::to_string(kMostStaleHours) +
           " (0 отключает оповещения); сейчас \"" + value + "\" и действует " +
           std::to_string(kDefaultStaleHours);
}

std::vector<int> UsedSlots(const SettingsStore& settings) {
    std::vector<int> slotNumbers;
    for (int slot = 1; slot <= keys::kSlotCount; ++slot) {
        if (IsSlotUsed(settings, slot)) {
            slotNumbers.push_back(slot);
        }
    }
    return slotNumbers;
}

std::optional<NewestArchive> FindNewestSlotArchive(const SettingsStore& settings,
                                                   const std::vector<int>& slotNumbers,
                                                   LocalTime notAfter) {
    std::optional<NewestArchive> newest;
    for (const int slot : slotNumbers) {
        auto found = NewestIn(slot, settings.get(keys::Slot(keys::ReestrDir, slot)), notAfter);
        // A strictly later time replaces the current one, so on a tie the earlier slot stays.
        if (found && (!newest || found->written > newest->written)) {
            newest = std::move(found);
        }
    }
    return newest;
}

std::optional<NewestArchive> NewestKnownArchive(std::optional<NewestArchive> inFolders,
                                                const CycleRecord& record,
                                                const std::vector<int>& slotNumbers,
                                                LocalTime notAfter) {
    std::optional<NewestArchive> newest = std::move(inFolders);
    for (const int slot : slotNumbers) {
        const SlotCycles& cycles = record.slot(slot);
        if (!cycles.lastArchiveTime) {
            continue;
        }
        const LocalTime saved = UnixSecondsToLocal(*cycles.lastArchiveTime);
        // The record's seconds are converted to local time before comparing; an unknown size is
        // taken as 0.
        if (saved <= notAfter && (!newest || saved > newest->written)) {
            newest = NewestArchive{slot, cycles.lastArchivePath, saved,
                                   cycles.lastArchiveSize.value_or(0)};
        }
    }
    return newest;
}

ArchivesByClock FindArchivesByClock(const SettingsStore& settings, const CycleRecord& record,
                                    const std::vector<int>& slotNumbers, LocalTime now) {
    // The first pass has no upper bound, so one pass is enough when nothing is ahead.
    auto newest =
        NewestKnownArchive(FindNewestSlotArchive(settings, slotNumbers), record, slotNumbers);
    // For example, at 12:00 an archive dated 12:03 still counts as newest, while one dated 12:10
    // sends both sources through a second pass bounded at 12:05 and is returned as ahead.
    const LocalTime notAfter = now + kLargestClockSkew;
    if (!newest || newest->written <= notAfter) {
        return {std::move(newest), std::nullopt};
    }
    return {NewestKnownArchive(FindNewestSlotArchive(settings, slotNumbers, notAfter), record,
                               slotNumbers, notAfter),
            std::move(newest)};
}

Freshness EvaluateFreshness(const std::optional<NewestArchive>& newest, int staleHours,
                            LocalTime now, std::optional<LocalTime> runningSince) {
    Freshness freshness{newest, staleHours, false, runningSince};
    // A staleHours of 0 or less leaves stale false whatever the archive's age.
    if (staleHours <= 0) {
        return freshness;
    }
    const auto limit = std::chrono::hours(staleHours);
    if (newest) {
        // The comparison is strict, so an archive exactly 24 hours old under the default is not
        // yet stale.
        freshness.stale = now - newest->written > limit;
    } else if (runningSince) {
        freshness.stale = now - *runningSince > limit;
    }
    return freshness;
}

}  // namespace vardex
