/*
 * Computes when a request slot next falls due from its periodicity index and time parameter. A
 * periodic slot adds its minutes to now, and a daily slot takes today or tomorrow at the parsed
 * time of day. A day-of-month slot or a weekday set starts from today at its time and steps
 * forward one day at a time in FirstAcceptedDay until a predicate accepts a day. Every parse
 * failure, and every day that never comes, is raised as ScheduleError.
 */
#include "schedule/next_run.h"

#include "common/date_time.h"
#include "common/text.h"
#include "schedule/periodicity.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace vardex {
namespace {

using namespace std::chrono;

// Any day of month from 01 to 31 comes within two months; a year is a safe bound.
constexpr int kMaxDaysSearched = 366;

// A period of minutes is a 32-bit count, which also keeps `now` plus the period far
// inside the clock's range.
constexpr long long kMaxPeriodMinutes = INT32_MAX;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// "HH:NN", 24-hour clock, as the time of day it names.
minutes ParseTimeOfDay(std::string_view text) {
    // "9:05" and "09:05" pass, with the colon at 1 or 2 and exactly two digits after it; "123:00",
    // ":05" and "9:5" are rejected.
    const auto colon = text.find(':');
    if (colon == 0 || colon == std::string_view::npos || colon > 2 || text.size() != colon + 3 ||
        !IsDigit(text[0]) || !IsDigit(text[colon - 1]) || !IsDigit(text[colon + 1]) ||
        !IsDigit(text[colon + 2])) {
        throw ScheduleError("Неверное время \"" + std::string(text) + "\": ожидается ЧЧ:ММ");
    }
    const int hour = int(*ParseInteger(text.substr(0, colon)));
    const int minute = int(*ParseInteger(text.substr(colon + 1)));
    // Only digits got this far, so neither value can be negative and only the upper limits need
    // checking; "24:00" is rejected.
    if (hour > 23 || minute > 59) {
        throw ScheduleError("Неверное время \"" + std::string(text) + "\": ожидается ЧЧ:ММ");
    }
    return hours{hour} + minutes{minute};
}

// Weekday numbers run from 1 for Monday to 7 for Sunday, so workdays are 1..5 and weekends 6..7.
bool InWeekdaySet(Periodicity periodicity, int weekday) {
    switch (periodicity) {
        case Periodicity::Workdays:
            return weekday <= 5;
        case Periodicity::Weekends:
            return weekday >= 6;
        default:
            // Monday (4) .. Sunday (10) map to weekday numbers 1..7.
            return weekday == int(periodicity) - int(Periodicity::Monday) + 1;
    }
}

std::string TwoDigitDay(LocalTime moment) {
    char buf[4];
    // The day is compared as two-digit text, so the parameter's first two characters must match
    // exactly: "05" matches the 5th, while "5x" matches no day.
    std::snprintf(buf, sizeof buf, "%02d", SplitLocal(moment).day);
    return buf;
}

template <typename Accept>
LocalTime FirstAcceptedDay(LocalTime candidate, LocalTime now, Accept accept,
                           std::string_view timeParameter) {
    // The loop tries 367 days from today at the slot's time, skipping days before now, so today's
    // time once it has passed gives way to a later day.
    for (int i = 0; i <= kMaxDaysSearched; ++i) {
        if (candidate >= now && accept(candidate)) {
            return candidate;
        }
        candidate += days{1};
    }
    throw ScheduleError("Параметр времени \"" + std::string(timeParameter) +
                        "\" не задаёт ни одного дня запуска");
}

}  // namespace

LocalTime ComputeNextRun(int periodicityIndex, std::string_view timeParameter, LocalTime now) {
    // Called only for its throw; the name it returns is not used.
    PeriodicityName(periodicityIndex);  // rejects an unknown index
    const auto periodicity = Periodicity(periodicityIndex);
    const LocalTime today = StartOfDay(now);

    switch (periodicity) {
        case Periodicity::Periodic: {
            // A period of 0 is accepted and makes now itself the next run.
            const auto count = ParseInteger(Trim(timeParameter), 0, kMaxPeriodMinutes);
            if (!count) {
                throw ScheduleError("Неверное число минут \"" + std::string(timeParameter) + "\"");
            }
            return now + minutes{*count};
        }
        case Periodicity::Daily: {
            const LocalTime at = today + ParseTimeOfDay(timeParameter);
            // Equality keeps today: at 10:00 with "10:00", the run is today at 10:00, and at 10:01
            // it is tomorrow.
            return now <= at ? at : at + days{1};
        }
        case Periodicity::DayOfMonth: {
            // The fixed shape "DD HH:MM" allows only two-digit hours, so "05 9:30" fails here on
            // its length.
            if (timeParameter.size() != 8 || timeParameter[2] != ' ') {
                throw ScheduleError("Неверный параметр \"" + std::string(timeParameter) +
                                    "\": ожидается ДД ЧЧ:ММ");
            }
            const std::string wantedDay(timeParameter.substr(0, 2));
            const LocalTime first = today + ParseTimeOfDay(timeParameter.substr(3, 5));
            return FirstAcceptedDay(
                first, now, [&](LocalTime day) { return TwoDigitDay(day) == wantedDay; },
                timeParameter);
        }
        // Workdays, Weekends and the single weekdays from Monday to Sunday all end up here.
        default: {
            const LocalTime first = today + ParseTimeOfDay(timeParameter);
            return FirstAcceptedDay(
                first, now,
                [&](LocalTime day) { return InWeekdaySet(periodicity, WeekdayNumber(day)); },
                timeParameter);
        }
    }
}

LocalTime ComputeNextRun(int periodicity, std::string_view timeParameter) {
    return ComputeNextRun(periodicity, timeParameter, Now());
}

}  // namespace vardex
