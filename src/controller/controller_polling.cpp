// The controller's cycle of a slot after its start: submitting the request, polling for
// the result, forwarding and checking the saved archive, and the cycle's end.
#include "controller/controller.h"

#include "common/date_time.h"
#include "common/text.h"
#include "controller/pending_code.h"
#include "controller/settings_numbers.h"
#include "exchange/after_save_command.h"
#include "exchange/exchange_notice.h"
#include "exchange/registry_signature.h"
#include "exchange/registry_volume.h"
#include "exchange/request_submission.h"
#include "log/work_log.h"
#include "settings/settings_file.h"
#include "settings/settings_keys.h"

namespace vardex {

bool TfrmMain::resumePendingCode() {
    const auto pending = FindPendingCode(m_settings, Now());
    if (!pending || !slotRuns(pending->slot)) {
        return false;
    }
    // The cycle that was cut off goes on as this start's cycle of its slot, with LASTDATE
    // as it was saved with the code.
    const int slot = pending->slot;
    NextRunTime[size_t(slot - 1)] =
        m_options.onlySlot ? LocalTime::max() : computeNextRun(slot, Now());
    CurrentSlot = slot;
    m_dumpDateKnown = true;
    m_timer->setEnabled(false);
    WriteWorkLog("Возобновлен запрос результата по коду " + pending->code + " от " +
                 FormatDisplayTime(pending->acceptedAt));
    m_timerZapr->setEnabled(true);
    ArmTime = Now();
    PollCount = 1;
    RefreshStatus();
    // The poll interval has most likely passed since the code was accepted.
    TimerZaprTimer();
    return true;
}

void TfrmMain::TimerZaprCodeTimer() {
    m_timerZaprCode->setEnabled(false);
    if (SubmitAttempt > kLastSubmitAttempt) {
        return;
    }
    const std::string code = SubmitRequest(m_context, SubmitAttempt);
    if (code.empty()) {
        m_watch.submissionRefused(m_settings, runningSlots());
    }
    if (SubmitAttempt < kLastSubmitAttempt && code.empty()) {
        ++SubmitAttempt;
        WaitSeconds = int(std::chrono::duration_cast<std::chrono::seconds>(submitPause()).count());
        RefreshStatus();
        m_timerZaprCode->setInterval(submitPause());
        m_timerZaprCode->setEnabled(true);
        return;
    }
    if (code.empty()) {
        m_timer->setEnabled(true);
        ArmTime = Now();
        endCycle(PollOutcome{}, CycleResult::GivenUp, 0);
        return;
    }
    const bool datesChecked = m_settings.get(keys::ReqData) == "1";
    SettingsValues values{{keys::LastCode, code}};
    for (auto& value : PendingCodeValues(CurrentSlot, Now())) {
        values.push_back(std::move(value));
    }
    if (datesChecked && CycleDumpDate != 0) {
        values.emplace_back(keys::LastDate, std::to_string(CycleDumpDate));
    }
    try {
        SaveSettingsValues(m_settings, values, m_options.settingsPath);
    } catch (const std::exception& e) {
        reportCodeNotSaved(code, e);
    }
    if (!datesChecked) {
        WriteWorkLog("Запрошен новый реестр, код " + code);
    } else if (const auto lastDate = ParseInteger(m_settings.get(keys::LastDate)); lastDate) {
        WriteWorkLog("Запрошен новый реестр от " + FormatDisplayTime(UnixTimeToLocal(*lastDate)) +
                     ", код " + code);
    } else {
        WriteWorkLog("Запрошен новый реестр (дата выгрузки неизвестна), код " + code);
    }
    m_timerZapr->setEnabled(true);
    ArmTime = Now();
    PollCount = 1;
    RefreshStatus();
}

void TfrmMain::reportCodeNotSaved(const std::string& code, const std::exception& failure) {
    // The code stays in memory and is polled for all the same; only a restart would lose
    // it, which is why the administrator must hear of it.
    const std::string text = "Код запроса " + code + " не сохранен в файле настроек " +
                             m_options.settingsPath + ": " + FailureText(failure);
    WriteWorkLog(text);
    if (ErrorMailsWanted(m_settings)) {
        SendReport(m_settings, "Ошибка при сохранении настроек",
                   text + ". Запрос результата идет по коду, сохраненному в памяти программы.",
                   "сообщение об ошибке", " по причине: ");
    }
}

void TfrmMain::TimerZaprTimer() {
    // Polling may go on for hours (COUNTP 0) while the scheduler's tick waits.
    if (watchFreshness()) {
        RefreshStatus();
    }
    const PollOutcome outcome = PollForResult(m_context, PollRequest{CurrentSlot, m_dumpDateKnown});
    const int countP = WholeNumberOr0(m_settings.get(keys::CountP));
    const bool lastPoll = countP != 0 && countP <= PollCount;
    switch (outcome.kind) {
        case PollOutcome::Kind::ArchiveSaved: {
            stopPolling();
            const std::optional<RegistryChanges> changes = ForwardArchive(m_context, outcome);
            // The archive is kept, mailed and uploaded as always; only what acts on it
            // (ONSAVE feeds the filters) waits for the registry operator's signature and
            // for a registry that did not shrink beyond belief.
            const SignatureVerdict signature =
                CheckSavedArchiveSignature(m_settings, outcome.archivePath, outcome.signature);
            const std::string volumeProblem =
                CheckSavedArchiveVolume(m_settings, outcome.archivePath, changes);
            if (signature.verified && volumeProblem.empty()) {
                RunAfterSaveCommand(m_settings, CurrentSlot, outcome.archivePath,
                                    outcome.previousArchive);
            }
            endCycle(outcome, CycleResult::Saved, PollCount,
                     SavedArchiveCheck{signature.verified, signature.problem, volumeProblem});
            break;
        }
        case PollOutcome::Kind::NotReady:
            if (!lastPoll && !outcome.refusedForGood) {
                ArmTime = Now();
                break;
            }
            ReportArchiveNotReceived(m_context, outcome.comment);
            stopPolling();
            giveUp();
            endCycle(outcome, CycleResult::GivenUp, PollCount);
            break;
        case PollOutcome::Kind::Failed:
            ArmTime = Now();
            if (!lastPoll) {
                break;
            }
            ReportPollFailure(m_context, outcome.message);
            stopPolling();
            giveUp();
            endCycle(outcome, CycleResult::GivenUp, PollCount);
            break;
    }
    ++PollCount;
}

void TfrmMain::stopPolling() {
    m_timerZapr->setEnabled(false);
    m_timer->setEnabled(true);
    ArmTime = Now();
    // The code's cycle is over: a restart must not poll it again.
    if (m_settings.get(keys::LastCodeSlot).empty() && m_settings.get(keys::LastCodeTime).empty()) {
        return;
    }
    try {
        SaveSettingsValues(m_settings, PendingCodeDoneValues(), m_options.settingsPath);
    } catch (const std::exception& e) {
        WriteWorkLog("Окончание запроса по коду " + m_settings.get(keys::LastCode) +
                     " не сохранено в файле настроек " + m_options.settingsPath + ": " +
                     FailureText(e));
    }
}

void TfrmMain::giveUp() {
    if (WholeNumberOr0(m_settings.get(keys::RequeryCnt)) > RequeryCount) {
        NextRunTime[size_t(CurrentSlot - 1)] = Now();
        ++RequeryCount;
    } else {
        RequeryCount = 0;
    }
}

bool TfrmMain::watchFreshness() {
    const auto notice = m_watch.checkFreshness(m_settings, runningSlots(), Now());
    if (!notice) {
        return false;
    }
    WriteWorkLog(notice->text);
    if (ErrorMailsWanted(m_settings)) {
        SendReport(m_settings, notice->subject, notice->text, notice->what, " по причине: ");
    }
    return true;
}

void TfrmMain::endCycle(const PollOutcome& outcome, CycleResult result, int polls,
                        const SavedArchiveCheck& check) {
    m_watch.cycleEnded(m_settings, runningSlots(), CurrentSlot, result, polls,
                       result == CycleResult::Saved ? outcome.archivePath : std::string(), check);
    // An archive ends the alarm at once, not at the next tick.
    watchFreshness();
    RefreshStatus();
    if (onCycleEnd) {
        onCycleEnd(outcome);
    }
}

}  // namespace vardex
