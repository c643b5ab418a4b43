/*
 * Drives StaleAlarm::update with EvaluateFreshness results at chosen moments and checks the
 * notices it returns. It is raised once when stale, repeated after each further period of the
 * hours, ended by a recovery notice when a newer archive arrives, and ended with no notice when
 * the hours turn to 0. statusText is non-empty only while the alarm is raised.
 */
#include "monitor/stale_alarm.h"

#include "common/date_time.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace vardex {
namespace {

using namespace std::chrono;

class StaleAlarmTest : public ::testing::Test {
protected:
    // What the alarm says at `at` with the newest archive written at `written`.
    std::optional<AlarmNotice> at(LocalTime moment, std::optional<LocalTime> written) {
        std::optional<NewestArchive> newest;
        if (written) {
            newest = NewestArchive{1, "/srv/r/R_1.zip", *written, 10};
        }
        // started is passed as the program's start, so with no archive the hours count from it.
        return alarm.update(EvaluateFreshness(newest, hours, moment, started), moment);
    }

    test::ScopedTimeZone zone{"MSK-3"};
    const LocalTime started = MakeLocal(2027, 1, 15, 12, 0);
    int hours = 24;
    StaleAlarm alarm;
};

TEST_F(StaleAlarmTest, RaisedOnceRepeatedEachPeriodAndEndedByTheNextArchive) {
    // The archive is 20 h old at start, so 24 h pass at start+4h: not yet stale at that moment,
    // raised one second later.
    const LocalTime saved = started - 20h;
    EXPECT_FALSE(at(started + 4h, saved));
    EXPECT_EQ(alarm.statusText(), "");

    const auto first = at(started + 4h + 1s, saved);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->subject, "Реестр устарел");
    EXPECT_EQ(first->text,
              "Реестр не обновлялся более 24 ч.: последний архив /srv/r/R_1.zip сохранен "
              "14.01.2027 16:00:00");
    EXPECT_EQ(alarm.statusText(), "Реестр не обновлялся более 24 ч.");

    // The alarm repeats only after another full 24 h: nothing at +28h, and the same text again at
    // +28h+1s.
    EXPECT_FALSE(at(started + 5h, saved));
    EXPECT_FALSE(at(started + 28h, saved));
    const auto again = at(started + 28h + 1s, saved);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->text, first->text);

    // An archive at +29h is fresh and ends the alarm with a recovery notice. 15.01 12:00 plus 29 h
    // is 16.01 17:00.
    const auto back = at(started + 30h, started + 29h);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->subject, "Реестр снова получен");
    EXPECT_EQ(back->text,
              "Реестр снова получен: архив /srv/r/R_1.zip сохранен 16.01.2027 17:00:00");
    EXPECT_EQ(alarm.statusText(), "");
    EXPECT_FALSE(at(started + 31h, started + 29h));
}

TEST_F(StaleAlarmTest, WithoutAnyArchiveTheStartCounts) {
    // Exactly 24 h after the start is not stale; ten seconds later the notice names the start
    // time.
    EXPECT_FALSE(at(started + 24h, std::nullopt));
    const auto notice = at(started + 24h + 10s, std::nullopt);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text,
              "Реестр не обновлялся более 24 ч.: ни одного архива с запуска программы "
              "15.01.2027 12:00:00");
}

TEST_F(StaleAlarmTest, TurnedOffItEndsWithoutARecoveryNotice) {
    ASSERT_TRUE(at(started + 25h, std::nullopt));
    // Setting the hours to 0 lowers the alarm with no notice, so the fresh archive after it brings
    // no recovery notice either.
    hours = 0;
    EXPECT_FALSE(at(started + 26h, std::nullopt));
    EXPECT_FALSE(alarm.raised());
    hours = 24;
    EXPECT_FALSE(at(started + 27h, started + 26h));  // fresh: nothing was raised
}

}  // namespace
}  // namespace vardex
