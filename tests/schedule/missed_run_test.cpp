/*
 * Tests LatestMissedRun, which returns the last scheduled moment after the last attempt and no
 * later than now, or nullopt when there is none. Every moment is local time in December 2026, made
 * by At.
 */
#include "schedule/missed_run.h"

#include "common/date_time.h"
#include "schedule/periodicity.h"

#include <gtest/gtest.h>

namespace vardex {
namespace {

// 11 December 2026 is a Friday.
LocalTime At(int day, int hour, int minute, int second = 0) {
    return MakeLocal(2026, 12, day, hour, minute, second);
}

TEST(MissedRun, TheLastRunDueBetweenTheLastAttemptAndNow) {
    const struct {
        const char* what;
        Periodicity periodicity;
        const char* parameter;
        LocalTime lastAttempt;
        LocalTime now;
        std::optional<LocalTime> missed;
    } cases[] = {
        {"down across the daily time", Periodicity::Daily, "03:00", At(10, 3, 1), At(11, 3, 10),
         At(11, 3, 0)},
        {"down for three days: the last of them", Periodicity::Daily, "03:00", At(8, 3, 1),
         At(11, 9, 0), At(11, 3, 0)},
        {"the run due at the very start", Periodicity::Daily, "03:00", At(10, 3, 1), At(11, 3, 0),
         At(11, 3, 0)},
        {"back before the time", Periodicity::Daily, "03:00", At(10, 3, 1), At(11, 2, 59),
         std::nullopt},
        {"the attempt ended at the time itself", Periodicity::Daily, "03:00", At(11, 3, 0),
         At(11, 3, 30), std::nullopt},
        {"workdays across a weekend", Periodicity::Workdays, "08:00", At(11, 9, 0), At(14, 7, 0),
         std::nullopt},
        {"workdays, Monday's run missed", Periodicity::Workdays, "08:00", At(11, 9, 0),
         At(14, 9, 0), At(14, 8, 0)},
        {"a last attempt in the future", Periodicity::Daily, "03:00", At(20, 3, 0), At(11, 9, 0),
         std::nullopt},
    };
    // Worked case: daily at 03:00, last attempt on the 8th at 03:01, now the 11th at 09:00. Runs
    // fell on the 9th, 10th and 11th, and only the 11th at 03:00 is returned. A run at exactly
    // `now` counts, one at exactly the last attempt does not, and Friday 09:00 to Monday 07:00
    // holds no workday run.
    for (const auto& c : cases) {
        EXPECT_EQ(LatestMissedRun(int(c.periodicity), c.parameter, c.lastAttempt, c.now), c.missed)
            << c.what;
    }
}

// A last attempt decades back still yields only the latest due run, the 11th at 03:00.
TEST(MissedRun, YearsOfDailyRunsEndInTime) {
    EXPECT_EQ(
        LatestMissedRun(int(Periodicity::Daily), "03:00", MakeLocal(1990, 1, 1), At(11, 9, 0)),
        At(11, 3, 0));
}

}  // namespace
}  // namespace vardex
