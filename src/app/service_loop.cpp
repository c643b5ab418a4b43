/*
 * Runs the schedule without windows: builds a Qt core application, a settings store and the
 * TfrmMain controller in service mode, echoes work-log lines to the console and status text to the
 * loop-status file, and every 200 ms checks for stop, pause and continue requests. A stop request
 * ends the loop with 0, a startup exception with kExitFailure, and both clear the echo and the
 * loop status on the way out.
 */
#include "app/service_loop.h"

#include "app/controller.h"
#include "app/loop_status.h"
#include "app/qt_timers.h"
#include "app/stop_request.h"
#include "common/clock.h"
#include "common/date_time.h"
#include "log/work_log.h"
#include "settings/settings_file.h"

#include <QCoreApplication>
#include <QTimer>

#include <ostream>

namespace vardex {

int RunServiceLoop(Console& console, const ServiceLoopHooks& hooks) {
    InstallControlSignalHandlers();
    // QCoreApplication keeps argc and argv by reference, so both are locals that outlive it.
    int argc = 1;
    char name[] = "vardex";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);

    SettingsStore settings;
    QtTimerFactory timers;
    TfrmMain::Options options;
    options.settingsPath = SettingsFilePath();
    TfrmMain controller(settings, timers, options);
    SetWorkLogEcho([&](const std::string& line) {
        console.out << FormatLogTime(Now()) << " " << line << std::endl;
    });
    // Transfers go on only while no stop has been requested.
    controller.SetTransferWatch([](std::uint64_t) { return !StopRequested(); });
    controller.onStatus = [&](const std::string& text) {
        WriteLoopStatus(text);
        if (hooks.status) {
            hooks.status(text);
        }
    };

    QTimer signalWatch;
    // The requests are checked from a timer, so the controller's actions run on the event loop's
    // thread.
    QObject::connect(&signalWatch, &QTimer::timeout, [&] {
        if (StopRequested()) {
            signalWatch.stop();
            if (hooks.stopping) {
                hooks.stopping();
            }
            // Stop is checked first and returns, so a pause or continue in the same tick is not
            // acted on.
            controller.RunHandler([&] { controller.actStop(); });
            QCoreApplication::exit(0);
            return;
        }
        if (TakePauseRequest()) {
            controller.RunHandler([&] { controller.actPause(); });
        }
        if (TakeContinueRequest()) {
            controller.RunHandler([&] { controller.actContinue(); });
        }
    });
    signalWatch.start(200);

    int exitCode = kExitOk;
    try {
        controller.InitServiceMode();
        if (hooks.ready) {
            hooks.ready();
        }
        // A stop that came during startup is handled without entering the event loop.
        if (!StopRequested()) {
            QCoreApplication::exec();
        } else {
            controller.RunHandler([&] { controller.actStop(); });
        }
    } catch (const std::exception& e) {
        WriteWorkLog(std::string("Ошибка запуска: ") + e.what());
        console.err << "Ошибка: " << e.what() << "\n";
        exitCode = kExitFailure;
    }
    // The echo captures console by reference, so it is cleared before returning to the caller that
    // owns console.
    SetWorkLogEcho({});
    RemoveLoopStatus();
    return exitCode;
}

}  // namespace vardex
