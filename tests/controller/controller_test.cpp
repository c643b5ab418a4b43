/*
 * Tests the controller's request cycle and schedule against the fake service on a fake clock. It
 * covers submission retries, polling for the result, saving the archive, schedule slots, missed
 * and wall-clock-shifted runs, pause and resume, and resuming a request code cut off by a restart.
 * The fixture sets one periodic slot every 120 minutes with COUNTP 5 and one-minute waits. start
 * launches the service with a fixed code and a 20-entry archive, writes the ini and calls launch,
 * which builds a TfrmMain, attaches the cycle-end and status callbacks and calls actStart. restart
 * drops the controller, moves the clock and launches again from the file as the old one left it.
 */
#include "controller/controller.h"

#include "common/date_time.h"
#include "common/files.h"
#include "exchange/dump_date_query.h"
#include "exchange_fixture.h"
#include "fake_timers.h"
#include "monitor/cycle_record.h"
#include "monitor/monitor_facts.h"
#include "settings/settings_file.h"
#include "settings/settings_keys.h"

#include <filesystem>

namespace vardex {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ExchangeTest;

// The code the fake service returns for each accepted submission; the tests match it in log lines
// and in later requests.
constexpr const char* kCode = "c0de";

// The controller on a fake clock with hand-driven timers, against the fake service.
class Controller : public ExchangeTest {
protected:
    Controller() {
        settings.set(keys::Slot(keys::Periodicity, 1), "0");
        settings.set(keys::Slot(keys::PeriodTime, 1), "120");
        settings.set(keys::Slot(keys::ReestrDir, 1), dir.file("slot1"));
        // With TIMEOUTZ 1, retried submissions and repeated polls come a minute apart in these
        // tests.
        settings.set(keys::TimeoutZ, "1");
        // REQDATA 0 skips the getLastDumpDate query before a submission; tests that set it to 1
        // see that query.
        settings.set(keys::ReqData, "0");
        settings.set(keys::Alive, "0");
        settings.set(keys::CountP, "5");
        // REQUERYCNT 0 means a given-up cycle is not re-run at once.
        settings.set(keys::RequeryCnt, "0");
        settings.set(keys::MailErr, "1");
        settings.set(keys::FileLog, dir.file("vardex.log"));  // the settings name the log
        archive = dir.file("served.zip");
        test::MakeRegistryArchive(archive, 20);
        // The service reads only the computer's store.
        stores.addMachine(test::TestCerts().org256);
    }

    TfrmMain& start(std::vector<std::string> serviceArgs, bool appMode = false) {
        serviceArgs.insert(serviceArgs.end(), {"--code", kCode, "--archive", archive});
        startService(serviceArgs);
        // A hand-written file is stored exactly as serialized, so an empty value stays empty
        // instead of getting the default that SaveSettings would write.
        if (handWrittenIni) {
            WriteFileAtomically(iniPath, settings.serialize(), 0600);
        } else {
            SaveSettings(settings, iniPath);
        }
        return launch(appMode);
    }

    // The process dies with whatever it was doing, and a new one starts `later` with the
    // settings file as the old one left it.
    TfrmMain& restart(std::vector<std::string> serviceArgs, std::chrono::milliseconds later) {
        controller.reset();
        // The clock moves only after the old controller is gone, so the new one starts at the
        // later time.
        clock.clock().advance(later);
        serviceArgs.insert(serviceArgs.end(), {"--code", kCode, "--archive", archive});
        startService(serviceArgs);
        // Emptied so the new controller gets everything from the ini file, including the pending
        // code the old one saved there.
        settings = SettingsStore{};
        return launch(false);
    }

    TfrmMain& launch(bool appMode) {
        TfrmMain::Options options;
        options.settingsPath = iniPath;
        controller = std::make_unique<TfrmMain>(settings, timers, options);
        // Only app mode gets InitAppMode; service mode starts with actStart alone.
        if (appMode) {
            controller->InitAppMode();
        }
        // The callbacks are attached before actStart because a cycle can end during the start
        // itself, for example when a resumed code is refused at once.
        controller->onCycleEnd = [this](const PollOutcome& outcome) { cycles.push_back(outcome); };
        controller->onStatus = [this](const std::string& text) { status = text; };
        controller->actStart();
        return *controller;
    }

    SettingsStore savedSettings() const {
        SettingsStore saved;
        LoadSettings(saved, iniPath);
        return saved;
    }

    int requests(const std::string& operation) const {
        int count = 0;
        for (int n = 1; n <= service->requestCount(); ++n) {
            count += service->piece(n, "operation") == operation;
        }
        return count;
    }

    std::vector<std::string> archives(const std::string& folder) const {
        return test::NamesInFolder(folder);
    }

    std::string archive;
    std::string iniPath = dir.file("vardex.ini");
    bool handWrittenIni = false;  // written as it stands, without the defaults of a save
    test::FakeTimerFactory timers{clock.clock()};
    std::unique_ptr<TfrmMain> controller;
    std::vector<PollOutcome> cycles;
    std::string status;  // the last one shown
};

TEST_F(Controller, APeriodicSlotRunsAtOnceAndPollsUntilTheArchiveComes) {
    TfrmMain& main = start({"--not-ready", "2"});
    EXPECT_EQ(requests("sendRequest"), 1);
    EXPECT_TRUE(main.PollTimer().enabled());
    EXPECT_FALSE(main.SchedulerTimer().enabled());
    EXPECT_EQ(main.PollCount, 1);
    SettingsStore saved;
    LoadSettings(saved, iniPath);
    // The request code is in the ini file as soon as it is received, before any poll.
    EXPECT_EQ(saved.get(keys::LastCode), kCode);

    // Polls come a minute apart. At 12:01 and 12:02 the service still answers not ready, and the
    // third poll at 12:03 brings the archive.
    timers.runFor(2min);
    EXPECT_EQ(requests("getResult"), 2);
    EXPECT_TRUE(cycles.empty());
    timers.runFor(1min);
    ASSERT_EQ(cycles.size(), 1u);
    EXPECT_EQ(cycles[0].kind, PollOutcome::Kind::ArchiveSaved);
    EXPECT_EQ(archives(dir.file("slot1")), std::vector<std::string>{"R_20270115120300.zip"});
    EXPECT_FALSE(main.PollTimer().enabled());
    EXPECT_TRUE(main.SchedulerTimer().enabled());

    const std::vector<std::string> expected = {
        "Вход в сервис обмена данными",
        "Старт службы",
        "Запрос подписан",
        "Запрос отправлен",
        "Получен идентификатор запроса (c0de)",
        "Запрошен новый реестр, код c0de",
        "Реестр не получен по причине: Запрос обрабатывается",
        "Реестр не получен по причине: Запрос обрабатывается",
        "Реестр получен и сохранен в файле " + dir.file("slot1") + "/R_20270115120300.zip",
    };
    std::vector<std::string> lines = logLines();
    // The log has one line more than the list: the signature check, whose tail holds the signing
    // time, is compared by its start only.
    ASSERT_EQ(lines.size(), expected.size() + 1);
    EXPECT_TRUE(lines.back().starts_with(
        "Подпись реестра проверена: Роскомнадзор, ОГРН 1087746736296, подписан "))
        << lines.back();
    lines.pop_back();
    EXPECT_EQ(lines, expected);

    // The periodic slot comes again 120 minutes after its cycle began.
    timers.runUntil(MakeLocal(2027, 1, 15, 13, 59, 55));
    // No request 5 seconds before 14:00; by 14:00:05 the next cycle has submitted, 120 minutes
    // after the cycle began at 12:00 rather than after the 12:03 save.
    EXPECT_EQ(requests("sendRequest"), 1);
    timers.runUntil(MakeLocal(2027, 1, 15, 14, 0, 5));
    EXPECT_EQ(requests("sendRequest"), 2);
}

TEST_F(Controller, FiveFailedSubmissionsWaitAMinuteBetweenThemAndGiveTheSlotBack) {
    TfrmMain& main = start({"--fail", "sendRequest:fault500"}, true);
    EXPECT_EQ(requests("sendRequest"), 1);
    EXPECT_TRUE(main.SubmitTimer().enabled());
    const LocalTime start = Now();
    // Five seconds in, the status shows the remaining 55 of the 60-second wait.
    timers.runFor(5s);
    EXPECT_EQ(status, "Ожидание отправки запроса 55 сек.");
    for (int attempt = 2; attempt <= 5; ++attempt) {
        // Attempt n goes out exactly n-1 minutes after the first, so attempt 5 is at 12:04; the
        // check one second earlier confirms none comes early.
        timers.runUntil(start + (attempt - 1) * 60s - 1s);
        EXPECT_EQ(requests("sendRequest"), attempt - 1) << attempt;
        timers.runUntil(start + (attempt - 1) * 60s);
        EXPECT_EQ(requests("sendRequest"), attempt) << attempt;
    }
    EXPECT_FALSE(main.SubmitTimer().enabled());
    EXPECT_TRUE(main.SchedulerTimer().enabled());
    ASSERT_EQ(cycles.size(), 1u);
    EXPECT_EQ(mailCount(), 2);  // the report of the fifth attempt only
    // All five refusals are logged.
    EXPECT_EQ(loggedStartingWith("Ошибка при отправке запроса: ").size(), 5u);
}

TEST_F(Controller, GivenUpCyclesAreRerunAtOnceUpToREQUERYCNT) {
    settings.set(keys::CountP, "3");
    settings.set(keys::RequeryCnt, "2");
    TfrmMain& main = start({"--not-ready", "1000"});
    // Each cycle: a submission and three polls a minute apart, the third giving up.
    for (int cycle = 1; cycle <= 3; ++cycle) {
        timers.runFor(3min + 10s);
        EXPECT_EQ(requests("getResult"), 3 * cycle) << cycle;
        ASSERT_EQ(cycles.size(), size_t(cycle));
        EXPECT_EQ(cycles.back().kind, PollOutcome::Kind::NotReady);
        // After the first two give-ups RequeryCount goes 1 then 2, and each is followed at once by
        // a new submission. After the third the budget of 2 is spent, the count returns to 0 and
        // sendRequest stays at 3.
        EXPECT_EQ(main.RequeryCount, cycle < 3 ? cycle : 0) << cycle;
        EXPECT_EQ(requests("sendRequest"), cycle < 3 ? cycle + 1 : 3) << cycle;
    }
    EXPECT_EQ(mailCount(), 3);
    EXPECT_EQ(smtp.piece(3, "subject"), "Реестр не получен");
    // With the budget spent, the slot waits for its regular time.
    timers.runFor(10min);
    EXPECT_EQ(requests("sendRequest"), 3);
}

TEST_F(Controller, COUNTP0PollsWithoutEndUntilTheArchiveComes) {
    settings.set(keys::CountP, "0");
    start({"--not-ready", "30"});
    // With --not-ready 30 the polls from 12:01 to 12:30 all answer not ready, and nothing stops
    // them. The 31st poll, at 12:31, saves the archive.
    timers.runFor(30min + 30s);
    EXPECT_TRUE(cycles.empty());
    timers.runFor(1min);
    ASSERT_EQ(cycles.size(), 1u);
    EXPECT_EQ(cycles[0].kind, PollOutcome::Kind::ArchiveSaved);
    EXPECT_EQ(mailCount(), 0);
}

// One result code the service sends with a not-ready answer, and whether that code alone must end
// the polling.
struct ResultCodeCase {
    const char* code;
    bool final;
};

class ControllerResultCode : public Controller,
                             public testing::WithParamInterface<ResultCodeCase> {};

TEST_P(ControllerResultCode, AFinalResultCodeEndsThePollingAtOnceEvenWithoutALimit) {
    const ResultCodeCase c = GetParam();
    settings.set(keys::CountP, "0");
    settings.set(keys::RequeryCnt, "1");
    TfrmMain& main = start({"--not-ready", "1000", "--not-ready-code", c.code,
                            "--not-ready-comment", "недействительный сертификат ЭП"});
    timers.runFor(1min + 10s);
    EXPECT_EQ(requests("getResult"), 1);
    // A non-final code keeps the minute polls going: ten more minutes make 11 polls in all, and no
    // cycle ends.
    if (!c.final) {
        timers.runFor(10min);
        EXPECT_TRUE(cycles.empty());
        EXPECT_EQ(requests("getResult"), 11);
        EXPECT_EQ(mailCount(), 0);
        return;
    }
    ASSERT_EQ(cycles.size(), 1u);
    EXPECT_EQ(cycles[0].kind, PollOutcome::Kind::NotReady);
    EXPECT_TRUE(logged("Реестр не получен по причине: недействительный сертификат ЭП"));
    EXPECT_TRUE(logged("Сервис не выдаст реестр по коду c0de (код ответа " + std::string(c.code) +
                       "), запрос результата прекращен"));
    ASSERT_EQ(mailCount(), 1);
    EXPECT_EQ(smtp.piece(1, "subject"), "Реестр не получен");
    // The re-run rule applies as to any given-up cycle: a new request within seconds.
    EXPECT_EQ(main.RequeryCount, 1);
    EXPECT_EQ(requests("sendRequest"), 2);
}

INSTANTIATE_TEST_SUITE_P(Codes, ControllerResultCode,
                         testing::Values(ResultCodeCase{"-3", true}, ResultCodeCase{"-9", true},
                                         ResultCodeCase{"-1", true}, ResultCodeCase{"-10", false},
                                         ResultCodeCase{"0", false}));

TEST_F(Controller, AnEmptyCOUNTPInAHandWrittenFileLimitsThePollsToTheSavedDefault) {
    settings.set(keys::CountP, "");
    handWrittenIni = true;
    start({"--not-ready", "1000"});
    // An empty COUNTP acts as 5: the polls from 12:01 to 12:05 all answer not ready, and the fifth
    // gives up.
    timers.runFor(5min + 10s);
    ASSERT_EQ(cycles.size(), 1u);
    EXPECT_EQ(cycles[0].kind, PollOutcome::Kind::NotReady);
    EXPECT_EQ(requests("getResult"), 5);
    SettingsStore saved;
    LoadSettings(saved, iniPath);
    // Once the controller saves the file, the empty value there is replaced by 5.
    EXPECT_EQ(saved.get(keys::CountP), "5");
}

TEST_F(Controller, ASlotThatCannotBeScheduledIsSkippedWhileTheOthersRun) {
    settings.set(keys::Slot(keys::Periodicity, 2), "11");
    settings.set(keys::Slot(keys::PeriodTime, 2), "00 10:00");
    settings.set(keys::Slot(keys::ReestrDir, 2), dir.file("slot2"));
    settings.set(keys::Slot(keys::Periodicity, 3), "1");
    settings.set(keys::Slot(keys::PeriodTime, 3), "10:00");
    settings.set(keys::Slot(keys::StoragePeriod, 3), "-1");
    settings.set(keys::Slot(keys::ReestrDir, 3), dir.file("slot3"));
    // Slot 2's time and slot 3's storage period are each rejected and logged by row number, while
    // slot 1 still submits at once.
    TfrmMain& main = start({});
    EXPECT_EQ(loggedStartingWith("Строка 2 расписания пропущена: время PERIODTIME2").size(), 1u);
    EXPECT_EQ(
        loggedStartingWith("Строка 3 расписания пропущена: срок хранения STORAGEPERIOD3").size(),
        1u);
    EXPECT_EQ(requests("sendRequest"), 1);
    EXPECT_EQ(main.CurrentSlot, 1);
    timers.runFor(1min + 10s);
    ASSERT_EQ(cycles.size(), 1u);
    EXPECT_EQ(cycles[0].kind, PollOutcome::Kind::ArchiveSaved);
}

TEST_F(Controller, AWallClockSetBackBringsTheNextRunBackWithIt) {
    settings.set(keys::Slot(keys::Periodicity, 1), "1");
    settings.set(keys::Slot(keys::PeriodTime, 1), "10:00");
    start({});  // 2027-01-15 12:00: the slot is due tomorrow at 10:00
    // Going back three days puts the clock at 12:00. The next 10:00 is then the following morning,
    // so the run moves there instead of waiting out the three days.
    timers.stepWallClock(-72h);
    timers.runFor(20s);
    EXPECT_TRUE(
        logged("Часы компьютера переведены назад: следующий запрос по строке 1 "
               "расписания перенесен на 13.01.2027 10:00:00"))
        << testing::PrintToString(logLines());
    timers.runUntil(MakeLocal(2027, 1, 13, 10, 0, 15));
    EXPECT_EQ(requests("sendRequest"), 1);
}

// A daily run that fell while the program was down is made up at once, once; one that was
// made, a slot that never ran and a periodic one keep their schedule.
TEST_F(Controller, ARunMissedWhileTheProgramWasDownIsMadeAtStart) {
    settings.set(keys::Slot(keys::Periodicity, 1), "1");
    settings.set(keys::Slot(keys::PeriodTime, 1), "10:00");
    const struct {
        const char* what;
        std::optional<LocalTime> lastAttempt;
        bool runsAtStart;
    } cases[] = {
        {"yesterday's run made, today's missed", MakeLocal(2027, 1, 14, 10, 5), true},
        {"three days down", MakeLocal(2027, 1, 12, 10, 5), true},
        {"today's run made", MakeLocal(2027, 1, 15, 10, 5), false},
        {"never ran", std::nullopt, false},
    };
    for (const auto& c : cases) {
        // The cycle record holds the slot's last attempt time; with no time set, the slot counts
        // as never having run.
        CycleRecord record;
        if (c.lastAttempt) {
            record.slot(1).lastAttemptTime = UnixSeconds(*c.lastAttempt);
        }
        // Written before start, which uses it to judge whether today's 10:00, already past at
        // 12:00, was missed.
        WriteCycleRecord(record, CycleRecordPath());
        start({});  // 2027-01-15 12:00, with a new service
        EXPECT_EQ(requests("sendRequest"), c.runsAtStart ? 1 : 0) << c.what;
        EXPECT_EQ(logged("Пропущенный запуск по строке 1 расписания (15.01.2027 10:00) "
                         "выполняется сейчас"),
                  c.runsAtStart)
            << c.what;
        timers.runFor(2min);  // the cycle ends, leaving no code to resume
        controller.reset();
        // The log is removed so each case's logged check sees only its own start.
        std::filesystem::remove(dir.file("vardex.log"));
    }
}

// Asleep or with its clock stepped forward across the slot's time, the running program
// makes the run at its next look, once, and says so.
TEST_F(Controller, ARunMissedWhileTheComputerSleptIsMadeAtOnceAndLogged) {
    settings.set(keys::Slot(keys::Periodicity, 1), "1");
    settings.set(keys::Slot(keys::PeriodTime, 1), "10:00");
    start({});  // 2027-01-15 12:00: due tomorrow at 10:00
    // Two days forward passes two 10:00 times, yet only one run is made, logged with the latest
    // missed time.
    timers.stepWallClock(48h);
    timers.runFor(20s);
    EXPECT_EQ(requests("sendRequest"), 1);
    EXPECT_TRUE(
        logged("Пропущенный запуск по строке 1 расписания (17.01.2027 10:00) "
               "выполняется сейчас"))
        << testing::PrintToString(logLines());
    // A run late only by a tick is no missed run.
    timers.runUntil(MakeLocal(2027, 1, 18, 10, 0, 15));
    EXPECT_EQ(requests("sendRequest"), 2);
    // There is still just the one missed-run line.
    EXPECT_EQ(loggedStartingWith("Пропущенный запуск").size(), 1u);
}

// With every used slot unusable nothing would ever run: the start fails with the reasons.
TEST_F(Controller, AStartWhereNoSlotCanRunFails) {
    settings.set(keys::Slot(keys::Periodicity, 1), "11");
    settings.set(keys::Slot(keys::PeriodTime, 1), "00 10:00");
    // start must throw std::invalid_argument whose text begins with slot 1's reason.
    try {
        start({});
        ADD_FAILURE() << "started";
    } catch (const std::invalid_argument& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with(
            "Ни одна строка расписания не может быть выполнена: время PERIODTIME1"))
            << e.what();
    }
    EXPECT_EQ(service->requestCount(), 0);
}

TEST_F(Controller, ACodeThatCannotBeSavedIsReportedAndPolledForAllTheSame) {
    settings.set(keys::Slot(keys::Periodicity, 1), "1");
    settings.set(keys::Slot(keys::PeriodTime, 1), "10:00");
    start({});
    // vardex.ini becomes something no save can replace (even for root) after the start.
    fs::remove(iniPath);
    fs::create_directory(iniPath);
    // The daily run at 10:00 the next morning receives the code and then fails to save it, because
    // the path is now a folder.
    timers.runUntil(MakeLocal(2027, 1, 16, 10, 0, 15));
    ASSERT_EQ(requests("sendRequest"), 1);
    const auto lines =
        loggedStartingWith("Код запроса c0de не сохранен в файле настроек " + iniPath + ": ");
    EXPECT_EQ(lines.size(), 1u) << testing::PrintToString(logLines());
    ASSERT_EQ(mailCount(), 1);
    EXPECT_EQ(smtp.piece(1, "subject"), "Ошибка при сохранении настроек");
    EXPECT_TRUE(smtp.piece(1, "body").starts_with("Код запроса c0de не сохранен"));

    // The failed save does not stop the cycle: the poll a minute later still completes it.
    timers.runFor(1min);
    ASSERT_EQ(cycles.size(), 1u);
    EXPECT_EQ(cycles[0].kind, PollOutcome::Kind::ArchiveSaved);
    // The second request, the poll, carries the same code.
    EXPECT_EQ(service->piece(2, "code"), kCode);
}

TEST_F(Controller, AnUnchangedRegistryIsNotRequested) {
    settings.set(keys::ReqData, "1");
    settings.set(keys::LastDate, "1765432100");
    // The service's date is in milliseconds. Cut to whole seconds, 1765432100999 equals LASTDATE,
    // so nothing is submitted.
    TfrmMain& main = start({"--dump-date", "1765432100999"});
    EXPECT_EQ(requests("getLastDumpDate"), 1);
    EXPECT_EQ(requests("sendRequest"), 0);
    EXPECT_TRUE(logged(kRegistryUnchangedText));
    EXPECT_TRUE(main.SchedulerTimer().enabled());

    // A newer unloading is requested and its date becomes LASTDATE with the code.
    settings.set(keys::LastDate, "1765432099");
    SaveSettings(settings, iniPath);
    // A second actStart, with LASTDATE one second lower, submits. The saved LASTDATE becomes the
    // service's date in seconds.
    main.actStart();
    EXPECT_EQ(requests("sendRequest"), 1);
    SettingsStore saved;
    LoadSettings(saved, iniPath);
    EXPECT_EQ(saved.get(keys::LastDate), "1765432100");
    EXPECT_TRUE(logged("Запрошен новый реестр от 11.12.2025 08:48:20, код c0de"));
}

TEST_F(Controller, SlotsDueTogetherRunOneAfterAnotherInTheirOrder) {
    for (int slot = 2; slot <= 3; ++slot) {
        settings.set(keys::Slot(keys::Periodicity, slot), "0");
        settings.set(keys::Slot(keys::PeriodTime, slot), "120");
        settings.set(keys::Slot(keys::ReestrDir, slot), dir.file("slot" + std::to_string(slot)));
    }
    TfrmMain& main = start({});
    EXPECT_EQ(main.CurrentSlot, 1);
    timers.runFor(1min);
    ASSERT_EQ(cycles.size(), 1u);
    EXPECT_EQ(requests("sendRequest"), 1);
    // Slot 2 starts on the scheduler tick after slot 1's cycle ends at 12:01, and slot 3 follows
    // slot 2 the same way; each saves into its own folder.
    timers.runFor(10s);
    EXPECT_EQ(main.CurrentSlot, 2);
    timers.runFor(1min + 10s);
    EXPECT_EQ(main.CurrentSlot, 3);
    timers.runFor(1min);
    EXPECT_EQ(cycles.size(), 3u);
    for (int slot = 1; slot <= 3; ++slot) {
        EXPECT_EQ(archives(dir.file("slot" + std::to_string(slot))).size(), 1u) << slot;
    }
}

TEST_F(Controller, PauseAndContinueStopTheTimersOnlyInApplicationMode) {
    for (const bool appMode : {true, false}) {
        TfrmMain& main = start({"--not-ready", "1000"}, appMode);
        ASSERT_TRUE(main.PollTimer().enabled());
        main.actPause();
        // In app mode the pause disables the poll timer; in service mode the timer stays armed.
        EXPECT_EQ(main.PollTimer().enabled(), !appMode);
        EXPECT_TRUE(main.Actions().resume);
        main.actContinue();
        // A pending poll is not resumed; the scheduler takes over at once.
        EXPECT_EQ(main.SchedulerTimer().enabled(), appMode);
        EXPECT_EQ(main.PollTimer().enabled(), !appMode);
        EXPECT_TRUE(main.Actions().pause);
    }
    // One pause line and one resume line per mode.
    EXPECT_EQ(loggedStartingWith("Приостановление работы").size(), 2u);
    EXPECT_EQ(loggedStartingWith("Восстановление работы").size(), 2u);
}

TEST_F(Controller, StartWithoutAUsedSlotOnlyArmsTheScheduler) {
    settings.set(keys::Slot(keys::Periodicity, 1), "-1");
    TfrmMain& main = start({}, true);
    EXPECT_TRUE(main.SchedulerTimer().enabled());
    // With no slot in use, the countdown after the label is empty.
    EXPECT_EQ(main.StatusText(), "Время до запроса кода: ");
    timers.runFor(1h);
    EXPECT_EQ(service->requestCount(), 0);
}

TEST_F(Controller, AnUnexpectedErrorDoesNotStallTheSchedule) {
    TfrmMain& main = start({"--not-ready", "1000"});
    // A step fails after it switched every cycle timer off.
    main.RunHandler([&] {
        for (const char* name : {"Timer", "TimerZapr", "TimerZaprCode"}) {
            timers.timer(name).setEnabled(false);
        }
        throw std::runtime_error("сбой");
    });
    EXPECT_EQ(loggedStartingWith("Произошла не обработанная ошибка:сбой").size(), 1u);
    // Once the error is logged, at least one cycle timer is armed again, so the schedule goes on.
    EXPECT_TRUE(main.SchedulerTimer().enabled() || main.PollTimer().enabled() ||
                main.SubmitTimer().enabled());
}

TEST_F(Controller, ACodeCutOffByARestartIsPolledAgainAtOnceWithoutANewRequest) {
    settings.set(keys::ReqData, "1");
    settings.set(keys::LastDate, "1765432099");
    settings.set(keys::CountP, "2");
    start({"--not-ready", "1000", "--dump-date", "1765432100999"});
    timers.runFor(1min + 10s);
    ASSERT_EQ(requests("getResult"), 1);

    // Five hours on, the code is under a day old and its slot is still in use, so the new
    // controller polls it at once. The new service counts that poll as its first getResult.
    restart({"--not-ready", "1", "--dump-date", "1765432200999"}, 5h);
    EXPECT_TRUE(logged("Возобновлен запрос результата по коду c0de от 15.01.2027 12:00:00"))
        << testing::PrintToString(logLines());
    EXPECT_EQ(requests("getLastDumpDate"), 0);
    EXPECT_EQ(requests("sendRequest"), 0);
    ASSERT_EQ(requests("getResult"), 1);
    EXPECT_EQ(service->piece(1, "code"), kCode);
    // The polls are counted anew: the second of COUNTP 2 brings the archive.
    timers.runFor(1min);
    ASSERT_EQ(cycles.size(), 1u);
    EXPECT_EQ(cycles[0].kind, PollOutcome::Kind::ArchiveSaved);
    // Named after the unloading requested with the code, not after a newer one.
    EXPECT_EQ(archives(dir.file("slot1")), std::vector<std::string>{"R_20251211084820.zip"});
    // The saved archive clears the pending code's slot from the file.
    EXPECT_EQ(savedSettings().get(keys::LastCodeSlot), "");

    // The saved archive ends the code's cycle: the next start asks for a new unloading.
    restart({"--dump-date", "1765432200999"}, 1min);
    EXPECT_EQ(requests("sendRequest"), 1);
    // Only the first restart resumed a code.
    EXPECT_EQ(loggedStartingWith("Возобновлен запрос").size(), 1u);
}

// One restart: how long after the first poll it comes, the COUNTP in force, whether slot 1 stays
// in use in the file, and whether the code should be resumed.
struct CutOffCase {
    const char* what;
    std::chrono::milliseconds restartAfter;
    const char* countP;
    bool slotUsedAfterRestart;
    bool resumed;
};

class ControllerCutOff : public Controller, public testing::WithParamInterface<CutOffCase> {};

TEST_P(ControllerCutOff, OnlyAPendingCodeOfARunningSlotYoungerThanADayIsResumed) {
    const CutOffCase c = GetParam();
    settings.set(keys::CountP, c.countP);
    settings.set(keys::Slot(keys::Periodicity, 2), "0");
    settings.set(keys::Slot(keys::PeriodTime, 2), "120");
    settings.set(keys::Slot(keys::ReestrDir, 2), dir.file("slot2"));
    start({"--not-ready", "1000"});
    // The first poll, before the scheduler may start slot 2.
    timers.runFor(1min + 5s);
    ASSERT_EQ(requests("getResult"), 1);
    if (!c.slotUsedAfterRestart) {
        // The file now turns slot 1 off, so the restarted controller begins with slot 2.
        UpdateSettingsFile(
            [](SettingsStore& file) { file.set(keys::Slot(keys::Periodicity, 1), "-1"); }, iniPath);
    }

    // The clock is at 12:01:05 here. Adding 24h-1min lands 5 seconds past a full day since the
    // code was accepted at 12:00, while 24h-5min stays under a day. With COUNTP 1 the first poll
    // already gave the cycle up, leaving nothing to resume.
    TfrmMain& main = restart({}, c.restartAfter);
    EXPECT_EQ(loggedStartingWith("Возобновлен запрос результата по коду c0de").size(),
              c.resumed ? 1u : 0u)
        << c.what;
    EXPECT_EQ(requests("sendRequest"), c.resumed ? 0 : 1) << c.what;
    EXPECT_EQ(main.CurrentSlot, c.slotUsedAfterRestart ? 1 : 2) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ControllerCutOff,
    testing::Values(CutOffCase{"accepted a few minutes short of a day ago", 24h - 5min, "5", true,
                               true},
                    CutOffCase{"a day old: the service forgot it", 24h - 1min, "5", true, false},
                    CutOffCase{"its slot is no longer used", 1h, "5", false, false},
                    CutOffCase{"its cycle was given up", 1h, "1", true, false}));

TEST_F(Controller, AResumedCodeTheServiceNoLongerKnowsEndsItsCycle) {
    start({"--not-ready", "1000"});
    ASSERT_EQ(savedSettings().get(keys::LastCodeSlot), "1");
    controller.reset();
    // Two hours is within a day, so the code is resumed.
    clock.clock().advance(2h);
    // The service forgot the code (it was restarted, say).
    startService({"--code", "other", "--archive", archive});
    settings = SettingsStore{};
    launch(false);
    // The resumed poll gets a final answer, so the cycle ends NotReady without a new submission,
    // and the pending code's slot and time are cleared from the file.
    EXPECT_EQ(requests("sendRequest"), 0);
    ASSERT_EQ(cycles.size(), 1u);
    EXPECT_EQ(cycles[0].kind, PollOutcome::Kind::NotReady);
    EXPECT_TRUE(
        logged("Сервис не выдаст реестр по коду c0de (код ответа -9), запрос результата "
               "прекращен"));
    EXPECT_EQ(savedSettings().get(keys::LastCodeSlot), "");
    EXPECT_EQ(savedSettings().get(keys::LastCodeTime), "");
}

}  // namespace
}  // namespace vardex
