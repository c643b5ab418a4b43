#include "monitor/cycle_watch.h"

#include "common/date_time.h"
#include "settings/settings_keys.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vardex {
namespace {

using namespace std::chrono;

// The service restarts (an upgrade, a crash and Restart=on-failure) while the registry
// is stale: the alarm goes on from the record, not from the start.
class CycleWatchRestart : public ::testing::Test {
protected:
    CycleWatchRestart() {
        settings.set(keys::Slot(keys::Periodicity, 1), "0");
        settings.set(keys::Slot(keys::PeriodTime, 1), "60");
        settings.set(keys::Slot(keys::ReestrDir, 1), dir.file("slot1"));
        std::filesystem::create_directories(dir.file("slot1"));
    }
    // A watch started at `start`, as the program does after each start.
    std::unique_ptr<CycleWatch> startAt(LocalTime start) {
        test::ScopedClock clock(start);
        auto watch = std::make_unique<CycleWatch>(dir.file("vardex.cycles"));
        watch->started(settings, {1}, std::nullopt, std::nullopt);
        return watch;
    }
    std::optional<std::string> subjectAt(CycleWatch& watch, LocalTime moment) {
        const auto notice = watch.checkFreshness(settings, {1}, moment);
        return notice ? std::optional(notice->subject) : std::nullopt;
    }

    test::TempDir dir;
    test::ScopedTimeZone zone{"MSK-3"};
    SettingsStore settings;
    const LocalTime noon = MakeLocal(2027, 1, 15, 12, 0);
};

TEST_F(CycleWatchRestart, ARaisedAlarmIsNeitherRepeatedNorForgotten) {
    test::SetLastWriteTime(dir.write("slot1/R_1.zip", "PK"), noon - 30h);
    auto first = startAt(noon);
    EXPECT_EQ(subjectAt(*first, noon), "Реестр устарел");

    auto second = startAt(noon + 1h);
    EXPECT_EQ(subjectAt(*second, noon + 1h), std::nullopt);
    EXPECT_EQ(second->alarmText(), "Реестр не обновлялся более 24 ч.");
    EXPECT_EQ(subjectAt(*second, noon + 24h + 1s), "Реестр устарел");

    // The registry comes while the program is down: the next start says so, once.
    test::SetLastWriteTime(dir.write("slot1/R_2.zip", "PK"), noon + 25h);
    auto third = startAt(noon + 26h);
    EXPECT_EQ(subjectAt(*third, noon + 26h), "Реестр снова получен");
    auto fourth = startAt(noon + 27h);
    EXPECT_EQ(subjectAt(*fourth, noon + 27h), std::nullopt);
}

TEST_F(CycleWatchRestart, WithoutAnyArchiveARestartIsNoRecovery) {
    auto first = startAt(noon);
    EXPECT_EQ(subjectAt(*first, noon + 24h + 1s), "Реестр устарел");
    // Counted from the new start the registry is not yet stale, but nothing came.
    auto second = startAt(noon + 25h);
    EXPECT_EQ(subjectAt(*second, noon + 25h), std::nullopt);
    EXPECT_EQ(second->alarmText(), "Реестр не обновлялся более 24 ч.");
}

}  // namespace
}  // namespace vardex
