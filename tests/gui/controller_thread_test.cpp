/*
 * Runs ControllerThread against the fake service of ExchangeTest, with the test's thread standing
 * in for the window's and turning events through RunEventsUntil. The callbacks record every
 * snapshot, failure message and the exit into fields the tests inspect. Settings are adjusted
 * first, and make() then saves them and starts the controller.
 */
#include "gui/controller_thread.h"

#include "exchange_fixture.h"
#include "qt_test_app.h"
#include "settings/settings_file.h"
#include "settings/settings_keys.h"
#include "widgets_test_app.h"

#include <chrono>
#include <optional>

namespace vardex {
namespace {

using namespace std::chrono_literals;

// The controller on its own thread with the event loop's timers, against the fake
// service; the test's thread plays the window's.
class ControllerOnItsThread : public test::ExchangeTest {
protected:
    ControllerOnItsThread() {
        // The windows' tests share this process type: a QApplication serves both.
        test::EnsureWidgetsApp();
        // make() saves these values to the settings file, so a test changes settings before
        // calling make() for the change to reach the controller.
        settings.set(keys::Slot(keys::Periodicity, 1), "0");
        settings.set(keys::Slot(keys::PeriodTime, 1), "120");
        settings.set(keys::Slot(keys::ReestrDir, 1), dir.file("slot1"));
        settings.set(keys::TimeoutZ, "1");
        settings.set(keys::ReqData, "0");
        settings.set(keys::FileLog, dir.file("vardex.log"));
    }

    ControllerThread& make() {
        // Saved first, because the controller gets its settings only through the path in
        // options.settingsPath.
        SaveSettings(settings, dir.file("vardex.ini"));
        TfrmMain::Options options;
        options.settingsPath = dir.file("vardex.ini");
        ControllerThread::Callbacks callbacks;
        callbacks.snapshot = [this](const ControllerSnapshot& snapshot) {
            snapshots.push_back(snapshot);
        };
        callbacks.failed = [this](ControllerThread::Action, const std::string& message) {
            failures.push_back(message);
        };
        callbacks.exit = [this] { exited = true; };
        // The callbacks capture this. thread is the last member declared, so it is destroyed
        // before the vectors and flag they write to.
        thread = std::make_unique<ControllerThread>(options, callbacks);
        thread->startAppMode();
        return *thread;
    }

    std::vector<ControllerSnapshot> snapshots;
    std::vector<std::string> failures;
    bool exited = false;
    std::unique_ptr<ControllerThread> thread;
};

TEST_F(ControllerOnItsThread, AFailedStartComesBackWithItsReason) {
    // An empty SkziType makes Start fail: the reply is false, the failure callback carries the
    // reason, and Start stays offered.
    settings.set(keys::SkziType, "");
    ControllerThread& controller = make();
    std::optional<bool> started;
    controller.run(ControllerThread::Action::Start, [&](bool ok) { started = ok; });

    ASSERT_TRUE(test::RunEventsUntil([&] { return started.has_value(); }, 30s));
    EXPECT_FALSE(*started);
    EXPECT_EQ(failures, std::vector<std::string>{"Не указан тип СКЗИ !"});
    EXPECT_TRUE(controller.snapshot().actions.start);
    EXPECT_FALSE(controller.snapshot().keepsRunning());
    EXPECT_FALSE(snapshots.empty());
}

TEST_F(ControllerOnItsThread, AStalledExchangeLeavesTheOwnerFreeAndExitEndsIt) {
    // The fake service gets "--fail" and "sendRequest:stall", so the controller is left waiting on
    // sendRequest while the test keeps turning events.
    startService({"--fail", "sendRequest:stall"});
    ControllerThread& controller = make();
    controller.run(ControllerThread::Action::Start);

    // The owner's loop keeps turning while the controller waits for the silent service.
    ASSERT_TRUE(test::RunEventsUntil([&] { return service->requestCount() >= 1; }, 30s));
    ASSERT_TRUE(test::RunEventsUntil([&] { return controller.snapshot().busy; }, 10s));
    ASSERT_FALSE(snapshots.empty());
    EXPECT_TRUE(snapshots.back().actions.stop);
    EXPECT_TRUE(controller.snapshot().keepsRunning());

    // Exit has to end the stalled exchange: the exit callback must arrive, and the thread must be
    // destroyed, within 20 s of the request, and the exit is logged.
    const auto exitAt = std::chrono::steady_clock::now();
    controller.run(ControllerThread::Action::Exit);
    ASSERT_TRUE(test::RunEventsUntil([&] { return exited; }, 20s));
    thread.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - exitAt, 20s);
    EXPECT_TRUE(logged("Выход из сервиса обмена данными"));
}

}  // namespace
}  // namespace vardex
