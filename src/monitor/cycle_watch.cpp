/*
 * Keeps the cycle record file, and the metrics file when one is set, current as the scheduler
 * reports start, refused submissions, ended cycles and freshness checks. Each event rereads the
 * record, changes it and saves it, so changes written by another process between calls are kept.
 * Read and write errors are logged to the work log, not thrown. The stale-registry alarm in
 * m_alarm is mirrored into the record so that a restart restores it. started sets the start time
 * that checkFreshness measures from.
 */
#include "monitor/cycle_watch.h"

#include "common/date_time.h"
#include "common/files.h"
#include "log/work_log.h"
#include "monitor/archive_entries.h"
#include "monitor/metrics_text.h"
#include "monitor/monitor_facts.h"
#include "monitor/registry_freshness.h"
#include "settings/settings_keys.h"

#include <algorithm>

namespace vardex {

CycleWatch::CycleWatch(std::string recordPath) : m_recordPath(std::move(recordPath)) {}

void CycleWatch::started(const SettingsStore& settings, const std::vector<int>& slotNumbers,
                         std::optional<std::int64_t> certNotAfter,
                         std::optional<std::int64_t> keyNotAfter) {
    m_startedAt = Now();
    reload();
    // A notice saved before a restart is restored so the alarm resumes from its last notice. Zero
    // hours means no alarm was stored.
    if (m_record.staleNoticeTime && m_record.staleNoticeHours > 0) {
        m_alarm.restore(
            RaisedAlarm{UnixSecondsToLocal(*m_record.staleNoticeTime), m_record.staleNoticeHours});
    }
    // These dates are replaced, not merged: an absent argument clears the stored date.
    m_record.certNotAfter = certNotAfter;
    m_record.keyNotAfter = keyNotAfter;
    for (const int slot : slotNumbers) {
        SlotCycles& cycles = m_record.slot(slot);
        // A slot with a recorded archive keeps it. Only empty slots are filled from the newest
        // archive in the slot's folder, searched up to kLargestClockSkew past now.
        // lastArchiveSigned stays absent for these, since they were not checked.
        if (cycles.lastArchiveTime) {
            continue;
        }
        if (const auto newest =
                FindNewestSlotArchive(settings, {slot}, Now() + kLargestClockSkew)) {
            cycles.lastArchivePath = newest->path;
            cycles.lastArchiveTime = UnixSeconds(newest->written);
            cycles.lastArchiveSize = newest->size;
        }
    }
    save(settings, slotNumbers);
}

void CycleWatch::reload() {
    try {
        m_record = ReadCycleRecord(m_recordPath);
    } catch (const std::exception& e) {
        WriteWorkLog("Файл " + m_recordPath + " не прочитан и будет записан заново: " + e.what());
    }
}

std::optional<std::int64_t> CycleWatch::lastAttemptTime(int slot) {
    // Rereads first so that an attempt recorded by another process is seen.
    reload();
    return m_record.slot(slot).lastAttemptTime;
}

void CycleWatch::submissionRefused(const SettingsStore& settings,
                                   const std::vector<int>& slotNumbers) {
    reload();
    ++m_record.refusedSubmissions;
    save(settings, slotNumbers);
}

void CycleWatch::cycleEnded(const SettingsStore& settings, const std::vector<int>& slotNumbers,
                            int slot, CycleResult result, int polls, const std::string& archivePath,
                            const SavedArchiveCheck& check) {
    reload();
    // slot must be 1 to 3; m_record.slot throws otherwise.
    SlotCycles& cycles = m_record.slot(slot);
    const std::int64_t now = UnixSeconds(Now());
    cycles.lastAttemptTime = now;
    cycles.lastResult = result;
    cycles.lastCyclePolls = polls;
    // GivenUp extends the run of failed cycles. Saved resets that run and refreshes every archive
    // fact. Unchanged updates only the attempt time, result and poll count, keeping the last
    // archive's facts.
    if (result == CycleResult::GivenUp) {
        ++cycles.givenUpCycles;
    } else if (result == CycleResult::Saved) {
        cycles.givenUpCycles = 0;
        cycles.lastArchivePath = archivePath;
        cycles.lastArchiveTime = now;
        cycles.lastArchiveSize = FileSizeOf(archivePath);
        cycles.lastArchiveEntries = CountArchiveEntries(archivePath);
        cycles.lastArchiveSigned = check.signatureVerified;
        // Only a failed check keeps its problem text; a passed or skipped check clears it.
        cycles.signatureProblem =
            check.signatureVerified == false ? check.signatureProblem : std::string();
        cycles.volumeProblem = check.volumeProblem;
    }
    save(settings, slotNumbers);
}

std::optional<AlarmNotice> CycleWatch::checkFreshness(const SettingsStore& settings,
                                                      const std::vector<int>& slotNumbers,
                                                      LocalTime now) {
    const auto newest = FindArchivesByClock(settings, m_record, slotNumbers, now).newest;
    const Freshness freshness = EvaluateFreshness(newest, StaleHours(settings), now, m_startedAt);
    const bool wasRaised = m_alarm.raised();
    auto notice = m_alarm.update(freshness, now);
    // The record is written only when a notice goes out or the alarm is raised or cleared, so a
    // routine check writes no file.
    if (notice || wasRaised != m_alarm.raised()) {
        reload();
        const auto raised = m_alarm.state();
        m_record.staleNoticeTime =
            raised ? std::optional<std::int64_t>(UnixSeconds(raised->lastNotice)) : std::nullopt;
        m_record.staleNoticeHours = raised ? raised->hours : 0;
        save(settings, slotNumbers);
    }
    return notice;
}

void CycleWatch::save(const SettingsStore& settings, const std::vector<int>& slotNumbers) {
    try {
        WriteCycleRecord(m_record, m_recordPath);
    } catch (const std::exception& e) {
        WriteWorkLog("Не удалось записать файл " + m_recordPath + ": " + e.what());
    }
    // An empty MetricsFile setting turns metrics off; the cycle record above is written either
    // way.
    const std::string metricsPath = settings.get(keys::MetricsFile);
    if (metricsPath.empty()) {
        return;
    }
    try {
        // A fetch of one slot by hand keeps the schedule's other slots in the file.
        std::vector<int> exported = UsedSlots(settings);
        for (const int slot : slotNumbers) {
            if (std::find(exported.begin(), exported.end(), slot) == exported.end()) {
                exported.push_back(slot);
            }
        }
        // Sorted so the order does not depend on which slots were appended. Used slots 1 and 3
        // plus a fetch of slot 2 give 1, 2, 3.
        std::sort(exported.begin(), exported.end());
        WriteMetricsFile(metricsPath, MetricsText(m_record, exported, VARDEX_VERSION));
    } catch (const std::exception& e) {
        WriteWorkLog("Не удалось записать файл метрик " + metricsPath + ": " + e.what());
    }
}

}  // namespace vardex
