/*
 * Drives the exchange schedule and the daily checks through six timers, each of whose callbacks
 * goes through RunHandler. Service mode loads settings, runs the startup checks, starts the
 * schedule at once with actStart, then applies the memo and update checks; application mode starts
 * only the one-second status refresh and waits for actions from the window. The memo and update
 * checks read a fresh copy of the settings file each time and use RearmAtEnd, so their next run
 * comes 24 hours after this one ends. The status texts and snapshots are built from the timers'
 * enabled flags and the public run-time fields.
 */
#include "controller/controller.h"

#include "common/date_time.h"
#include "common/text.h"
#include "controller/pending_code.h"
#include "controller/settings_mail.h"
#include "controller/settings_numbers.h"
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

// These give the scheduler tick, the default pause between submission attempts (replaced by
// Options::pollInterval when set), and the period of the daily memo and update checks.
constexpr auto kTickInterval = 10s;
constexpr auto kSubmitPause = 60s;
constexpr auto kDailyCheck = 24h;

// Turns a daily timer back on when its step ends, however it ends, so that the next
// step comes a full interval after this one.
class RearmAtEnd {
public:
    // Disables the timer at once, so it cannot fire again while the check runs. checkOn is held by
    // reference, so the flag's value when the step ends decides whether the timer is re-enabled.
    RearmAtEnd(ControllerTimer& timer, const bool& checkOn) : m_timer(timer), m_checkOn(checkOn) {
        m_timer.setEnabled(false);
    }
    // Runs both on return and when an exception leaves the step, so a failed check still rearms.
    ~RearmAtEnd() { m_timer.setEnabled(m_checkOn); }
    RearmAtEnd(const RearmAtEnd&) = delete;
    RearmAtEnd& operator=(const RearmAtEnd&) = delete;

private:
    ControllerTimer& m_timer;
    const bool& m_checkOn;
};

}  // namespace

TfrmMain::TfrmMain(SettingsStore& settings, TimerFactory& timers, Options options)
    : m_settings(settings),
      m_options(std::move(options)),
      m_http(m_options.httpTimeouts),
      m_memoHttp(m_options.httpTimeouts),
      m_context{settings, m_http, identity} {
    // Each callback goes through RunHandler, so an exception from a step is logged instead of
    // escaping the timer callback.
    m_timer =
        timers.create("Timer", kTickInterval, [this] { RunHandler([this] { TimerTimer(); }); });
    m_timerZaprCode = timers.create("TimerZaprCode", submitPause(),
                                    [this] { RunHandler([this] { TimerZaprCodeTimer(); }); });
    // Starts at 60 seconds; actStart sets the real poll interval before this timer is enabled.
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

void TfrmMain::logAction(const char* applicationText, const char* serviceText) {
    WriteWorkLog(IsAppMode ? applicationText : serviceText);
}

void TfrmMain::InitServiceMode() {
    IsAppMode = false;
    // IsAppMode is set before anything is logged, so logAction picks the service wording.
    LoadSettings(m_settings, m_options.settingsPath);
    WriteWorkLog("Инициализация режима службы");
    RunStartupChecks();
    // An exception from actStart leaves before applyChecks, so the memo and update checks are then
    // not applied.
    actStart();
    applyChecks();
}

void TfrmMain::RunStartupChecks() {
    DetectedProviders();
    // Only SKZI_TYPE "2", with blanks around it ignored, brings in the Verba-OW folder setting and
    // library lookup.
    if (Trim(m_settings.get(keys::SkziType)) == "2") {
        SetVerbaFolderSetting(m_settings.get(keys::VerbaDir));
        const VerbaDetection verba = DetectVerbaLibraries(ProcessVerbaLibraries());
        if (!verba.found) {
            WriteWorkLog("Библиотеки СКЗИ Верба OW не найдены: " + verba.details);
        }
    }
    // The self-test runs whatever the provider type; a failure is logged and does not stop
    // initialisation.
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
    // Each check runs in its own RunHandler, so an error in the memo check still lets the update
    // check be applied.
    RunHandler([this] { ApplyMemoCheckSetting(); });
    RunHandler([this] { ApplyUpdateCheckSetting(); });
}

SettingsStore TfrmMain::currentSettings() const {
    // Loads the file into a copy of the in-memory store, leaving m_settings itself untouched.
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
    // Any value other than "1", the empty one included, turns the check off.
    m_memoCheckOn = currentSettings().get(keys::JottingCheck) == "1";
    if (!m_memoCheckOn) {
        m_timer4->setEnabled(false);
        showMemo(MemoState{});
        return;
    }
    // The interval is set again before enabling, and the check then runs now; its RearmAtEnd
    // re-enables the timer when the check ends.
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
    // Only a newer memo is mailed; Quiet covers both the accepted version and an older one.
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
    // Stores into the in-memory store and the settings file. The re-applied check then compares
    // the service's version against the stored one, so an Alert becomes Quiet.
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
    // UpdateNotConfigured has its own catch, so its message is shown as it is, while any other
    // std::exception becomes Failed with FailureText. An exception of another type leaves the
    // method, and the timer is still rearmed.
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
    // Only service mode logs here; in application mode the window learns of the failure through
    // showUpdate alone.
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
    // May throw before the identity is read and before any timer is touched.
    scheduleSlots(Now());
    ReadOperatorIdentity(m_settings, IsAppMode ? RunMode::Application : RunMode::Service, identity);
    const CertInfoRecord& cert = identity.signingCertInfo;
    // A zero expiry time means none is known, so it is passed as nullopt.
    m_watch.started(m_settings, runningSlots(),
                    cert.notAfter != 0 ? std::optional(cert.notAfter) : std::nullopt,
                    cert.keyNotAfter != 0 ? std::optional(cert.keyNotAfter) : std::nullopt);

    std::chrono::milliseconds pollInterval{0};
    if (m_options.pollInterval) {
        pollInterval = *m_options.pollInterval;
    } else {
        // Example: TIMEOUTZ 5 gives a poll interval of 300000 ms; 0 or a negative value throws.
        const int minutes = RequiredNumber(m_settings, std::string(keys::TimeoutZ));
        if (minutes < 1) {
            throw std::invalid_argument(
                "Интервал запроса реестра (TIMEOUTZ) должен быть не меньше "
                "одной минуты");
        }
        pollInterval = std::chrono::minutes(minutes);
    }
    m_timerZapr->setInterval(pollInterval);
    // Both cycle timers start off; the cycle begins either with the pending code or with the
    // immediate TimerTimer call below.
    m_timer->setEnabled(false);
    m_timerZapr->setEnabled(false);
    m_http.setProxy(ReadProxySettings(m_settings));
    m_http.setCaFile(m_settings.get(keys::CaFile));

    m_actions = {false, true, true, false};
    RefreshStatus();
    logAction("Запуск сервиса обмена данными", "Старт службы");
    // A code left by a cut-off cycle is polled first; the scheduler tick runs at once only when
    // there is none.
    if (!resumePendingCode()) {
        TimerTimer();
    }
}

void TfrmMain::actStop() {
    // The cycle timers are disabled here only in application mode.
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
        // Only the scheduler is re-enabled, with ArmTime reset to now; a submission or poll cut by
        // the pause is not restarted here.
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

void TfrmMain::RunHandler(const std::function<void()>& handler) {
    // Only std::exception is caught; any other thrown type leaves RunHandler.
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
    // Slot numbers start at 1 and array indexes at 0.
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
    // The order sets priority: a pause wins, then a stopped schedule, then a running poll, then a
    // running submission, and only then the wait for a slot.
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
        // Strict less-than keeps the lower slot on a tie. Example: T1 due at 12:10 and T2 at 12:05
        // give the wait for T2 until 12:05.
        if (slotRuns(slot) && NextRunTime[size_t(slot - 1)] < next) {
            next = NextRunTime[size_t(slot - 1)];
            nextSlot = slot;
        }
    }
    // No running slot, or only slots still at the maximum time, means nothing is waited for.
    if (nextSlot == 0 || next == LocalTime::max()) {
        return "ожидание: нет используемых запросов";
    }
    return "ожидание T" + std::to_string(nextSlot) + " до " + FormatDisplayTime(next);
}

void TfrmMain::RefreshStatus() {
    // The text and snapshot are made before WaitSeconds counts down, so both show this second's
    // value.
    const std::string text = IsAppMode ? StatusText() : ServiceStatusText();
    if (onSnapshot) {
        onSnapshot(Snapshot());
    }
    // The count stops at zero and never changes in service mode.
    if (IsAppMode && WaitSeconds > 0) {
        --WaitSeconds;
    }
    if (onStatus) {
        onStatus(text);
    }
}

}  // namespace vardex
