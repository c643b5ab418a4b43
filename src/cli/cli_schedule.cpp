/*
 * Implements the next-run command. It loads the settings and takes the local time once, so every
 * used slot from 1 to keys::kSlotCount is computed against the same moment. For each used slot it
 * reads the periodicity and its time parameter, then prints the next run with the periodicity's
 * name. A slot whose periodicity or computation fails gets an error line on the error stream. The
 * other slots are still printed, and the command then exits with kExitFailure.
 */
#include "cli/cli_commands.h"
#include "common/date_time.h"
#include "common/text.h"
#include "schedule/next_run.h"
#include "schedule/periodicity.h"
#include "schedule/slots.h"
#include "settings/settings_file.h"
#include "settings/settings_keys.h"

#include <ostream>

namespace vardex {

int RunNextRunCommand(const CommandArgs& args, Console& console) {
    // The command takes no words at all; any argument is a usage error.
    if (!args.empty()) {
        console.err << "Использование: vardex next-run\n";
        return kExitUsage;
    }
    SettingsStore store;
    LoadSettings(store);
    const LocalTime now = Now();
    int exitCode = kExitOk;
    for (int slot = 1; slot <= keys::kSlotCount; ++slot) {
        if (!IsSlotUsed(store, slot)) {
            continue;
        }
        const std::string periodicityText = store.get(keys::Slot(keys::Periodicity, slot));
        const std::string label = "T" + std::to_string(slot) + ": ";
        try {
            const auto periodicity =
                ParseInteger(periodicityText, 0, std::ssize(PeriodicityNames) - 1);
            if (!periodicity) {
                throw ScheduleError("неверная периодичность \"" + periodicityText + "\"");
            }
            const std::string parameter = store.get(keys::Slot(keys::PeriodTime, slot));
            // This runs for periodic slots too, so a bad parameter is reported even though the
            // result is replaced just below.
            LocalTime next = ComputeNextRun(int(*periodicity), parameter, now);
            if (*periodicity == int(Periodicity::Periodic)) {
                // Starting the schedule makes a periodic slot due at once; its first
                // firing then computes the next interval.
                next = now;
            }
            console.out << label << FormatDisplayTime(next) << " "
                        << PeriodicityName(int(*periodicity)) << "\n";
        } catch (const std::exception& e) {
            console.err << label << "не удалось вычислить время запуска: " << e.what() << "\n";
            // The failure is recorded, but the loop goes on so that the remaining slots are still
            // listed.
            exitCode = kExitFailure;
        }
    }
    return exitCode;
}

}  // namespace vardex
