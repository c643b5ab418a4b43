/*
 * Checks conversions among Unix time, file times and LocalTime in the process's time zone, the
 * display, log and compact formats, and parsing of the display format. DateTimeTest pins the zone
 * to Moscow (UTC+3); other tests set UTC themselves where hours matter.
 */
#include "common/date_time.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdint>

namespace vardex {
namespace {

// The member holds the zone "MSK-3" for each test's life, so local hours are UTC plus three.
class DateTimeTest : public ::testing::Test {
protected:
    test::ScopedTimeZone m_moscow{"MSK-3"};
};

// Both 1,700,000,000 and 1,700,000,001 show as :20, so UnixTimeToLocal drops an odd second.
TEST_F(DateTimeTest, UnixTimeToLocalHasTwoSecondResolutionInLocalTime) {
    // 1,700,000,001 s is 2023-11-14 22:13:21 UTC, 01:13:21 in Moscow.
    EXPECT_EQ(FormatDisplayTime(UnixTimeToLocal(1'700'000'001)), "15.11.2023 01:13:20");
    EXPECT_EQ(FormatDisplayTime(UnixTimeToLocal(1'700'000'000)), "15.11.2023 01:13:20");
}

// Zero, negative counts, a count in 2128 and both int64 extremes all give a default LocalTime
// rather than an error.
TEST_F(DateTimeTest, UnixTimeToLocalOutsideTheRangeGivesTheZeroMoment) {
    EXPECT_EQ(UnixTimeToLocal(0), LocalTime{});
    EXPECT_EQ(UnixTimeToLocal(-5), LocalTime{});
    EXPECT_EQ(UnixTimeToLocal(5'000'000'000LL), LocalTime{});  // year 2128
    EXPECT_EQ(UnixTimeToLocal(INT64_MAX), LocalTime{});
    EXPECT_EQ(UnixTimeToLocal(INT64_MIN), LocalTime{});
}

// Unlike UnixTimeToLocal, UnixSecondsToLocal spans years 1 to 9999, keeps odd seconds and clamps
// anything further out to those ends, so the round trip holds at the extremes too.
TEST(DateTime, UnixSecondsReachEveryYearOfACertificate) {
    const test::ScopedTimeZone utc("UTC0");
    const struct {
        std::int64_t seconds;
        const char* expected;
    } cases[] = {
        {-62'135'596'800, "01.01.0001 00:00:00"},
        {-11'670'955'200, "29.02.1600 12:00:00"},
        {4'462'560'001, "01.06.2111 00:00:01"},  // odd seconds stay: no file-time rounding
        {10'413'792'000, "01.01.2300 00:00:00"},
        {253'402'300'799, "31.12.9999 23:59:59"},
        // Nothing that a certificate can hold lies further out; such counts stop at the ends.
        {INT64_MIN, "01.01.0001 00:00:00"},
        {INT64_MAX, "31.12.9999 23:59:59"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatDisplayTime(UnixSecondsToLocal(c.seconds)), c.expected) << c.seconds;
        // And back, also beyond the nanoseconds of the system clock (2262).
        const LocalTime moment = UnixSecondsToLocal(c.seconds);
        EXPECT_EQ(UnixSecondsToLocal(LocalToUnixSeconds(moment)), moment) << c.seconds;
        // A file's time as stat gives it, with its fraction of a second.
        const timespec fileTime{
            time_t(std::clamp<std::int64_t>(c.seconds, -62'135'596'800, 253'402'300'799)),
            999'999'999};
        EXPECT_EQ(FileTimeToLocal(fileTime), moment + std::chrono::milliseconds(999)) << c.seconds;
    }
}

// Only the full "dd.mm.yyyy hh:mm:ss" form parses; a missing time, trailing text, day 32, 29
// February of a non-leap year and hour 24 give nullopt.
TEST(DateTime, ParsesTheDisplayTimeItWritesAndNothingElse) {
    const LocalTime moment = MakeLocal(2027, 1, 15, 11, 59, 50);
    EXPECT_EQ(ParseDisplayTime(FormatDisplayTime(moment)), moment);
    for (const char* text : {"", "15.01.2027", "15.01.2027 11:59:50 x", "32.01.2027 11:59:50",
                             "29.02.2027 10:00:00", "15.01.2027 24:00:00", "\x1b[2J"}) {
        EXPECT_EQ(ParseDisplayTime(text), std::nullopt) << text;
    }
}

TEST_F(DateTimeTest, UnixSecondsFollowTheLocalZone) {
    EXPECT_EQ(FormatDisplayTime(UnixSecondsToLocal(4'462'560'001)), "01.06.2111 03:00:01");
}

TEST_F(DateTimeTest, LocalAndSystemTimeConvertBothWays) {
    const LocalTime local = MakeLocal(2026, 12, 12, 10, 30, 15);
    const auto instant = ToSystem(local);
    // 1,797,071,415 is that wall-clock moment read as UTC; three hours less is the instant in
    // Moscow.
    EXPECT_EQ(std::chrono::system_clock::to_time_t(instant), 1'797'071'415 - 3 * 3600);
    EXPECT_EQ(ToLocal(instant), local);
}

// By these values 7 December 2026 is a Monday, so days 7 to 13 number 1 to 7 and day 14 wraps back
// to 1.
TEST(DateTime, WeekdayNumbersRunFromMondayToSunday) {
    const struct {
        int day;
        int expected;
    } cases[] = {{7, 1}, {8, 2}, {11, 5}, {12, 6}, {13, 7}, {14, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(WeekdayNumber(MakeLocal(2026, 12, c.day, 23, 59, 59)), c.expected) << c.day;
    }
}

TEST(DateTime, Formats) {
    const LocalTime moment = MakeLocal(2024, 3, 5, 7, 8, 9);
    EXPECT_EQ(FormatLogTime(moment), "2024-03-05 07:08:09");
    EXPECT_EQ(FormatDisplayTime(moment), "05.03.2024 07:08:09");
    EXPECT_EQ(FormatDisplayDate(moment), "05.03.2024");
    EXPECT_EQ(FormatCompactTime(moment), "20240305070809");
    EXPECT_EQ(StartOfDay(moment), MakeLocal(2024, 3, 5));
}

}  // namespace
}  // namespace vardex
