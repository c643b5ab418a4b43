/*
 * Converts between local wall-clock moments, their calendar parts, Unix seconds and text. Calendar
 * arithmetic uses std::chrono on the LocalTime value. Crossings to and from absolute time go
 * through time_t with localtime_r and mktime, so the C library's zone rules decide the offset.
 * Each formatter splits the moment with SplitLocal first, and ParseDisplayTime accepts only the
 * exact shape FormatDisplayTime writes.
 */
#include "common/date_time.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace vardex {

using namespace std::chrono;

namespace {

// 0001-01-01 00:00:00 and 9999-12-31 23:59:59 UTC.
constexpr std::int64_t kFirstSecond = -62'135'596'800;
constexpr std::int64_t kLastSecond = 253'402'300'799;

// Through time_t and the C library's zone rules: a system_clock time point counts
// nanoseconds and holds only the years 1677..2262.
LocalTime LocalOfTimeT(std::time_t t, milliseconds fraction) {
    std::tm tm{};
    localtime_r(&t, &tm);
    // tm holds whole seconds only; the milliseconds come separately from the caller.
    return MakeLocal(DateParts{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                               tm.tm_sec, int(fraction.count())});
}

}  // namespace

DateParts SplitLocal(LocalTime moment) {
    // Flooring to days also works for moments before 1970: the time of day stays between 0 and 24
    // hours.
    const auto date = floor<days>(moment);
    const year_month_day ymd{date};
    const hh_mm_ss hms{moment - date};
    DateParts parts;
    parts.year = int(ymd.year());
    parts.month = int(unsigned(ymd.month()));
    parts.day = int(unsigned(ymd.day()));
    parts.hour = int(hms.hours().count());
    parts.minute = int(hms.minutes().count());
    parts.second = int(hms.seconds().count());
    parts.millisecond = int(hms.subseconds().count());
    return parts;
}

LocalTime MakeLocal(const DateParts& p) {
    const local_days date{year{p.year} / month{unsigned(p.month)} / day{unsigned(p.day)}};
    return LocalTime{date} + hours{p.hour} + minutes{p.minute} + seconds{p.second} +
           milliseconds{p.millisecond};
}

LocalTime MakeLocal(int y, int mo, int d, int h, int mi, int s) {
    return MakeLocal(DateParts{y, mo, d, h, mi, s, 0});
}

LocalTime ToLocal(system_clock::time_point instant) {
    // Flooring rather than truncating keeps the fraction non-negative before 1970: an instant 0.3
    // s before the epoch becomes second -1 plus 700 ms.
    const auto secs = floor<seconds>(instant);
    return LocalOfTimeT(system_clock::to_time_t(secs), duration_cast<milliseconds>(instant - secs));
}

std::int64_t LocalToUnixSeconds(LocalTime moment) {
    const DateParts p = SplitLocal(moment);
    std::tm tm{};
    tm.tm_year = p.year - 1900;
    tm.tm_mon = p.month - 1;
    tm.tm_mday = p.day;
    tm.tm_hour = p.hour;
    tm.tm_min = p.minute;
    tm.tm_sec = p.second;
    // A tm_isdst of -1 lets mktime decide whether daylight time applies at that wall-clock moment.
    tm.tm_isdst = -1;
    return std::int64_t(mktime(&tm));
}

system_clock::time_point ToSystem(LocalTime moment) {
    // The milliseconds are added back because mktime works in whole seconds.
    return system_clock::from_time_t(std::time_t(LocalToUnixSeconds(moment))) +
           milliseconds{SplitLocal(moment).millisecond};
}

LocalTime UnixSecondsToLocal(std::int64_t secondsSinceEpoch) {
    return LocalOfTimeT(std::time_t(std::clamp(secondsSinceEpoch, kFirstSecond, kLastSecond)),
                        milliseconds{0});
}

LocalTime FileTimeToLocal(const struct timespec& fileTime) {
    return UnixSecondsToLocal(fileTime.tv_sec) + milliseconds{fileTime.tv_nsec / 1'000'000};
}

LocalTime UnixTimeToLocal(std::int64_t secondsSinceEpoch) {
    // Rounds down to an even second for negative counts too: -3 % 2 is -1, and ((-1) + 2) % 2 is
    // 1, so -3 becomes -4, while 7 becomes 6.
    const std::int64_t even = secondsSinceEpoch - (((secondsSinceEpoch % 2) + 2) % 2);
    const LocalTime local = UnixSecondsToLocal(even);
    const int year = SplitLocal(local).year;
    // The year is tested after the conversion, so the bounds apply to the local year.
    if (year < 1980 || year > 2107) {
        return LocalTime{};
    }
    return local;
}

int WeekdayNumber(LocalTime moment) {
    const weekday wd{floor<days>(moment)};
    return int(wd.iso_encoding());
}

LocalTime StartOfDay(LocalTime moment) {
    return LocalTime{floor<days>(moment)};
}

std::string FormatLogTime(LocalTime moment) {
    const DateParts p = SplitLocal(moment);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour,
                  p.minute, p.second);
    return buf;
}

std::string FormatDisplayTime(LocalTime moment) {
    const DateParts p = SplitLocal(moment);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d:%02d", p.day, p.month, p.year, p.hour,
                  p.minute, p.second);
    return buf;
}

std::optional<LocalTime> ParseDisplayTime(std::string_view text) {
    int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0, consumed = 0;
    const std::string copy(text);
    // The %n conversion records how many characters were read, so any trailing text fails the size
    // check. Each %2d also takes a single digit, so 1.2.2024 3:04:05 is accepted too.
    if (std::sscanf(copy.c_str(), "%2d.%2d.%4d %2d:%2d:%2d%n", &day, &month, &year, &hour, &minute,
                    &second, &consumed) != 6 ||
        size_t(consumed) != copy.size() || hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    const year_month_day date{std::chrono::year(year), std::chrono::month(unsigned(month)),
                              std::chrono::day(unsigned(day))};
    // ok() rejects impossible dates such as 31.04 or 29.02 of a non-leap year, which the field
    // checks above do not catch.
    if (!date.ok()) {
        return std::nullopt;
    }
    return MakeLocal(year, month, day, hour, minute, second);
}

std::string FormatDisplayDate(LocalTime moment) {
    const DateParts p = SplitLocal(moment);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", p.day, p.month, p.year);
    return buf;
}

std::string FormatCompactTime(LocalTime moment) {
    const DateParts p = SplitLocal(moment);
    char buf[24];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", p.year, p.month, p.day, p.hour,
                  p.minute, p.second);
    return buf;
}

}  // namespace vardex
