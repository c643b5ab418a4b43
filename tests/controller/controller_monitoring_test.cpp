/*
 * Tests the stale-registry alarm, how it clears, the status texts and the metrics file while the
 * schedule runs on the fake clock. The fixture sets one periodic slot with short waits and mails
 * on error, and makes a 20-entry archive for the fake service to serve. start launches the service
 * with the fixed code and that archive, saves the settings and calls actStart. The tests then run
 * the timers to chosen times, count mails by subject, read log lines and parse the metrics file as
 * Prometheus text.
 */
#include "controller/controller.h"

#include "../monitor/prometheus_text.h"
#include "common/date_time.h"
#include "common/files.h"
#include "exchange_fixture.h"
#include "fake_timers.h"
#include "monitor/monitor_facts.h"
#include "settings/settings_file.h"
#include "settings/settings_keys.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vardex {
namespace {

using namespace std::chrono_literals;

// The request code the fake service hands out for each accepted submission.
constexpr const char* kCode = "c0de";

// The schedule on the fake clock against the fake service, watched as an administrator's
// monitoring would: the mails, the status texts and the metrics file.
class ControllerMonitoring : public test::ExchangeTest {
protected:
    ControllerMonitoring() {
        // Periodicity 0 makes slot 1 periodic, with its PERIODTIME read as minutes between cycle
        // starts.
        settings.set(keys::Slot(keys::Periodicity, 1), "0");
        settings.set(keys::Slot(keys::ReestrDir, 1), dir.file("slot1"));
        settings.set(keys::TimeoutZ, "1");
        settings.set(keys::ReqData, "0");
        settings.set(keys::Alive, "0");
        settings.set(keys::RequeryCnt, "0");
        settings.set(keys::MailErr, "1");
        settings.set(keys::FileLog, dir.file("vardex.log"));
        settings.set(keys::MetricsFile, metricsPath);
        archive = dir.file("served.zip");
        // The metrics test expects vardex_last_archive_entries to be these 20.
        test::MakeRegistryArchive(archive, 20);
        stores.addMachine(test::TestCerts().org256);
    }

    TfrmMain& start(std::vector<std::string> serviceArgs) {
        serve(std::move(serviceArgs));
        SaveSettings(settings, iniPath);
        TfrmMain::Options options;
        options.settingsPath = iniPath;
        controller = std::make_unique<TfrmMain>(settings, timers, options);
        controller->actStart();
        return *controller;
    }

    void serve(std::vector<std::string> serviceArgs) {
        // Appended last, so every service in these tests gives the same code and archive whatever
        // the test asked for.
        serviceArgs.insert(serviceArgs.end(), {"--code", kCode, "--archive", archive});
        startService(serviceArgs);
    }

    int mailsWithSubject(const std::string& subject) const {
        int count = 0;
        for (int n = 1; n <= mailCount(); ++n) {
            count += smtp.piece(n, "subject") == subject;
        }
        return count;
    }

    std::map<std::string, double> metrics() const {
        return test::ReadPrometheusText(ReadFileData(metricsPath));
    }

    std::string archive;
    std::string iniPath = dir.file("vardex.ini");
    std::string metricsPath = dir.file("vardex.prom");
    test::FakeTimerFactory timers{clock.clock()};
    std::unique_ptr<TfrmMain> controller;
};

TEST_F(ControllerMonitoring, StaleAlarmFiresOnceRepeatsEachPeriodAndEndsWithTheNextArchive) {
    settings.set(keys::StaleHours, "1");
    settings.set(keys::Slot(keys::PeriodTime, 1), "30");
    settings.set(keys::CountP, "5");
    // Five cycles of five refused submissions (12:00 to 14:04), then the registry comes.
    TfrmMain& main = start({"--fail", "sendRequest:fault500:25"});
    const LocalTime started = Now();

    timers.runUntil(started + 1h + 3min);
    // Although the hour has passed, no alarm comes while the 13:00 cycle is still submitting. It
    // comes once that cycle gives up at 13:04.
    EXPECT_EQ(mailsWithSubject("Реестр устарел"), 0);
    EXPECT_EQ(main.ServiceStatusText().find("Реестр не обновлялся"), std::string::npos);

    timers.runUntil(started + 1h + 5min);  // the 13:00 cycle has given up
    EXPECT_EQ(mailsWithSubject("Реестр устарел"), 1);
    const std::string alarm =
        "Реестр не обновлялся более 1 ч.: ни одного архива с запуска программы "
        "15.01.2027 12:00:00";
    EXPECT_TRUE(logged(alarm));
    EXPECT_TRUE(logged("На email noc@operator.ru отправлено сообщение об устаревшем реестре"));
    // The service status names the next T1 time, 13:30, and appends the alarm after a dash.
    EXPECT_EQ(main.ServiceStatusText(),
              "ожидание T1 до 15.01.2027 13:30:00 — Реестр не "
              "обновлялся более 1 ч.");
    // The window status counts down from 13:05 to 13:30, which is 25 minutes.
    EXPECT_EQ(main.StatusText(),
              "Время до запроса кода: [T1: 0 00:25:00] — Реестр не "
              "обновлялся более 1 ч.");

    // The repeat comes with the next given-up cycle: there is none by 14:03, and the second comes
    // by 14:10 since the 14:00 cycle gives up at 14:04.
    timers.runUntil(started + 2h + 3min);
    EXPECT_EQ(mailsWithSubject("Реестр устарел"), 1);
    timers.runUntil(started + 2h + 10min);
    EXPECT_EQ(mailsWithSubject("Реестр устарел"), 2);
    EXPECT_EQ(loggedStartingWith(alarm).size(), 2u);

    timers.runUntil(started + 2h + 32min);  // the 14:30 cycle saves an archive at 14:31
    // The archive is named R_ followed by its save time to the second, here 14:31:00.
    const std::string saved = dir.file("slot1") + "/R_20270115143100.zip";
    ASSERT_TRUE(FileExists(saved));
    EXPECT_EQ(mailsWithSubject("Реестр снова получен"), 1);
    EXPECT_TRUE(logged("Реестр снова получен: архив " + saved + " сохранен 15.01.2027 14:31:00"));
    // Once an archive is saved the alarm suffix is gone from the status.
    EXPECT_EQ(main.ServiceStatusText(), "ожидание T1 до 15.01.2027 15:00:00");

    // Three more hours of archives every 30 minutes bring neither a new alarm nor a second
    // recovery mail.
    timers.runUntil(started + 5h);
    EXPECT_EQ(mailsWithSubject("Реестр устарел"), 2);
    EXPECT_EQ(mailsWithSubject("Реестр снова получен"), 1);
}

TEST_F(ControllerMonitoring, AnAlarmRaisedBetweenCyclesReachesTheServiceStatusAtOnce) {
    settings.set(keys::StaleHours, "1");
    settings.set(keys::Slot(keys::PeriodTime, 1), "90");
    settings.set(keys::MailErr, "0");
    // Every submission fails, so no archive ever arrives. PERIODTIME 90 leaves no cycle running at
    // 13:00, between the 12:00 cycle's end at 12:04 and the next cycle at 13:30.
    TfrmMain& main = start({"--fail", "sendRequest:fault500"});
    std::string shown;
    // Attached after actStart, so only texts shown from here on are caught.
    main.onStatus = [&](const std::string& text) { shown = text; };
    const LocalTime started = Now();

    timers.runUntil(started + 1h);
    EXPECT_EQ(shown, "ожидание T1 до 15.01.2027 13:30:00");
    timers.runUntil(started + 1h + 10s);  // the first tick beyond the hour
    EXPECT_EQ(shown, "ожидание T1 до 15.01.2027 13:30:00 — Реестр не обновлялся более 1 ч.");
    EXPECT_EQ(mailCount(), 0);  // MAILERR 0: logged only
    EXPECT_EQ(loggedStartingWith("Реестр не обновлялся более 1 ч.").size(), 1u);
}

TEST_F(ControllerMonitoring, MetricsFileAtStartAfterASavedAndAfterAGivenUpCycle) {
    settings.set(keys::Slot(keys::PeriodTime, 1), "120");
    settings.set(keys::CountP, "3");
    // The first submission is refused, the second accepted; the third poll brings the archive.
    start({"--fail", "sendRequest:fault500:1", "--not-ready", "2"});
    const LocalTime started = Now();
    auto at_start = metrics();
    // The build info is written at start, before any cycle.
    EXPECT_EQ(at_start.at("vardex_build_info{version=\"" VARDEX_VERSION "\"}"), 1);
    // There is no archive time until one is saved.
    EXPECT_EQ(at_start.count("vardex_last_archive_timestamp_seconds{slot=\"1\"}"), 0u);
    // The certificate expiry lies after the start time.
    EXPECT_GT(at_start.at("vardex_certificate_expiry_timestamp_seconds"), UnixSeconds(started));

    timers.runUntil(started + 5min);
    const std::string saved = dir.file("slot1") + "/R_20270115120400.zip";
    ASSERT_TRUE(FileExists(saved));
    const auto afterSaved = metrics();
    // The refused submission is at 12:00 and the accepted one at 12:01. Polls follow at 12:02,
    // 12:03 and 12:04, and the archive saved at 12:04 gives both the attempt and archive times.
    const double savedAt = double(UnixSeconds(started + 4min));
    EXPECT_EQ(afterSaved.at("vardex_last_archive_timestamp_seconds{slot=\"1\"}"), savedAt);
    EXPECT_EQ(afterSaved.at("vardex_last_attempt_timestamp_seconds{slot=\"1\"}"), savedAt);
    EXPECT_EQ(afterSaved.at("vardex_last_archive_size_bytes{slot=\"1\"}"),
              double(FileSizeOf(saved)));
    EXPECT_EQ(afterSaved.at("vardex_last_archive_entries{slot=\"1\"}"), 20);
    EXPECT_EQ(afterSaved.at("vardex_last_cycle_polls{slot=\"1\"}"), 3);
    EXPECT_EQ(afterSaved.at("vardex_given_up_cycles{slot=\"1\"}"), 0);
    EXPECT_EQ(afterSaved.at("vardex_refused_submissions_total"), 1);

    // A new service that is never ready. With PERIODTIME 120 the next cycle begins at 14:00 and
    // polls at 14:01, 14:02 and 14:03, giving up at the third (COUNTP 3); its last attempt is
    // 14:03.
    serve({"--not-ready", "1000"});
    timers.runUntil(started + 2h + 4min);  // the 14:00 cycle gives up at its third poll
    const auto afterGivenUp = metrics();
    EXPECT_EQ(afterGivenUp.at("vardex_given_up_cycles{slot=\"1\"}"), 1);
    EXPECT_EQ(afterGivenUp.at("vardex_last_cycle_polls{slot=\"1\"}"), 3);
    EXPECT_EQ(afterGivenUp.at("vardex_last_attempt_timestamp_seconds{slot=\"1\"}"),
              double(UnixSeconds(started + 2h + 3min)));
    // The archive figures keep their 12:04 values, and the refused count stays 1.
    EXPECT_EQ(afterGivenUp.at("vardex_last_archive_timestamp_seconds{slot=\"1\"}"), savedAt);
    EXPECT_EQ(afterGivenUp.at("vardex_last_archive_entries{slot=\"1\"}"), 20);
    EXPECT_EQ(afterGivenUp.at("vardex_refused_submissions_total"), 1);

    // A restart keeps the figures.
    controller.reset();
    start({"--not-ready", "1000"});
    // The new controller reports the figures left by the old one, not zeros.
    EXPECT_EQ(metrics().at("vardex_given_up_cycles{slot=\"1\"}"), 1);
    EXPECT_EQ(metrics().at("vardex_last_archive_entries{slot=\"1\"}"), 20);
}

}  // namespace
}  // namespace vardex
