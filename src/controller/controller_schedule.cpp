// The controller's schedule: which slots run and when, clock steps and missed runs, the
// scheduler's tick that starts a slot's cycle, and the archives' retention.
#include "controller/controller.h"

#include "common/date_time.h"
#include "common/text.h"
#include "controller/settings_mail.h"
#include "controller/settings_numbers.h"
#include "crypto/cert_expiry.h"
#include "exchange/dump_date_query.h"
#include "log/work_log.h"
#include "schedule/archive_retention.h"
#include "schedule/missed_run.h"
#include "schedule/next_run.h"
#include "schedule/periodicity.h"
#include "schedule/slot_check.h"
#include "schedule/slots.h"
#include "settings/settings_keys.h"

#include <stdexcept>

namespace vardex {
namespace {

using namespace std::chrono_literals;

constexpr auto kRetentionEvery = 300s;

}  // namespace

void TfrmMain::scheduleSlots(LocalTime now) {
    m_slotSkipped = {};
    int usedSlots = 0;
    std::string problems;
    for (int slot = 1; slot <= keys::kSlotCount; ++slot) {
        if (!slotRuns(slot)) {
            continue;
        }
        ++usedSlots;
        auto& next = NextRunTime[size_t(slot - 1)];
        if (m_options.onlySlot) {
            next = now;
            continue;
        }
        // One slot that cannot be scheduled must not keep the others from running.
        if (const auto problem = FindSlotProblem(m_settings, slot, now)) {
            WriteWorkLog("Строка " + std::to_string(slot) +
                         " расписания пропущена: " + problem->text);
            m_slotSkipped[size_t(slot - 1)] = true;
            problems += (problems.empty() ? "" : "; ") + problem->text;
            continue;
        }
        next = periodicityOf(slot) == int(Periodicity::Periodic) ? now : computeNextRun(slot, now);
        catchUpMissedRun(slot, now);
    }
    // Started with nothing it could ever run, the schedule would only seem to work.
    if (usedSlots > 0 && runningSlots().empty()) {
        throw std::invalid_argument("Ни одна строка расписания не может быть выполнена: " +
                                    problems);
    }
}

bool TfrmMain::slotRuns(int slot) const {
    if (m_options.onlySlot) {
        return slot == *m_options.onlySlot;
    }
    return IsSlotUsed(m_settings, slot) && !m_slotSkipped[size_t(slot - 1)];
}

void TfrmMain::runRetention() {
    StorageTicks = int((kRetentionEvery + std::chrono::milliseconds(m_timer->interval()) / 2) /
                       m_timer->interval());
    for (int slot = 1; slot <= keys::kSlotCount; ++slot) {
        // An unreadable period (the slot's start said so in the log) deletes nothing.
        const auto days = StorageDays(m_settings.get(keys::Slot(keys::StoragePeriod, slot)));
        if (!slotRuns(slot) || !days || *days == 0) {
            continue;
        }
        PurgeOldArchives(m_settings.get(keys::Slot(keys::ReestrDir, slot)), *days);
    }
}

int TfrmMain::periodicityOf(int slot) const {
    return RequiredNumber(m_settings, keys::Slot(keys::Periodicity, slot));
}

LocalTime TfrmMain::computeNextRun(int slot, LocalTime now) const {
    return ComputeNextRun(periodicityOf(slot), m_settings.get(keys::Slot(keys::PeriodTime, slot)),
                          now);
}

void TfrmMain::catchUpMissedRun(int slot, LocalTime now) {
    if (periodicityOf(slot) == int(Periodicity::Periodic)) {
        return;
    }
    const auto lastAttempt = m_watch.lastAttemptTime(slot);
    if (!lastAttempt) {
        return;
    }
    const auto missed =
        LatestMissedRun(periodicityOf(slot), m_settings.get(keys::Slot(keys::PeriodTime, slot)),
                        UnixSecondsToLocal(*lastAttempt), now);
    if (!missed) {
        return;
    }
    // A registry missed for a day costs the operator a fine: the run is made up at once,
    // once, however many were missed.
    NextRunTime[size_t(slot - 1)] = now;
    WriteWorkLog("Пропущенный запуск по строке " + std::to_string(slot) + " расписания (" +
                 FormatDisplayTime(*missed).substr(0, 16) + ") выполняется сейчас");
}

void TfrmMain::noteMissedRun(int slot, LocalTime waitingSince, LocalTime now) {
    if (m_options.onlySlot || periodicityOf(slot) == int(Periodicity::Periodic)) {
        return;
    }
    // Due after the scheduler's last look, and long past at this one: the computer slept
    // or its clock stepped forward across the slot's time. Late only by a cycle of another
    // slot, it would have been due before the scheduler's wait began.
    const LocalTime due = NextRunTime[size_t(slot - 1)];
    if (due <= waitingSince || now - due < kMissedAfter) {
        return;
    }
    const auto missed =
        LatestMissedRun(periodicityOf(slot), m_settings.get(keys::Slot(keys::PeriodTime, slot)),
                        due - std::chrono::seconds(1), now);
    WriteWorkLog("Пропущенный запуск по строке " + std::to_string(slot) + " расписания (" +
                 FormatDisplayTime(missed.value_or(due)).substr(0, 16) + ") выполняется сейчас");
}

void TfrmMain::followClockSteps(LocalTime now) {
    if (m_options.onlySlot) {
        return;
    }
    for (int slot = 1; slot <= keys::kSlotCount; ++slot) {
        auto& next = NextRunTime[size_t(slot - 1)];
        if (!slotRuns(slot) ||
            next - now <= LongestWait(periodicityOf(slot),
                                      m_settings.get(keys::Slot(keys::PeriodTime, slot)))) {
            continue;
        }
        // The wall clock was set back: waiting for the old moment would stall the slot
        // for as long as the step.
        next = computeNextRun(slot, now);
        WriteWorkLog("Часы компьютера переведены назад: следующий запрос по строке " +
                     std::to_string(slot) + " расписания перенесен на " + FormatDisplayTime(next));
    }
}

void TfrmMain::TimerTimer() {
    if (StorageTicks > 0) {
        --StorageTicks;
    } else {
        runRetention();
    }

    if (watchFreshness()) {
        RefreshStatus();
    }
    const LocalTime now = Now();
    // Since when the scheduler has been waiting: its last tick, or the end of the last cycle.
    const LocalTime waitingSince = std::max(m_lastTick, ArmTime);
    m_lastTick = now;
    followClockSteps(now);
    int slot = 0;
    for (int n = 1; n <= keys::kSlotCount && slot == 0; ++n) {
        if (slotRuns(n) && now >= NextRunTime[size_t(n - 1)]) {
            slot = n;
        }
    }
    if (slot == 0) {
        m_timer->setEnabled(true);
        return;
    }
    noteMissedRun(slot, waitingSince, now);
    NextRunTime[size_t(slot - 1)] =
        m_options.onlySlot ? LocalTime::max() : computeNextRun(slot, Now());
    CurrentSlot = slot;
    if (m_settings.get(keys::CertCheck) == "1") {
        WarnCertExpiry(m_settings, identity.signingCertInfo, MailThroughSettings(m_settings),
                       m_options.settingsPath);
    }
    m_timer->setEnabled(false);

    m_dumpDateKnown = true;
    if (m_settings.get(keys::ReqData) == "1") {
        CycleDumpDate = QueryLastDumpDate(m_context);
        m_dumpDateKnown = CycleDumpDate != 0;
        if (!IsNewerDump(CycleDumpDate, m_settings.get(keys::LastDate))) {
            WriteWorkLog(kRegistryUnchangedText);
            m_timer->setEnabled(true);
            ArmTime = Now();
            endCycle(PollOutcome{}, CycleResult::Unchanged, 0);
            return;
        }
    }
    SubmitAttempt = 1;
    TimerZaprCodeTimer();
}

std::vector<int> TfrmMain::runningSlots() const {
    std::vector<int> slots;
    for (int slot = 1; slot <= keys::kSlotCount; ++slot) {
        if (slotRuns(slot)) {
            slots.push_back(slot);
        }
    }
    return slots;
}

}  // namespace vardex
