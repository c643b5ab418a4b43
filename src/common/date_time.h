#pragma once

#include "common/clock.h"

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace vardex {

struct DateParts {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

DateParts SplitLocal(LocalTime moment);
LocalTime MakeLocal(const DateParts& parts);
LocalTime MakeLocal(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// Conversions between the wall clock and the absolute time line, through the
// system's time zone rules for the moment converted.
LocalTime ToLocal(std::chrono::system_clock::time_point instant);
std::chrono::system_clock::time_point ToSystem(LocalTime moment);

// Local date-time of a count of seconds since 1970-01-01 00:00:00 UTC, for any moment
// of the years 0001..9999 (certificate times); counts beyond those years are taken as
// their first or last second.
LocalTime UnixSecondsToLocal(std::int64_t secondsSinceEpoch);
// Back again, for any year LocalTime holds (ToSystem's nanoseconds end in 2262).
std::int64_t LocalToUnixSeconds(LocalTime moment);
// A file's time as stat gives it, for any value a file system can hold: beyond the
// years 1 to 9999 it is clamped as UnixSecondsToLocal clamps (a nanosecond count would
// overflow past 2262).
LocalTime FileTimeToLocal(const struct timespec& fileTime);

// Local date-time of a count of seconds since 1970-01-01 00:00:00 UTC, with the
// two-second resolution of the service's time stamps: an odd second count loses its
// last second. Outside 1980..2107 there is no sensible time and the result is the
// zero moment (1970-01-01 00:00:00).
LocalTime UnixTimeToLocal(std::int64_t secondsSinceEpoch);

// 1 = Monday ... 7 = Sunday.
int WeekdayNumber(LocalTime moment);

LocalTime StartOfDay(LocalTime moment);

// "yyyy-mm-dd hh:nn:ss"
std::string FormatLogTime(LocalTime moment);
// "DD.MM.YYYY hh:nn:ss"
std::string FormatDisplayTime(LocalTime moment);
// The moment FormatDisplayTime wrote; nullopt for any other text.
std::optional<LocalTime> ParseDisplayTime(std::string_view text);
// "DD.MM.YYYY"
std::string FormatDisplayDate(LocalTime moment);
// Digits only, as in file names: "yyyymmddhhnnss".
std::string FormatCompactTime(LocalTime moment);

}  // namespace vardex
