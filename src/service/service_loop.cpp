/*
 * Runs the program without a window. The loop starts a QCoreApplication, takes the per-folder
 * instance lock, builds the controller with Qt timers, and routes signals to its stop, pause and
 * continue actions through SignalBridge. It then initialises service mode and spins the event
 * loop. Start failures are recorded in the start-failure state file, and a good start clears it.
 */
#include "service/service_loop.h"

#include "common/clock.h"
#include "common/date_time.h"
#include "common/fast_clock.h"
#include "common/stop_request.h"
#include "controller/controller.h"
#include "exchange/exchange_notice.h"
#include "log/work_log.h"
#include "service/instance_guard.h"
#include "service/loop_status.h"
#include "service/qt_timers.h"
#include "service/signal_bridge.h"
#include "service/soak_speed.h"
#include "service/start_failures.h"
#include "settings/settings_file.h"

#include <QCoreApplication>

#include <optional>
#include <ostream>

namespace vardex {

int RunServiceLoop(Console& console, const ServiceLoopHooks& hooks) {
    // QCoreApplication keeps a reference to argc, so it must outlive the application object; both
    // live in this scope.
    int argc = 1;
    char name[] = "vardex";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    std::optional<InstanceGuard> instance;
    if (!hooks.instanceFolder.empty()) {
        instance.emplace(hooks.instanceFolder);
        // A second instance for the same folder ends here, before settings or timers are made.
        if (!instance->tryAcquire()) {
            console.err << "Программа с папкой " << hooks.instanceFolder << " уже запущена\n";
            return kExitFailure;
        }
    }

    SettingsStore settings;
    QtTimerFactory timers;
    TfrmMain::Options options;
    options.settingsPath = SettingsFilePath();
    if (const auto speed = SoakSpeed()) {
        Clock::setInstance(std::make_shared<FastClock>(*speed));
        // Each poll lasts one minute of the sped-up clock; for example, speed 60 gives 60000 / 60
        // = 1000 ms.
        options.pollInterval = std::chrono::milliseconds(60'000 / *speed);
        console.err << "Часы программы ускорены в " << *speed << " раз (VARDEX_SOAK_SPEED)\n";
    }
    TfrmMain controller(settings, timers, options);
    SetWorkLogEcho([&](const std::string& line) {
        console.out << FormatLogTime(Now()) << " " << line << std::endl;
    });
    // Each transfer step asks whether to go on; it stops once a stop has been requested.
    controller.SetTransferWatch([](std::uint64_t) { return !StopRequested(); });
    controller.onStatus = [&](const std::string& text) {
        WriteLoopStatus(text);
        if (hooks.status) {
            hooks.status(text);
        }
    };

    // Shared by SIGTERM and SIGINT: systemd hears of the stop first, the controller stops inside
    // its handler, and then the event loop ends.
    auto stop = [&] {
        if (hooks.stopping) {
            hooks.stopping();
        }
        controller.RunHandler([&] { controller.actStop(); });
        QCoreApplication::exit(0);
    };
    SignalCallbacks callbacks;
    callbacks.terminate = stop;
    callbacks.interrupt = stop;
    callbacks.user1 = [&] { controller.RunHandler([&] { controller.actPause(); }); };
    callbacks.user2 = [&] { controller.RunHandler([&] { controller.actContinue(); }); };
    SignalBridge signalBridge(std::move(callbacks));

    int exitCode = kExitOk;
    try {
        controller.InitServiceMode();
        NoteGoodStart();
        if (hooks.ready) {
            hooks.ready();
        }
        // The bridge only delivers callbacks from the running event loop, so a stop requested
        // during InitServiceMode is handled here directly instead of entering exec.
        if (!StopRequested()) {
            QCoreApplication::exec();
        } else {
            controller.RunHandler([&] { controller.actStop(); });
        }
    } catch (const std::exception& e) {
        // The failure is counted and the hooks get the summary text, so systemd's status shows the
        // attempts.
        const StartFailures failures = NoteStartFailure(FailureText(e));
        if (hooks.status) {
            hooks.status(StartFailuresText(failures));
        }
        console.err << "Ошибка: " << e.what() << "\n";
        exitCode = kExitFailure;
    }
    // The echo captures the console by reference, so it is cleared before the loop returns.
    SetWorkLogEcho({});
    RemoveLoopStatus();
    return exitCode;
}

}  // namespace vardex
