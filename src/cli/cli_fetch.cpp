/*
 * Runs one registry fetch from the command line by driving the program's controller inside a Qt
 * event loop. The options choose the schedule slot (1 if not given) and an optional poll interval.
 * Work log lines are echoed to the console with a time stamp, received byte counts are redrawn on
 * one terminal line, and the controller's cycle-end callback stores the outcome and leaves the
 * event loop. Terminate and interrupt signals stop the controller through the signal bridge. The
 * exit is success only when an archive was saved and no stop was requested.
 */
#include "cli/cli_commands.h"
#include "cli/terminal_line.h"
#include "common/clock.h"
#include "common/date_time.h"
#include "common/stop_request.h"
#include "common/text.h"
#include "controller/controller.h"
#include "log/work_log.h"
#include "service/qt_timers.h"
#include "service/signal_bridge.h"
#include "settings/settings_file.h"

#include <unistd.h>
#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <optional>
#include <ostream>

namespace vardex {
namespace {

constexpr const char* kUsage = "Использование: vardex fetch [--slot N] [--poll-interval СЕКУНДЫ]";

struct FetchArgs {
    int slot = 1;
    std::optional<std::chrono::milliseconds> pollInterval;
};

// Every option takes a value, so words are read in pairs and an odd count or an unknown option
// fails; a repeated option keeps its last value. Example: "--slot 2 --poll-interval 60" gives slot
// 2 and 60 seconds. The slot must be 1 to 3 and the interval 1 to 86400 seconds.
std::optional<FetchArgs> ParseFetchArgs(const CommandArgs& args) {
    FetchArgs parsed;
    for (size_t i = 0; i < args.size(); ++i) {
        if (i + 1 >= args.size()) {
            return std::nullopt;
        }
        const std::string& value = args[++i];
        if (args[i - 1] == "--slot") {
            const auto slot = ParseInteger(value);
            if (!slot || *slot < 1 || *slot > 3) {
                return std::nullopt;
            }
            parsed.slot = int(*slot);
        } else if (args[i - 1] == "--poll-interval") {
            const auto seconds = ParseInteger(value);
            if (!seconds || *seconds < 1 || *seconds > 86400) {
                return std::nullopt;
            }
            parsed.pollInterval = std::chrono::seconds(*seconds);
        } else {
            return std::nullopt;
        }
    }
    return parsed;
}

// "Получено 12.3 МБ (45.6 МБ/с)" on one terminal line, rewritten as the archive arrives.
class ProgressLine {
public:
    explicit ProgressLine(std::ostream& out) : m_line(out) {}

    // A count below the previous one is taken as a new transfer and restarts the rate clock;
    // redraws happen at most every 250 ms. Sizes use 1e6 bytes per МБ: 45,600,000 bytes after 2 s
    // show as "Получено 45.6 МБ (22.8 МБ/с)".
    void show(std::uint64_t received) {
        if (!m_line.enabled() || received == 0) {
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (received < m_last) {
            m_start = now;  // a new transfer
        }
        m_last = received;
        if (now - m_shown < std::chrono::milliseconds(250)) {
            return;
        }
        m_shown = now;
        const double seconds = std::chrono::duration<double>(now - m_start).count();
        char text[96];
        std::snprintf(text, sizeof text, "Получено %.1f МБ (%.1f МБ/с)  ", double(received) / 1e6,
                      seconds > 0 ? double(received) / 1e6 / seconds : 0.0);
        m_line.show(text);
    }

    // Ends the progress line before another line is printed.
    void close() { m_line.close(); }

private:
    TerminalLine m_line;
    std::uint64_t m_last = 0;
    // Starts at construction, so the first transfer's rate counts from when the line was made.
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    // Starts at the clock's epoch, so the first non-zero count is drawn at once.
    std::chrono::steady_clock::time_point m_shown{};
};

}  // namespace

int RunFetchCommand(const CommandArgs& args, Console& console) {
    const auto parsed = ParseFetchArgs(args);
    if (!parsed) {
        console.err << kUsage << "\n";
        return kExitUsage;
    }
    // QCoreApplication keeps a reference to argc and the argv array, so both must outlive the
    // application object.
    int argc = 1;
    char name[] = "vardex";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);

    SettingsStore settings;
    QtTimerFactory timers;
    TfrmMain::Options options;
    options.settingsPath = SettingsFilePath();
    options.pollInterval = parsed->pollInterval;
    options.onlySlot = parsed->slot;
    TfrmMain controller(settings, timers, options);
    // A fetch by hand takes the user's certificate store before the computer's.
    controller.IsAppMode = true;

    ProgressLine progress(console.out);
    // The progress line is closed first so each log line starts on a line of its own.
    SetWorkLogEcho([&](const std::string& line) {
        progress.close();
        console.out << FormatLogTime(Now()) << " " << line << std::endl;
    });
    // The watch returns false once a stop is requested, telling the controller not to go on with
    // the transfer.
    controller.SetTransferWatch([&](std::uint64_t received) {
        progress.show(received);
        return !StopRequested();
    });
    std::optional<PollOutcome> result;
    // The outcome is kept for the report below; leaving the event loop ends exec().
    controller.onCycleEnd = [&](const PollOutcome& outcome) {
        result = outcome;
        QCoreApplication::exit(0);
    };
    // The stop goes through the controller's RunHandler and then leaves the event loop, so a
    // signal ends the run with no outcome, or with whatever outcome came before.
    auto stop = [&] {
        controller.RunHandler([&] { controller.actStop(); });
        QCoreApplication::exit(0);
    };
    SignalCallbacks callbacks;
    callbacks.terminate = stop;
    callbacks.interrupt = stop;
    SignalBridge signalBridge(std::move(callbacks));

    int exitCode = kExitFailure;
    try {
        controller.RunStartupChecks();
        controller.actStart();
        // The cycle may already have ended inside actStart; an exit() called while no event loop
        // ran does not end a later exec(), which would then wait forever.
        if (!result && !StopRequested()) {
            QCoreApplication::exec();
        }
        progress.close();
        if (result && result->kind == PollOutcome::Kind::ArchiveSaved) {
            console.out << "Реестр сохранен: " << result->archivePath << "\n";
            exitCode = kExitOk;
        } else {
            console.out << "Реестр не получен\n";
        }
        // A stop cut the run short (the command after saving among it): no success.
        if (StopRequested()) {
            console.out << "Работа остановлена до завершения\n";
            exitCode = kExitFailure;
        }
    } catch (const std::exception& e) {
        progress.close();
        console.err << "Ошибка: " << e.what() << "\n";
    }
    // The echo captures local objects of this function, so it is cleared before they go out of
    // scope.
    SetWorkLogEcho({});
    return exitCode;
}

}  // namespace vardex
