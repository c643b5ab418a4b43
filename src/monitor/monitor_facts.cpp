/*
 * Gathers, at one moment, what the monitoring forms show. GatherMonitorFacts reads the used slots,
 * the newest archive by clock and its freshness, a copy of the cycle record, the settings findings
 * and each slot's next run. MonitorFacts then answers derived questions from that copy alone. A
 * slot whose next run cannot be computed is also added to the settings findings, prefixed with its
 * row number.
 */
#include "monitor/monitor_facts.h"

#include "common/date_time.h"
#include "common/text.h"
#include "schedule/next_run.h"
#include "schedule/periodicity.h"
#include "schedule/slot_check.h"
#include "settings/settings_keys.h"
#include "settings/settings_validation.h"

#include <algorithm>

namespace vardex {
namespace {

// The upper bound accepted for CERTTIME, in days.
constexpr long long kMostCertWarnDays = 36'500;

SlotNextRun NextRunOf(const SettingsStore& settings, int slot, LocalTime now) {
    SlotNextRun next{slot, std::nullopt, {}};
    // A slot problem stops the computation here and leaves the time empty.
    if (const auto problem = FindSlotProblem(settings, slot, now)) {
        next.problem = problem->text;
        return next;
    }
    try {
        // An unreadable periodicity is passed on as -1. Any exception from parsing or from
        // ComputeNextRun becomes the slot's problem text instead of escaping.
        const auto periodicity = ParseInteger(settings.get(keys::Slot(keys::Periodicity, slot)));
        // Starting the schedule makes a periodic slot due at once.
        next.time = periodicity == int(Periodicity::Periodic)
                        ? now
                        : ComputeNextRun(int(periodicity.value_or(-1)),
                                         settings.get(keys::Slot(keys::PeriodTime, slot)), now);
    } catch (const std::exception& e) {
        next.problem = e.what();
    }
    return next;
}

}  // namespace

std::int64_t UnixSeconds(LocalTime moment) {
    return LocalToUnixSeconds(moment);
}

std::optional<std::int64_t> MonitorFacts::certEnd() const {
    // When both ends are known, the earlier one counts; for example, a certificate ending at
    // 2000000000 and a key ending at 1900000000 give 1900000000.
    if (record.certNotAfter && record.keyNotAfter) {
        return std::min(*record.certNotAfter, *record.keyNotAfter);
    }
    // With only one end known, that one is returned; with neither, nullopt.
    return record.certNotAfter ? record.certNotAfter : record.keyNotAfter;
}

std::optional<int> MonitorFacts::lastCycleSlot() const {
    std::optional<int> last;
    for (const int slot : usedSlots) {
        const auto ended = record.slot(slot).lastAttemptTime;
        // A slot is chosen only when it has an attempt time, so dereferencing the chosen slot's
        // time is defined. On equal times, the slot earlier in usedSlots stays.
        if (ended && (!last || *ended > *record.slot(*last).lastAttemptTime)) {
            last = slot;
        }
    }
    return last;
}

MonitorFacts GatherMonitorFacts(const SettingsStore& settings, const CycleRecord& record,
                                LocalTime now) {
    MonitorFacts facts;
    facts.now = now;
    facts.usedSlots = UsedSlots(settings);
    ArchivesByClock archives = FindArchivesByClock(settings, record, facts.usedSlots, now);
    // No runningSince is given, so a missing archive is reported as missing but never as stale.
    facts.freshness = EvaluateFreshness(archives.newest, StaleHours(settings), now);
    facts.aheadOfClock = std::move(archives.ahead);
    facts.record = record;
    for (const ValidationFinding& finding : ValidateSettings(settings)) {
        facts.settingsFindings.push_back(finding.message);
    }
    for (const int slot : facts.usedSlots) {
        facts.nextRuns.push_back(NextRunOf(settings, slot, now));
        if (!facts.nextRuns.back().problem.empty()) {
            facts.settingsFindings.push_back("Строка " + std::to_string(slot) +
                                             " расписания: " + facts.nextRuns.back().problem);
        }
    }
    // A CERTTIME that is empty, unreadable or outside 0..kMostCertWarnDays counts as 0, which
    // disables the early warning.
    facts.certWarnDays =
        int(ParseInteger(Trim(settings.get(keys::CertTime)), 0, kMostCertWarnDays).value_or(0));
    return facts;
}

}  // namespace vardex
