#pragma once

#include "common/clock.h"
#include "monitor/cycle_record.h"
#include "monitor/stale_alarm.h"
#include "settings/settings_store.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vardex {

// What the checks of a saved archive found.
struct SavedArchiveCheck {
    std::optional<bool> signatureVerified;  // nullopt when the signature was not checked
    std::string signatureProblem;           // why it did not verify
    std::string volumeProblem;              // empty, or why the registry is suspiciously small
};

// The running program's side of monitoring: it keeps the cycle record up to date, writes
// the metrics file (METRICSFILE) at start and after each cycle, and watches the registry's
// freshness for the stale alarm. A file that cannot be written costs a work-log line,
// never a cycle.
class CycleWatch {
public:
    explicit CycleWatch(std::string recordPath = CycleRecordPath());

    // The schedule starts with these slots. Slots the record knows no archive of take the
    // newest archive of their folder, so the figures start from what is on disk.
    void started(const SettingsStore& settings, const std::vector<int>& slotNumbers,
                 std::optional<std::int64_t> certNotAfter, std::optional<std::int64_t> keyNotAfter);
    // A submission obtained no request code.
    void submissionRefused(const SettingsStore& settings, const std::vector<int>& slotNumbers);
    // A slot's cycle ended; archivePath is the archive saved, when one was, and check
    // what its checks found.
    void cycleEnded(const SettingsStore& settings, const std::vector<int>& slotNumbers, int slot,
                    CycleResult result, int polls, const std::string& archivePath,
                    const SavedArchiveCheck& check = {});
    // When the slot's last cycle ended, as the record on disk says; nullopt before its
    // first.
    std::optional<std::int64_t> lastAttemptTime(int slot);
    // The alarm's notice due now, if any (see StaleAlarm).
    std::optional<AlarmNotice> checkFreshness(const SettingsStore& settings,
                                              const std::vector<int>& slotNumbers, LocalTime now);
    // "Реестр не обновлялся более N ч." while the alarm is raised, else empty.
    std::string alarmText() const { return m_alarm.statusText(); }

private:
    // Another process (a fetch by hand beside the service) may have written the record
    // since: each change starts from the file as it is.
    void reload();
    void save(const SettingsStore& settings, const std::vector<int>& slotNumbers);

    std::string m_recordPath;
    CycleRecord m_record;
    LocalTime m_startedAt{};
    StaleAlarm m_alarm;
};

}  // namespace vardex
