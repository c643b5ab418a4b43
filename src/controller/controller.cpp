#include "controller/controller.h"

#include "common/date_time.h"
#include "common/text.h"
#include "controller/pending_code.h"
#include "controller/settings_mail.h"
#include "crypto/cert_expiry.h"
#include "crypto/provider_detection.h"
#include "crypto/self_test.h"
#include "exchange/after_save_command.h"
#include "exchange/dump_date_query.h"
#include "exchange/exchange_notice.h"
#include "exchange/registry_signature.h"
#include "exchange/registry_volume.h"
#include "exchange/request_submission.h"
#include "log/work_log.h"
#include "schedule/archive_retention.h"
#include "schedule/missed_run.h"
#include "schedule/next_run.h"
#include "schedule/periodicity.h"
#include "schedule/slot_check.h"
#include "schedule/slots.h"
#include "settings/settings_file.h"
#include "settings/settings_keys.h"
#include "update/memo_check.h"
#include "update/update_check.h"
#include "update/update_location.h"

#include <stdexcept>

namespace vardex {
namespace {

using namespace std::chrono_literals;

constexpr auto kTickInterval = 10s;
constexpr auto kSubmitPause = 60s;
constexpr auto kRetentionEvery = 300s;
constexpr auto kDailyCheck = 24h;

// Turns a daily timer back on when its step ends, however it ends, so that the next
// step comes a full interval after this one.
class RearmAtEnd {
public:
    RearmAtEnd(ControllerTimer& timer, const bool& checkOn) : m_timer(timer), m_checkOn(checkOn) {
        m_timer.setEnabled(false);
    }
    ~RearmAtEnd() { m_timer.setEnabled(m_checkOn); }
    RearmAtEnd(const RearmAtEnd&) = delete;
    RearmAtEnd& operator=(const RearmAtEnd&) = delete;

private:
    ControllerTimer& m_timer;
    const bool& m_checkOn;
};

// A whole number of the settings, 0 for anything else.
int WholeNumberOr0(const std::string& text) {
    const auto number = ParseInteger(Trim(text));
    if (!number || *number < 0 || *number > 1'000'000) {
        return 0;
    }
    return int(*number);
}

int RequiredNumber(const SettingsStore& settings, const std::string& key) {
    const std::string text = settings.get(key);
    const auto number = ParseInteger(Trim(text));
    if (!number || *number < -1 || *number > 2'000'000'000) {
        throw std::invalid_argument("\"" + text + "\" не является целым числом (" + key + ")");
    }
    return int(*number);
}

}  // namespace

TfrmMain::TfrmMain(SettingsStore& settings, TimerFactory& timers, Options options)
    : m_settings(settings),
      m_options(std::move(options)),
      m_http(m_options.httpTimeouts),
      m_memoHttp(m_options.httpTimeouts),
      m_context{settings, m_http, identity} {
    m_timer =
        timers.create("Timer", kTickInterval, [this] { RunHandler([this] { TimerTimer(); }); });
    m_timerZaprCode = timers.create("TimerZaprCode", submitPause(),
                                    [this] { RunHandler([this] { TimerZaprCodeTimer(); }); });
    m_timerZapr =
        timers.create("TimerZapr", 60s, [this] { RunHandler([this] { TimerZaprTimer(); }); });
    m_timerTime = timers.create("TimerTime", 1s, [this] {
        // Refreshes never overlap: the next one comes an interval after this one ends.
        m_timerTime->setEnabled(false);
        RunHandler([this] { RefreshStatus(); });
        m_timerTime->setEnabled(true);
    });
    m_timer2 = timers.create("Timer2", kDailyCheck,
                             [this] { RunHandler([this] { RunUpdateCheck(false, true); }); });
    m_timer4 = timers.create("Timer4", kDailyCheck,
                             [this] { RunHandler([this] { CheckMemoVersion(); }); });
}

TfrmMain::~TfrmMain() = default;

std::chrono::milliseconds TfrmMain::submitPause() const {
    return m_options.pollInterval.value_or(kSubmitPause);
}

bool TfrmMain::slotRuns(int slot) const {
    if (m_options.onlySlot) {
        return slot == *m_options.onlySlot;
    }
    return IsSlotUsed(m_settings, slot) && !m_slotSkipped[size_t(slot - 1)];
}

void TfrmMain::logAction(const char* applicationText, const char* serviceText) {
    WriteWorkLog(IsAppMode ? applicationText : serviceText);
}

void TfrmMain::InitServiceMode() {
    IsAppMode = false;
    LoadSettings(m_settings, m_options.settingsPath);
    WriteWorkLog("Инициализация режима службы");
    RunStartupChecks();
    actStart();
    applyChecks();
}

void TfrmMain::RunStartupChecks() {
    DetectedProviders();
    if (Trim(m_settings.get(keys::SkziType)) == "2") {
        SetVerbaFolderSetting(m_settings.get(keys::VerbaDir));
        const VerbaDetection verba = DetectVerbaLibraries(ProcessVerbaLibraries());
        if (!verba.found) {
            WriteWorkLog("Библиотеки СКЗИ Верба OW не найдены: " + verba.details);
        }
    }
    const CryptoSelfTest& selfTest = RunCryptoSelfTest();
    if (!selfTest.passed) {
        WriteWorkLog(selfTest.message);
    }
}

void TfrmMain::InitAppMode() {
    IsAppMode = true;
    m_timerTime->setEnabled(true);
    LoadSettings(m_settings, m_options.settingsPath);
    WriteWorkLog("Инициализация режима приложения");
    RunStartupChecks();
    applyChecks();
}

void TfrmMain::applyChecks() {
    RunHandler([this] { ApplyMemoCheckSetting(); });
    RunHandler([this] { ApplyUpdateCheckSetting(); });
}

SettingsStore TfrmMain::currentSettings() const {
    SettingsStore settings = m_settings;
    LoadSettings(settings, m_options.settingsPath);
    return settings;
}

void TfrmMain::showMemo(const MemoState& state) {
    if (onMemoState) {
        onMemoState(state);
    }
}

void TfrmMain::showUpdate(const UpdateState& state) {
    if (onUpdateState) {
        onUpdateState(state);
    }
}

void TfrmMain::ApplyMemoCheckSetting() {
    m_memoCheckOn = currentSettings().get(keys::JottingCheck) == "1";
    if (!m_memoCheckOn) {
        m_timer4->setEnabled(false);
        showMemo(MemoState{});
        return;
    }
    m_timer4->setInterval(kDailyCheck);
    m_timer4->setEnabled(true);
    CheckMemoVersion();
}

bool TfrmMain::CheckMemoVersion() {
    RearmAtEnd rearm(*m_timer4, m_memoCheckOn);
    const SettingsStore settings = currentSettings();
    const SendMailFunction mail = MailThroughSettings(settings);
    const std::string version = QueryMemoVersion(settings, m_memoHttp, mail);
    if (version.empty()) {
        return false;  // nothing known: the indicator stays as it was
    }
    const std::string accepted = settings.get(keys::JottingCurrVersion);
    const bool newer = IsNewerMemo(version, accepted);
    if (newer) {
        MailMemoNotice(settings, version, mail);
    }
    showMemo({newer ? MemoState::Kind::Alert : MemoState::Kind::Quiet, version, accepted});
    return newer;
}

void TfrmMain::AcceptMemoVersion() {
    const SettingsStore settings = currentSettings();
    const std::string version =
        QueryMemoVersion(settings, m_memoHttp, MailThroughSettings(settings));
    StoreAcceptedMemoVersion(m_settings, version, m_options.settingsPath);
    ApplyMemoCheckSetting();
}

void TfrmMain::ApplyUpdateCheckSetting() {
    m_updateCheckOn = currentSettings().get(keys::UpdateCheck) == "1";
    if (!m_updateCheckOn) {
        m_timer2->setEnabled(false);
        showUpdate(UpdateState{});
        return;
    }
    m_timer2->setInterval(kDailyCheck);
    m_timer2->setEnabled(true);
    RunUpdateCheck(false, true);
}

bool TfrmMain::RunUpdateCheck(bool announceUpToDate, bool mailIfNewer) {
    RearmAtEnd rearm(*m_timer2, m_updateCheckOn);
    const SettingsStore settings = currentSettings();
    UpdateState state;
    state.announceUpToDate = announceUpToDate;
    try {
        const UpdateOffer offer = CheckForUpdate(settings);
        state.latestVersion = offer.latestVersion;
        state.runningVersion = offer.runningVersion;
        if (offer.newer) {
            state.kind = UpdateState::Kind::UpdateNeeded;
            if (mailIfNewer) {
                MailUpdateNotice(settings, offer, MailThroughSettings(settings));
            }
        } else {
            state.kind = UpdateState::Kind::UpToDate;
        }
    } catch (const UpdateNotConfigured& e) {
        state.kind = UpdateState::Kind::NotConfigured;
        state.message = e.what();
    } catch (const std::exception& e) {
        state.kind = UpdateState::Kind::Failed;
        state.message = FailureText(e);
    }
    if (!IsAppMode && state.kind == UpdateState::Kind::Failed) {
        WriteWorkLog("Не удалось проверить наличие обновлений: " + state.message);
    } else if (!IsAppMode && state.kind == UpdateState::Kind::NotConfigured) {
        WriteWorkLog(state.message);
    }
    showUpdate(state);
    return state.kind == UpdateState::Kind::UpdateNeeded;
}

std::string TfrmMain::DownloadUpdate(const std::string& folder) {
    return DownloadUpdatePackage(currentSettings(), folder);
}

void TfrmMain::actStart() {
    LoadSettings(m_settings, m_options.settingsPath);
    WriteWorkLog("Вход в сервис обмена данными");
    StorageTicks = 0;
    RequeryCount = 0;
    const LocalTime now = Now();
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
    ReadOperatorIdentity(m_settings, IsAppMode ? RunMode::Application : RunMode::Service, identity);
    const CertInfoRecord& cert = identity.signingCertInfo;
    m_watch.started(m_settings, runningSlots(),
                    cert.notAfter != 0 ? std::optional(cert.notAfter) : std::nullopt,
                    cert.keyNotAfter != 0 ? std::optional(cert.keyNotAfter) : std::nullopt);

    std::chrono::milliseconds pollInterval{0};
    if (m_options.pollInterval) {
        pollInterval = *m_options.pollInterval;
    } else {
        const int minutes = RequiredNumber(m_settings, std::string(keys::TimeoutZ));
        if (minutes < 1) {
            throw std::invalid_argument(
                "Интервал запроса реестра (TIMEOUTZ) должен быть не меньше "
                "одной минуты");
        }
        pollInterval = std::chrono::minutes(minutes);
    }
    m_timerZapr->setInterval(pollInterval);
    m_timer->setEnabled(false);
    m_timerZapr->setEnabled(false);
    m_http.setProxy(ReadProxySettings(m_settings));
    m_http.setCaFile(m_settings.get(keys::CaFile));

    m_actions = {false, true, true, false};
    RefreshStatus();
    logAction("Запуск сервиса обмена данными", "Старт службы");
    if (!resumePendingCode()) {
        TimerTimer();
    }
}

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

void TfrmMain::actStop() {
    if (IsAppMode) {
        m_timer->setEnabled(false);
        m_timerZapr->setEnabled(false);
    }
    logAction("Остановка сервиса обмена данными", "Остановка службы");
    m_actions = {true, false, false, false};
    RefreshStatus();
}

void TfrmMain::actPause() {
    if (IsAppMode) {
        m_timer->setEnabled(false);
        m_timerZapr->setEnabled(false);
    }
    WriteWorkLog("Приостановление работы");
    m_actions = {false, false, false, true};
    RefreshStatus();
}

void TfrmMain::actContinue() {
    if (IsAppMode) {
        m_timer->setEnabled(true);
        ArmTime = Now();
    }
    WriteWorkLog("Восстановление работы");
    m_actions = {false, true, true, false};
    RefreshStatus();
}

void TfrmMain::actExit() {
    logAction("Выход из сервиса обмена данными", "Остановка службы");
    if (onExit) {
        onExit();
    }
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

std::vector<int> TfrmMain::runningSlots() const {
    std::vector<int> slots;
    for (int slot = 1; slot <= keys::kSlotCount; ++slot) {
        if (slotRuns(slot)) {
            slots.push_back(slot);
        }
    }
    return slots;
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

void TfrmMain::RunHandler(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        WriteWorkLog(std::string("Произошла не обработанная ошибка:") + e.what());
        // An unattended schedule must not stall: when the error left no cycle timer
        // running, the scheduler takes over again.
        if (m_actions.stop && !m_timer->enabled() && !m_timerZapr->enabled() &&
            !m_timerZaprCode->enabled()) {
            m_timer->setEnabled(true);
            ArmTime = Now();
        }
    }
}

ControllerSnapshot TfrmMain::Snapshot() const {
    ControllerSnapshot snapshot;
    snapshot.actions = m_actions;
    snapshot.scheduling = m_timer->enabled();
    snapshot.submitting = m_timerZaprCode->enabled();
    snapshot.polling = m_timerZapr->enabled();
    snapshot.pollInterval = m_timerZapr->interval();
    for (int slot = 1; slot <= keys::kSlotCount; ++slot) {
        snapshot.slotRuns[size_t(slot - 1)] = slotRuns(slot);
    }
    snapshot.nextRunTime = NextRunTime;
    snapshot.armTime = ArmTime;
    snapshot.currentSlot = CurrentSlot;
    snapshot.submitAttempt = SubmitAttempt;
    snapshot.pollCount = PollCount;
    snapshot.waitSeconds = WaitSeconds;
    snapshot.alarm = m_watch.alarmText();
    return snapshot;
}

std::string TfrmMain::StatusText() const {
    return StatusLineText(Snapshot(), Now());
}

std::string TfrmMain::ServiceStatusText() const {
    return WithAlarm(serviceStateText(), m_watch.alarmText());
}

std::string TfrmMain::serviceStateText() const {
    if (m_actions.resume) {
        return "приостановлено";
    }
    if (!m_actions.stop) {
        return "остановлено";
    }
    if (m_timerZapr->enabled()) {
        return "опрос результата T" + std::to_string(CurrentSlot) + ", запрос " +
               std::to_string(PollCount);
    }
    if (m_timerZaprCode->enabled()) {
        return "отправка запроса T" + std::to_string(CurrentSlot) + ", попытка " +
               std::to_string(SubmitAttempt);
    }
    LocalTime next = LocalTime::max();
    int nextSlot = 0;
    for (int slot = 1; slot <= keys::kSlotCount; ++slot) {
        if (slotRuns(slot) && NextRunTime[size_t(slot - 1)] < next) {
            next = NextRunTime[size_t(slot - 1)];
            nextSlot = slot;
        }
    }
    if (nextSlot == 0 || next == LocalTime::max()) {
        return "ожидание: нет используемых запросов";
    }
    return "ожидание T" + std::to_string(nextSlot) + " до " + FormatDisplayTime(next);
}

void TfrmMain::RefreshStatus() {
    const std::string text = IsAppMode ? StatusText() : ServiceStatusText();
    if (onSnapshot) {
        onSnapshot(Snapshot());
    }
    if (IsAppMode && WaitSeconds > 0) {
        --WaitSeconds;
    }
    if (onStatus) {
        onStatus(text);
    }
}

}  // namespace vardex
