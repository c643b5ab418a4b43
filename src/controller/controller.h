#pragma once

#include "common/clock.h"
#include "controller/check_states.h"
#include "controller/controller_snapshot.h"
#include "controller/controller_timer.h"
#include "controller/program_checks.h"
#include "crypto/operator_identity.h"
#include "exchange/exchange_context.h"
#include "exchange/result_poll.h"
#include "exchange/service_http_client.h"
#include "monitor/cycle_watch.h"
#include "settings/settings_store.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vardex {

// The one controller of the program, without any toolkit: it owns the schedule's timers,
// the HTTP client, the operator identity and the run-time state of the request cycle,
// and runs every step of the cycle in its timer handlers. Every handler, action and
// network call runs on the thread of the timers; nothing here assumes that thread is the
// process's main thread.
class TfrmMain final : public ProgramChecks {
public:
    struct Options {
        std::string settingsPath;  // vardex.ini
        ServiceHttpClient::Timeouts httpTimeouts{};
        // Replaces the TIMEOUTZ minutes between polls and the 60 seconds between
        // submissions (a fetch run by hand).
        std::optional<std::chrono::milliseconds> pollInterval;
        // Only this slot is run, whether its schedule uses it or not (a fetch).
        std::optional<int> onlySlot;
    };

    TfrmMain(SettingsStore& settings, TimerFactory& timers, Options options);
    ~TfrmMain() override;
    TfrmMain(const TfrmMain&) = delete;
    TfrmMain& operator=(const TfrmMain&) = delete;

    // Initialisation without a window: reload the settings, log, start the schedule, then
    // apply the memo and update checks. The identity step's error leaves here.
    void InitServiceMode();
    // Initialisation for the desktop: the status refresh runs every second, the schedule
    // waits for a start, and the memo and update checks are applied last.
    void InitAppMode();
    // Looks at the GOST providers and signs and checks a fixed text once, so that a
    // missing engine (or, with SKZI_TYPE 2, missing Verba-OW libraries) is reported at
    // start rather than at the first request.
    void RunStartupChecks();

    void actStart();
    void actStop();
    void actPause();
    void actContinue();
    void actExit();

    // The timer handlers: the scheduler tick, the next submission attempt, one poll.
    void TimerTimer();
    void TimerZaprCodeTimer();
    void TimerZaprTimer();

    // Runs an event handler as the program's loop does: an error that escapes it is
    // logged as unhandled, and the schedule goes on.
    void RunHandler(const std::function<void()>& handler);

    // What the program waits for, as the status line shows it.
    std::string StatusText() const;
    ControllerSnapshot Snapshot() const;
    // A short state for the service manager: "ожидание T1 до 15.01.2027 12:10:00",
    // "отправка запроса T1, попытка 2", "опрос результата T2", "остановлено", ...
    std::string ServiceStatusText() const;
    // The status refresh of the window's one-second timer: in application mode it counts
    // the visible wait down. Calls onStatus either way.
    void RefreshStatus();

    // The daily operator memo check (Timer4) and program update check (Timer2). Each
    // Apply...Setting turns its check on or off from the settings file as it is now
    // (JOTTINGCHECK, UPDATECHECK: on only when "1"); turned on, the check runs at once
    // and again 24 hours after each run ends.
    void ApplyMemoCheckSetting();
    void ApplyUpdateCheckSetting();
    // Asks the service for the memo's version; a newer one than JOTTINGCURRVERSION is
    // mailed to EMAIL and shown as Alert. Returns whether it was newer. A failed query is
    // logged and mailed (unless MAILERR is "0") and changes no state.
    bool CheckMemoVersion();
    // The user opened the memo (the indicator's click): the service's version, asked
    // anew, becomes JOTTINGCURRVERSION (the empty text when the query fails), and the
    // setting is applied again, which ends an Alert.
    void AcceptMemoVersion();
    // Asks the update server. A newer version is mailed to EMAIL when mailIfNewer (the
    // daily run) and shown as UpdateNeeded. A failure is a work-log line in service mode
    // and a Failed state in application mode. Returns whether a newer version waits.
    bool RunUpdateCheck(bool announceUpToDate, bool mailIfNewer);
    // The user accepted the update: the package, verified against its published
    // SHA-256, is stored in the folder; returns its path. Nothing is run. Throws with the
    // reason of a failure.
    std::string DownloadUpdate(const std::string& folder);

    // ProgramChecks: the user changed whether the checks run.
    void memoCheck() override { ApplyMemoCheckSetting(); }
    void updateCheck() override { ApplyUpdateCheckSetting(); }

    // Sees every network transfer of the exchange and of the memo check (see
    // ServiceHttpClient).
    void SetTransferWatch(const ServiceHttpClient::TransferWatch& watch) {
        m_http.setTransferWatch(watch);
        m_memoHttp.setTransferWatch(watch);
    }

    ActionStates Actions() const { return m_actions; }
    const ControllerTimer& SchedulerTimer() const { return *m_timer; }
    const ControllerTimer& SubmitTimer() const { return *m_timerZaprCode; }
    const ControllerTimer& PollTimer() const { return *m_timerZapr; }
    const ControllerTimer& MemoTimer() const { return *m_timer4; }
    const ControllerTimer& UpdateTimer() const { return *m_timer2; }

    // Hooks for the program around the controller.
    std::function<void()> onExit;                      // end the event loop
    std::function<void(const std::string&)> onStatus;  // the state changed
    // The state as the status text just shown was made from.
    std::function<void(const ControllerSnapshot&)> onSnapshot;
    std::function<void(const PollOutcome&)> onCycleEnd;  // back with the scheduler
    // What the memo and update checks found, for the window's indicators.
    std::function<void(const MemoState&)> onMemoState;
    std::function<void(const UpdateState&)> onUpdateState;

    // Run-time state.
    bool IsAppMode = false;
    int CurrentSlot = 1;
    std::array<LocalTime, 3> NextRunTime{};
    int SubmitAttempt = 0;
    int PollCount = 0;
    int RequeryCount = 0;
    LocalTime ArmTime{};
    int WaitSeconds = 0;
    std::uint32_t CycleDumpDate = 0;
    int StorageTicks = 0;
    OperatorIdentity identity;

private:
    bool slotRuns(int slot) const;
    int periodicityOf(int slot) const;
    LocalTime computeNextRun(int slot, LocalTime now) const;
    void followClockSteps(LocalTime now);
    // Brings the slot's run forward to now when one fell due while the program was not
    // running to make it.
    void catchUpMissedRun(int slot, LocalTime now);
    // Each used slot's first run at the start; throws when no used slot can run.
    void scheduleSlots(LocalTime now);
    // Logs a run the scheduler could not make at its time while the program ran: the
    // computer was asleep or its clock stepped forward.
    void noteMissedRun(int slot, LocalTime waitingSince, LocalTime now);
    void reportCodeNotSaved(const std::string& code, const std::exception& failure);
    void runRetention();
    // Goes on polling the code a cut-off cycle left (pending_code.h) when its slot runs;
    // returns whether it did.
    bool resumePendingCode();
    void stopPolling();
    // The slots this run serves, for the monitoring figures.
    std::vector<int> runningSlots() const;
    // Logs and mails what the stale-registry alarm has to tell now; returns whether it
    // told anything (the status texts then change).
    bool watchFreshness();
    void endCycle(const PollOutcome& outcome, CycleResult result, int polls,
                  const SavedArchiveCheck& check = {});
    // ServiceStatusText without the alarm.
    std::string serviceStateText() const;
    void giveUp();
    void logAction(const char* applicationText, const char* serviceText);
    std::chrono::milliseconds submitPause() const;
    void applyChecks();
    // The settings file as it is now: the window saves it while the schedule runs.
    SettingsStore currentSettings() const;
    void showMemo(const MemoState& state);
    void showUpdate(const UpdateState& state);

    SettingsStore& m_settings;
    Options m_options;
    ServiceHttpClient m_http;
    ServiceHttpClient m_memoHttp;
    ExchangeContext m_context;
    ActionStates m_actions;
    bool m_dumpDateKnown = true;
    std::array<bool, 3> m_slotSkipped{};  // used, but its settings cannot be scheduled
    LocalTime m_lastTick{};               // the scheduler's last look at the slots
    // Later than this past its time, a run was missed rather than merely late by a tick.
    static constexpr std::chrono::minutes kMissedAfter{2};
    std::unique_ptr<ControllerTimer> m_timer;
    std::unique_ptr<ControllerTimer> m_timerZaprCode;
    std::unique_ptr<ControllerTimer> m_timerZapr;
    std::unique_ptr<ControllerTimer> m_timerTime;
    std::unique_ptr<ControllerTimer> m_timer2;  // daily update check
    std::unique_ptr<ControllerTimer> m_timer4;  // daily memo check
    bool m_memoCheckOn = false;
    bool m_updateCheckOn = false;
    CycleWatch m_watch;
};

}  // namespace vardex
