/*
 * Reports the program's state for monitoring from the settings and files alone: a one-line plugin
 * check with its exit code, or a JSON status. Both go through ReadMonitorFacts, which gathers
 * facts from the settings and the last cycle record and evaluates them. The JSON adds the loop
 * status and start failures when they can be read.
 */
#include "cli/cli_commands.h"
#include "common/clock.h"
#include "exchange/after_save_command.h"
#include "monitor/cycle_record.h"
#include "monitor/monitor_facts.h"
#include "monitor/plugin_check.h"
#include "monitor/status_json.h"
#include "service/loop_status.h"
#include "service/start_failures.h"
#include "settings/settings_file.h"

#include <optional>
#include <ostream>

namespace vardex {
namespace {

struct MonitorReading {
    MonitorFacts facts;
    PluginCheck check;
};

// The same evaluation as the running program's alarm, from the files alone. Anything
// that cannot be read makes the verdict UNKNOWN.
MonitorReading ReadMonitorFacts() {
    MonitorReading reading;
    // Set before anything is read, so the time is there even when reading fails.
    reading.facts.now = Now();
    try {
        SettingsStore settings;
        LoadSettings(settings);
        reading.facts = GatherMonitorFacts(settings, ReadCycleRecord(), reading.facts.now);
        // Everything `config check` reports.
        if (const auto problem = AfterSaveCommandProblem(settings)) {
            reading.facts.settingsFindings.push_back(*problem);
        }
        reading.check = EvaluatePluginCheck(reading.facts);
    } catch (const std::exception& e) {
        // Any error while reading or evaluating turns into an unknown verdict carrying its
        // message.
        reading.check = UnknownPluginCheck(e.what());
    }
    return reading;
}

}  // namespace

int RunStatusCheck(Console& console) {
    const PluginCheck check = ReadMonitorFacts().check;
    console.out << check.line << "\n";
    return check.exitCode();
}

int RunStatusJson(Console& console) {
    const MonitorReading reading = ReadMonitorFacts();
    StatusParts parts;
    parts.version = VARDEX_VERSION;
    try {
        // A failure to read the loop status or the start failures is only reported on the error
        // stream and leaves them out of the JSON; the exit code does not change.
        if (const auto loop = ReadLoopStatus()) {
            parts.loop = LoopFacts{loop->pid, loop->text, loop->updated};
        }
    } catch (const std::exception& e) {
        console.err << "Состояние работы не прочитано: " << e.what() << "\n";
    }
    try {
        if (const auto failures = ReadStartFailures()) {
            parts.startFailures =
                StartFailureFacts{failures->since, failures->attempts, failures->reason};
        }
    } catch (const std::exception& e) {
        console.err << "Ошибки запуска не прочитаны: " << e.what() << "\n";
    }
    console.out << StatusJson(reading.facts, reading.check, parts) << "\n";
    // Only the unknown state sets the exit code, as its enum value; every other state exits 0, its
    // verdict being carried in the JSON.
    return reading.check.state == CheckState::Unknown ? int(CheckState::Unknown) : kExitOk;
}

}  // namespace vardex
