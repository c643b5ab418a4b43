/*
 * Tests the checks on one schedule slot. FindSlotProblem is given the periodicity, time and
 * storage-period keys of slot 1, written into a SettingsStore, and returns a problem whose text
 * starts with the expected fragment and names its key. StorageDays parses a retention in days.
 * LongestWait bounds how far ahead the next run can lie.
 */
#include "schedule/slot_check.h"

#include "common/date_time.h"
#include "schedule/next_run.h"
#include "settings/settings_keys.h"

#include <gtest/gtest.h>

namespace vardex {
namespace {

using namespace std::chrono;

TEST(SlotCheck, ATimeMustFitItsPeriodicityAndARetentionMustBeANonNegativeNumber) {
    const LocalTime now = MakeLocal(2026, 12, 11, 10, 0);
    const struct {
        const char* periodicity;
        const char* time;
        const char* storage;
        const char* problemStart;  // empty: the slot runs
    } cases[] = {
        {"0", "120", "7", ""},
        {"1", "10:00", "0", ""},
        {"11", "05 23:59", "", ""},
        {"4", "00:00", "36500", ""},
        {"11", "00 10:00", "7", "время PERIODTIME1 не подходит"},
        {"11", "32 10:00", "7", "время PERIODTIME1 не подходит"},
        {"1", "abc", "7", "время PERIODTIME1 не подходит"},
        {"1", "120", "7", "время PERIODTIME1 не подходит"},
        {"0", "10:00", "7", "время PERIODTIME1 не подходит"},
        {"12", "10:00", "7", "неверная периодичность PERIODICITY1"},
        {"x", "10:00", "7", "неверная периодичность PERIODICITY1"},
        {"1", "10:00", "-1", "срок хранения STORAGEPERIOD1 \"-1\""},
        {"1", "10:00", "36501", "срок хранения STORAGEPERIOD1"},
        {"1", "10:00", "7 дней", "срок хранения STORAGEPERIOD1"},
    };
    for (const auto& c : cases) {
        SettingsStore settings;
        settings.set(keys::Slot(keys::Periodicity, 1), c.periodicity);
        settings.set(keys::Slot(keys::PeriodTime, 1), c.time);
        settings.set(keys::Slot(keys::StoragePeriod, 1), c.storage);
        const auto problem = FindSlotProblem(settings, 1, now);
        const std::string text = problem ? problem->text : "";
        // Passes only when the text starts with the fragment and a problem exists exactly when the
        // fragment is non-empty; an empty fragment is a prefix of any text, so the second half
        // does the work there.
        EXPECT_TRUE(text.starts_with(c.problemStart) && (!problem == !*c.problemStart))
            << c.periodicity << " / " << c.time << " / " << c.storage << ": " << text;
        if (problem) {
            // The message must name the settings key that holds the bad value.
            EXPECT_NE(text.find(problem->key), std::string::npos) << text;
        }
    }
}

TEST(SlotCheck, StorageDaysReadsOnlyWholeNonNegativeNumbers) {
    EXPECT_EQ(StorageDays("0"), 0);
    // Surrounding spaces are allowed around the number.
    EXPECT_EQ(StorageDays(" 30 "), 30);
    // The upper bound is 36500; 36501, a number past 64 bits, a fraction, empty text and a
    // negative value all give nullopt.
    for (const char* bad : {"-1", "", "1.5", "36501", "99999999999999999999"}) {
        EXPECT_EQ(StorageDays(bad), std::nullopt) << bad;
    }
}

TEST(SlotCheck, ACorrectNextRunNeverLiesFurtherAheadThanTheLongestWait) {
    // Every moment of a fortnight, for each periodicity: the next run lies within reach.
    const LocalTime start = MakeLocal(2027, 1, 25, 0, 0);
    const struct {
        int periodicity;
        const char* time;
    } slots[] = {{0, "90"},    {1, "10:00"},  {2, "10:00"},    {3, "10:00"},
                 {4, "10:00"}, {10, "23:59"}, {11, "31 10:00"}};
    for (const auto& slot : slots) {
        // A 37-minute step shifts the moment across many times of day over 70 days. For day 31 at
        // 10:00 this includes the wait from 31 January to 31 March across a February without a
        // 31st, and LongestWait must still cover it.
        for (LocalTime now = start; now < start + days{70}; now += minutes{37}) {
            const LocalTime next = ComputeNextRun(slot.periodicity, slot.time, now);
            EXPECT_LE(next - now, LongestWait(slot.periodicity, slot.time))
                << slot.periodicity << " " << FormatDisplayTime(now);
        }
    }
}

}  // namespace
}  // namespace vardex
