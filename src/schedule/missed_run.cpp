#include "schedule/missed_run.h"

#include "schedule/next_run.h"

namespace vardex {

std::optional<LocalTime> LatestMissedRun(int periodicity, std::string_view timeParameter,
                                         LocalTime lastAttempt, LocalTime now) {
    // A moment equal to the one asked from is still due: ask from just after it.
    constexpr auto kJustAfter = std::chrono::seconds(1);
    std::optional<LocalTime> missed;
    LocalTime from = lastAttempt + kJustAfter;
    // Years of daily runs are some thousands; the bound only keeps a clock of the far
    // past from making this loop long.
    for (int step = 0; step < 100'000; ++step) {
        const LocalTime due = ComputeNextRun(periodicity, timeParameter, from);
        if (due > now) {
            break;
        }
        missed = due;
        from = due + kJustAfter;
    }
    return missed;
}

}  // namespace vardex
