/*
 * Checks how the newest registry archive is found and judged. FindNewestSlotArchive scans the
 * folders of the given slots. NewestKnownArchive also weighs the time the cycle record says an
 * archive was saved. GatherMonitorFacts keeps times ahead of the clock apart as a finding.
 * EvaluateFreshness decides staleness against the hours and the program's start, and StaleHours
 * reads the setting with a fallback.
 */
#include "monitor/registry_freshness.h"

#include "common/date_time.h"
#include "monitor/monitor_facts.h"
#include "settings/settings_keys.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vardex {
namespace {

using namespace std::chrono;

class RegistryFreshness : public ::testing::Test {
protected:
    // Periodicity and PeriodTime together with the folder make the slot count as used; a folder
    // alone, as slot 2 gets below, does not.
    void useSlot(int slot, const std::string& folder) {
        settings.set(keys::Slot(keys::Periodicity, slot), "0");
        settings.set(keys::Slot(keys::PeriodTime, slot), "60");
        settings.set(keys::Slot(keys::ReestrDir, slot), dir.file(folder));
    }
    // Parent folders are created first. The file holds 8 bytes, the size checked below, and its
    // write time is set to `written`.
    std::string archive(const std::string& name, LocalTime written) {
        std::filesystem::create_directories(std::filesystem::path(dir.file(name)).parent_path());
        const std::string path = dir.write(name, "PK-bytes");
        test::SetLastWriteTime(path, written);
        return path;
    }

    test::TempDir dir;
    test::ScopedTimeZone zone{"MSK-3"};
    SettingsStore settings;
    const LocalTime now = MakeLocal(2027, 1, 15, 12, 0);
};

TEST_F(RegistryFreshness, TheNewestArchiveOfTheUsedSlotsCounts) {
    useSlot(1, "a");
    useSlot(3, "c");
    settings.set(keys::Slot(keys::ReestrDir, 2), dir.file("b"));  // not used: never looked at
    archive("a/R_1.zip", now - hours(30));
    // Lower-case r_ and an upper-case .ZIP still count as an archive name.
    const std::string newest = archive("c/r_2.ZIP", now - hours(2));
    archive("c/R_older.zip", now - hours(5));
    archive("c/notes.zip", now - hours(1));  // not an archive name
    archive("b/R_3.zip", now - minutes(1));

    // Slot 3's two-hour-old archive beats slot 1's and its own older one, while b's one-minute-old
    // archive is ignored because UsedSlots leaves slot 2 out.
    const auto found = FindNewestSlotArchive(settings, UsedSlots(settings));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->slot, 3);
    EXPECT_EQ(found->path, newest);
    EXPECT_EQ(found->written, now - hours(2));
    EXPECT_EQ(found->size, 8u);
    // A fetch of one slot looks at that slot's folder, whether the schedule uses it or not.
    EXPECT_EQ(FindNewestSlotArchive(settings, {2, 3}).value().slot, 2);
}

TEST_F(RegistryFreshness, AnArchiveTheRecordSaysWasSavedCountsEvenWhenMovedOn) {
    useSlot(1, "a");
    archive("a/R_1.zip", now - hours(30));
    CycleRecord record;
    // The record's save an hour ago beats the folder's 30-hour-old file, and the path comes from
    // the record although no such file is in the folder.
    record.slot(1).lastArchiveTime = UnixSeconds(now - hours(1));
    record.slot(1).lastArchivePath = "/elsewhere/R_2.zip";  // ONSAVE moved it
    record.slot(2).lastArchiveTime = UnixSeconds(now);      // not among the slots asked
    const auto newest =
        NewestKnownArchive(FindNewestSlotArchive(settings, {1}), record, std::vector<int>{1});
    ASSERT_TRUE(newest.has_value());
    EXPECT_EQ(newest->path, "/elsewhere/R_2.zip");
    EXPECT_EQ(newest->written, now - hours(1));
    EXPECT_FALSE(EvaluateFreshness(newest, 24, now).stale);

    // Once the record's time is older, 40 h, the folder's 30 h archive wins, so the newer of the
    // two is taken.
    record.slot(1).lastArchiveTime = UnixSeconds(now - hours(40));
    EXPECT_EQ(NewestKnownArchive(FindNewestSlotArchive(settings, {1}), record, {1})->written,
              now - hours(30));
}

// A time ahead of the clock (an archive touched to a far year, a record of year 9999) never
// passes for a fresh registry: freshness goes by the newest archive not ahead, and the one
// ahead is a finding. Within the clocks' skew an archive still counts.
TEST_F(RegistryFreshness, ATimeAheadOfTheClockNeverPassesForAFreshRegistry) {
    useSlot(1, "a");
    const std::string old = archive("a/R_1.zip", now - hours(30));
    // 2300 lies past the 2262 end of a signed 64-bit nanosecond count, so the conversion of this
    // time is itself under test.
    const std::string ahead = archive("a/R_2.zip", MakeLocal(2300, 1, 1));  // past 2262
    CycleRecord record;
    GatherMonitorFacts(settings, record, now);  // the sanitizers watch the conversions

    MonitorFacts facts = GatherMonitorFacts(settings, record, now);
    ASSERT_TRUE(facts.freshness.newest.has_value());
    EXPECT_EQ(facts.freshness.newest->path, old);
    EXPECT_TRUE(facts.freshness.stale);
    ASSERT_TRUE(facts.aheadOfClock.has_value());
    EXPECT_EQ(facts.aheadOfClock->path, ahead);
    EXPECT_EQ(facts.aheadOfClock->written, MakeLocal(2300, 1, 1));

    // With both the file of 2300 and the record's year 9999 ahead, the finding names the record's
    // archive, and freshness still rests on the 30-hour-old file.
    record.slot(1).lastArchiveTime = UnixSeconds(MakeLocal(9999, 12, 31, 23, 59, 59));
    record.slot(1).lastArchivePath = "/r/R_9.zip";
    facts = GatherMonitorFacts(settings, record, now);
    EXPECT_EQ(facts.freshness.newest->path, old);
    EXPECT_EQ(facts.aheadOfClock.value().path, "/r/R_9.zip");

    std::filesystem::remove(ahead);
    record = {};
    // Four minutes ahead is within the clocks' skew: it counts as the newest and fresh, with no
    // finding.
    const std::string skewed = archive("a/R_3.zip", now + minutes(4));
    facts = GatherMonitorFacts(settings, record, now);
    EXPECT_EQ(facts.freshness.newest.value().path, skewed);
    EXPECT_FALSE(facts.freshness.stale);
    EXPECT_FALSE(facts.aheadOfClock.has_value());
}

TEST_F(RegistryFreshness, StaleOnlyBeyondTheHoursAndWithoutAnArchiveOnlyWhileRunning) {
    // Exactly 24 h is not stale and one second more is, so the limit is exceeded only when
    // strictly passed.
    const NewestArchive archive{1, "/r/R_1.zip", now - hours(24), 1};
    const NewestArchive older{1, "/r/R_1.zip", now - hours(24) - seconds(1), 1};
    struct Case {
        const char* name;
        std::optional<NewestArchive> newest;
        int hours;
        std::optional<LocalTime> since;
        bool stale;
    };
    // Without an archive, staleness counts only from a given start: no start is never stale, 24 h
    // running is not yet, and 25 h is. An old archive is stale one minute after start, because the
    // start counts only when no archive is found.
    const Case cases[] = {
        {"exactly the limit", archive, 24, std::nullopt, false},
        {"a second beyond", older, 24, std::nullopt, true},
        {"turned off", older, 0, std::nullopt, false},
        {"none, from outside", std::nullopt, 24, std::nullopt, false},
        {"none, running a day", std::nullopt, 24, now - hours(24), false},
        {"none, running longer", std::nullopt, 24, now - hours(25), true},
        {"old archive, just started", older, 24, now - minutes(1), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EvaluateFreshness(c.newest, c.hours, now, c.since).stale, c.stale) << c.name;
    }
}

TEST_F(RegistryFreshness, STALEHOURSDefaultsTo24WhenUnreadable) {
    // Whole numbers 0 through 8760 are taken, with surrounding spaces trimmed; empty, negative,
    // larger or non-numeric text falls back to 24. 0 is kept and turns the alarm off.
    const std::pair<const char*, int> cases[] = {
        {"", 24}, {"0", 0}, {" 6 ", 6}, {"8760", 8760}, {"8761", 24}, {"-1", 24}, {"abc", 24}};
    for (const auto& [text, hours] : cases) {
        settings.set(keys::StaleHours, text);
        EXPECT_EQ(StaleHours(settings), hours) << text;
    }
}

}  // namespace
}  // namespace vardex
