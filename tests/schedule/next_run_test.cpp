/*
 * Tests ComputeNextRun, which takes a periodicity number, its parameter text and a local moment,
 * and returns the next run at or after that moment. Periodic takes minutes, the weekly kinds take
 * "HH:MM", and DayOfMonth takes "DD HH:MM". Further tests check the millisecond boundary,
 * ScheduleError for unreadable parameters and impossible days, std::out_of_range for unknown
 * periodicity numbers, and the default clock.
 */
#include "schedule/next_run.h"

#include "common/date_time.h"
#include "schedule/periodicity.h"

#include <gtest/gtest.h>

namespace vardex {
namespace {

using std::chrono::milliseconds;

// 11 December 2026 is a Friday.
LocalTime At(int month, int day, int hour, int minute, int second = 0) {
    return MakeLocal(2026, month, day, hour, minute, second);
}

TEST(NextRun, EveryPeriodicity) {
    const struct {
        const char* what;
        Periodicity periodicity;
        const char* parameter;
        LocalTime now;
        LocalTime expected;
    } cases[] = {
        {"periodic keeps the seconds", Periodicity::Periodic, "30", At(12, 11, 12, 0, 10),
         At(12, 11, 12, 30, 10)},
        {"periodic, long interval", Periodicity::Periodic, "10000", At(12, 11, 0, 0),
         At(12, 17, 22, 40)},
        {"daily before the time", Periodicity::Daily, "10:00", At(12, 11, 9, 59),
         At(12, 11, 10, 0)},
        {"daily after the time", Periodicity::Daily, "10:00", At(12, 11, 10, 1), At(12, 12, 10, 0)},
        {"daily across the year", Periodicity::Daily, "00:30", MakeLocal(2026, 12, 31, 23, 0),
         MakeLocal(2027, 1, 1, 0, 30)},
        {"workdays from Friday after the time", Periodicity::Workdays, "08:00", At(12, 11, 9, 0),
         At(12, 14, 8, 0)},
        {"workdays from Saturday", Periodicity::Workdays, "08:00", At(12, 12, 7, 0),
         At(12, 14, 8, 0)},
        {"workdays on Monday before the time", Periodicity::Workdays, "08:00", At(12, 14, 7, 0),
         At(12, 14, 8, 0)},
        {"weekends on Saturday before the time", Periodicity::Weekends, "08:00", At(12, 12, 7, 0),
         At(12, 12, 8, 0)},
        {"weekends from Sunday after the time", Periodicity::Weekends, "08:00", At(12, 13, 9, 0),
         At(12, 19, 8, 0)},
        {"Monday", Periodicity::Monday, "23:59", At(12, 11, 9, 0), At(12, 14, 23, 59)},
        {"Tuesday", Periodicity::Tuesday, "06:00", At(12, 11, 9, 0), At(12, 15, 6, 0)},
        {"Wednesday", Periodicity::Wednesday, "06:00", At(12, 11, 9, 0), At(12, 16, 6, 0)},
        {"Thursday", Periodicity::Thursday, "06:00", At(12, 11, 9, 0), At(12, 17, 6, 0)},
        {"Friday later today", Periodicity::Friday, "18:00", At(12, 11, 9, 0), At(12, 11, 18, 0)},
        {"Friday passed today", Periodicity::Friday, "06:00", At(12, 11, 9, 0), At(12, 18, 6, 0)},
        {"Saturday", Periodicity::Saturday, "06:00", At(12, 11, 9, 0), At(12, 12, 6, 0)},
        {"Sunday", Periodicity::Sunday, "06:00", At(12, 11, 9, 0), At(12, 13, 6, 0)},
        {"day 31 skips April", Periodicity::DayOfMonth, "31 12:00", At(4, 1, 0, 0),
         At(5, 31, 12, 0)},
        {"day 15 at its exact moment", Periodicity::DayOfMonth, "15 00:00", At(6, 15, 0, 0),
         At(6, 15, 0, 0)},
        {"day 15 just after", Periodicity::DayOfMonth, "15 00:00", At(6, 15, 0, 0, 1),
         At(7, 15, 0, 0)},
        {"day 29 skips a common February", Periodicity::DayOfMonth, "29 08:00", At(2, 1, 0, 0),
         At(3, 29, 8, 0)},
        {"day 29 in a leap February", Periodicity::DayOfMonth, "29 08:00", MakeLocal(2028, 2, 1),
         MakeLocal(2028, 2, 29, 8, 0)},
    };
    // Worked values: 10000 minutes is 6 days 22:40, so from the 11th at 00:00 the run is the 17th
    // at 22:40. Day 31 from 1 April skips the 30-day April to 31 May. Day 29 in the common
    // February of 2026 moves to 29 March, but in 2028 it lands on 29 February.
    for (const auto& c : cases) {
        // Both sides are compared as display text, so a mismatch prints as readable times.
        EXPECT_EQ(FormatDisplayTime(ComputeNextRun(int(c.periodicity), c.parameter, c.now)),
                  FormatDisplayTime(c.expected))
            << c.what;
    }
}

TEST(NextRun, ScheduledMillisecondIsStillDueALaterOneIsNot) {
    const LocalTime ten = At(12, 11, 10, 0);
    // A run due at exactly the given moment is returned as is; one millisecond later gives the
    // next day, or for workdays Friday's run gives way to Monday's.
    EXPECT_EQ(ComputeNextRun(int(Periodicity::Daily), "10:00", ten), ten);
    EXPECT_EQ(ComputeNextRun(int(Periodicity::Daily), "10:00", ten + milliseconds(1)),
              At(12, 12, 10, 0));
    EXPECT_EQ(ComputeNextRun(int(Periodicity::Workdays), "10:00", ten), ten);
    EXPECT_EQ(ComputeNextRun(int(Periodicity::Workdays), "10:00", ten + milliseconds(1)),
              At(12, 14, 10, 0));
}

TEST(NextRun, UnreadableParametersFailWithAClearError) {
    const struct {
        Periodicity periodicity;
        const char* parameter;
    } cases[] = {
        {Periodicity::Periodic, ""},
        {Periodicity::Periodic, "30 min"},
        {Periodicity::Periodic, "-5"},
        {Periodicity::Periodic, "2147483648"},
        {Periodicity::Periodic, "9223372036854775807"},
        {Periodicity::Daily, ""},
        {Periodicity::Daily, "24:00"},
        {Periodicity::Daily, "10:60"},
        {Periodicity::Daily, "10-00"},
        {Periodicity::Monday, "1000"},
        {Periodicity::DayOfMonth, "10:00"},
        {Periodicity::DayOfMonth, "1510:00"},
        {Periodicity::DayOfMonth, "15 1O:00"},
    };
    // Each case must throw ScheduleError: empty text, units, a negative number, 2147483648 (2^31)
    // and larger, 24:00, minute 60, a wrong separator, a missing day and a letter O in place of a
    // zero.
    for (const auto& c : cases) {
        EXPECT_THROW(ComputeNextRun(int(c.periodicity), c.parameter, At(12, 11, 9, 0)),
                     ScheduleError)
            << c.parameter;
    }
    // Periodicity numbers outside the known set, such as 12 and -1, throw std::out_of_range rather
    // than ScheduleError.
    EXPECT_THROW(ComputeNextRun(12, "10:00", At(12, 11, 9, 0)), std::out_of_range);
    EXPECT_THROW(ComputeNextRun(-1, "00:00", At(12, 11, 9, 0)), std::out_of_range);
}

TEST(NextRun, DayThatNeverComesGivesUpInsteadOfLooping) {
    // Day 00, day 32 and letters match no date in any month. The call must throw a ScheduleError
    // naming the parameter instead of searching on.
    for (const char* parameter : {"00 10:00", "32 10:00", "ab 10:00"}) {
        try {
            ComputeNextRun(int(Periodicity::DayOfMonth), parameter, At(12, 11, 9, 0));
            ADD_FAILURE() << parameter;
        } catch (const ScheduleError& e) {
            EXPECT_NE(std::string(e.what()).find(parameter), std::string::npos) << e.what();
        }
    }
}

TEST(NextRun, UsesTheProcessClockByDefault) {
    // Without a moment the current time is used, so the result cannot fall before today's start.
    EXPECT_GE(ComputeNextRun(int(Periodicity::Daily), "12:00"), StartOfDay(Now()));
}

}  // namespace
}  // namespace vardex
