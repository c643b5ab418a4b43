/*
 * Tests the controller's daily memo and program-update checks, and one start failure, on the fake
 * clock. The fixture starts the fake registry service with a memo version of 4.12 and points the
 * controller at it over HTTPS. init saves the settings to the ini file, builds a TfrmMain on the
 * fake timers and records every MemoState and UpdateState the controller reports. memoQueries
 * counts the service's getLastDumpDateEx requests and updateQueries counts lines in the update
 * server's request log, so each test reads the traffic after running the timers.
 */
#include "controller/controller.h"

#include "common/program_version.h"
#include "exchange_fixture.h"
#include "fake_timers.h"
#include "settings/settings_file.h"
#include "settings/settings_keys.h"
#include "support/fake_update_server.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vardex {
namespace {

using namespace std::chrono_literals;

// The controller's daily checks on the fake clock, against the fake registry service
// over HTTPS and the fake update server, both with certificates of the test CA.
class ControllerChecks : public test::ExchangeTest {
protected:
    // tls is built from tlsFolder in the initializer list, which works only because tlsFolder is
    // declared before tls; swapping the two members would pass a folder not yet constructed.
    ControllerChecks() : tls(test::MakeTlsFiles(tlsFolder.path())) {
        settings.set(keys::FileLog, dir.file("vardex.log"));
        settings.set(keys::CaFile, tls.caCertificate);
        // A daily request far from now: starting the schedule makes no exchange.
        settings.set(keys::Slot(keys::Periodicity, 1), "1");
        settings.set(keys::Slot(keys::PeriodTime, 1), "03:00");
        settings.set(keys::Slot(keys::ReestrDir, 1), dir.file("slot1"));
        settings.set(keys::TimeoutZ, "2");
        stores.addMachine(test::TestCerts().org256);
        // 4.12 is the memo version the service reports; the memo test expects it back as
        // serviceVersion and, after acceptance, as the saved and accepted version.
        startService({"--doc-version", "4.12"}, &tls);
        // Set after startService because the host and port exist only once the service runs; the
        // optional keeps the variable for the fixture's lifetime.
        secureHost.emplace("VARDEX_SERVICE_HTTPS_HOST", service->hostPort());
    }

    // The settings are saved first so the controller finds them at iniPath. The callbacks are
    // attached before InitAppMode or InitServiceMode because the start-up checks already report
    // their first state during init: the tests expect one state right after it.
    TfrmMain& init(bool appMode) {
        SaveSettings(settings, iniPath);
        TfrmMain::Options options;
        options.settingsPath = iniPath;
        controller = std::make_unique<TfrmMain>(settings, timers, options);
        controller->onMemoState = [this](const MemoState& state) { memoStates.push_back(state); };
        controller->onUpdateState = [this](const UpdateState& state) {
            updateStates.push_back(state);
        };
        if (appMode) {
            controller->InitAppMode();
        } else {
            controller->InitServiceMode();
        }
        return *controller;
    }

    int memoQueries() const {
        int count = 0;
        // Request numbers run from 1 to requestCount inclusive.
        for (int n = 1; n <= service->requestCount(); ++n) {
            count += service->piece(n, "operation") == "getLastDumpDateEx";
        }
        return count;
    }

    test::FakeUpdateServer& startUpdateServer(const std::string& version) {
        updateServer = std::make_unique<test::FakeUpdateServer>(
            tls, dir.file("update.log"), std::vector<std::string>{"--version", version});
        // Must come before init, since init saves the settings that carry the update address.
        settings.set(keys::UpdateUrl, updateServer->baseAddress());
        return *updateServer;
    }

    int updateQueries() const {
        // With no update server the log is empty and the count is 0; each request adds one line.
        const std::string log = updateServer ? updateServer->requests() : "";
        return int(std::count(log.begin(), log.end(), '\n'));
    }

    test::TempDir tlsFolder;
    test::TlsFiles tls;
    std::optional<test::ScopedEnv> secureHost;
    std::unique_ptr<test::FakeUpdateServer> updateServer;
    std::string iniPath = dir.file("vardex.ini");
    test::FakeTimerFactory timers{clock.clock()};
    std::unique_ptr<TfrmMain> controller;
    std::vector<MemoState> memoStates;
    std::vector<UpdateState> updateStates;
};

// The identity step only says that Verba is not installed; the start says where the
// libraries were looked for.
TEST_F(ControllerChecks, TheStartLogsWhyTheVerbaLibrariesWereNotFound) {
    test::TempDir noLibraries;
    settings.set(keys::SkziType, "2");
    settings.set(keys::VerbaDir, noLibraries.path());
    // With an empty folder init throws, and one start line lists each library it looked for, each
    // with its own reason.
    EXPECT_THROW(init(false), std::exception);
    const auto lines = loggedStartingWith("Библиотеки СКЗИ Верба OW не найдены: libwbotho.so ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(", libvpki1.so не найдена: "), std::string::npos) << lines[0];

    // A relative folder is refused as not a full path, reported in the same kind of line.
    settings.set(keys::VerbaDir, "relative/verba");
    EXPECT_THROW(init(false), std::exception);
    EXPECT_EQ(loggedStartingWith("Библиотеки СКЗИ Верба OW не найдены: libwbotho.so не найдена: "
                                 "каталог библиотек \"relative/verba\" задан не полным путем")
                  .size(),
              1u);
}

TEST_F(ControllerChecks, TheMemoIsCheckedAtStartAndEvery24HoursUntilTheUserAcceptsIt) {
    settings.set(keys::JottingCheck, "1");
    TfrmMain& main = init(true);
    EXPECT_EQ(memoQueries(), 1);
    ASSERT_EQ(memoStates.size(), 1u);
    EXPECT_EQ(memoStates[0].kind, MemoState::Kind::Alert);
    EXPECT_EQ(memoStates[0].serviceVersion, "4.12");
    // The start-up alert is mailed once.
    EXPECT_EQ(mailCount(), 1);
    EXPECT_TRUE(main.MemoTimer().enabled());

    // Nothing is asked before a full day: at 24h-1s there is still one query, and 2s more crosses
    // the 24-hour mark.
    timers.runFor(24h - 1s);
    EXPECT_EQ(memoQueries(), 1);
    timers.runFor(2s);
    EXPECT_EQ(memoQueries(), 2);
    EXPECT_EQ(mailCount(), 2);  // notified again: nobody has accepted it yet

    main.AcceptMemoVersion();
    SettingsStore saved;
    LoadSettings(saved, iniPath);
    EXPECT_EQ(saved.get(keys::JottingCurrVersion), "4.12");
    // The acceptance asks once, and the check it runs again ends the alert.
    EXPECT_EQ(memoQueries(), 4);
    EXPECT_EQ(memoStates.back().kind, MemoState::Kind::Quiet);
    EXPECT_EQ(memoStates.back().acceptedVersion, "4.12");
    EXPECT_EQ(mailCount(), 2);
    // After acceptance the memo timer is armed a full day from now.
    EXPECT_EQ(timers.timer("Timer4").due(), Now() + 24h);
}

TEST_F(ControllerChecks, ChecksThatAreOffMakeNoTrafficAndSaySo) {
    startUpdateServer("99.0.0.0");
    settings.set(keys::UpdateCheck, "0");
    TfrmMain& main = init(true);
    // Three days on the timers bring no traffic, because neither timer was armed.
    timers.runFor(72h);
    EXPECT_EQ(memoQueries(), 0);
    EXPECT_EQ(updateQueries(), 0);
    EXPECT_FALSE(main.MemoTimer().enabled());
    EXPECT_FALSE(main.UpdateTimer().enabled());
    ASSERT_EQ(memoStates.size(), 1u);
    EXPECT_EQ(memoStates[0].kind, MemoState::Kind::Off);
    ASSERT_EQ(updateStates.size(), 1u);
    EXPECT_EQ(updateStates[0].kind, UpdateState::Kind::Off);

    // The window saved the settings with both checks on.
    settings.set(keys::JottingCheck, "1");
    settings.set(keys::UpdateCheck, "1");
    SaveSettings(settings, iniPath);
    // Called through the ProgramChecks base, as the settings window would after saving. Each check
    // then queries once, and the update timer is armed.
    ProgramChecks& checks = main;
    checks.memoCheck();
    checks.updateCheck();
    EXPECT_EQ(memoQueries(), 1);
    EXPECT_EQ(updateQueries(), 1);
    EXPECT_TRUE(main.UpdateTimer().enabled());
}

TEST_F(ControllerChecks, ANewerProgramIsMailedDailyAndShownOnClickWithoutAMail) {
    startUpdateServer("99.0.0.0");
    settings.set(keys::UpdateCheck, "1");
    TfrmMain& main = init(true);
    ASSERT_EQ(updateStates.size(), 1u);
    EXPECT_EQ(updateStates[0].kind, UpdateState::Kind::UpdateNeeded);
    EXPECT_EQ(updateStates[0].latestVersion, "99.0.0.0");
    EXPECT_EQ(updateStates[0].runningVersion, RunningVersion());
    EXPECT_EQ(mailCount(), 1);

    // This call stands for the user's click: the state is flagged so even an up-to-date answer
    // would be shown, and no mail goes out.
    EXPECT_TRUE(main.RunUpdateCheck(true, false));
    EXPECT_TRUE(updateStates.back().announceUpToDate);
    EXPECT_EQ(mailCount(), 1);
    timers.runFor(24h);
    // Three queries: the start, the click, and the daily check at 24h. Only the daily one mails
    // again.
    EXPECT_EQ(updateQueries(), 3);
    EXPECT_EQ(mailCount(), 2);
}

TEST_F(ControllerChecks, AFailedUpdateQueryIsALogLineInServiceModeAndAStateInTheWindow) {
    startUpdateServer("NOT_FOUND");
    settings.set(keys::UpdateCheck, "1");
    // In service mode the failed query becomes one log line with the server's message, and no
    // mail.
    init(false);
    EXPECT_EQ(loggedStartingWith("Не удалось проверить наличие обновлений"),
              std::vector<std::string>{"Не удалось проверить наличие обновлений: NOT_FOUND"});
    EXPECT_EQ(mailCount(), 0);

    // A fresh controller on the same log. In app mode the failure becomes a Failed state, and the
    // log still holds only the one line from service mode.
    controller.reset();
    updateStates.clear();
    init(true);
    ASSERT_EQ(updateStates.size(), 1u);
    EXPECT_EQ(updateStates[0].kind, UpdateState::Kind::Failed);
    EXPECT_EQ(updateStates[0].message, "NOT_FOUND");
    EXPECT_EQ(loggedStartingWith("Не удалось проверить наличие обновлений").size(), 1u);
}

}  // namespace
}  // namespace vardex
