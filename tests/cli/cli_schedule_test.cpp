/*
 * Checks the schedule that `next-run` and `status` print for each used slot. The clock is fixed
 * with ScopedClock, and vardex.ini is written to the VARDEX_HOME folder. Good slots print their
 * next run time and periodicity name on standard output. Bad slots print an error line naming the
 * slot and make the whole command exit with kExitFailure. Out-of-range numbers must be reported as
 * unreadable rather than wrapped. Slots marked unused, or with no keys at all, are skipped by both
 * the schedule and the settings check.
 */
#include "cli/cli.h"
#include "common/date_time.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace vardex {
namespace {

TEST(CliNextRun, OneLinePerUsedSlotAndAnErrorNamingABadSlot) {
    test::TempDir home;
    test::ScopedEnv env("VARDEX_HOME", home.path());
    // Friday 09:00:05 is chosen so that the weekday slot's 08:00 has already passed and its next
    // run falls on Monday.
    test::ScopedClock clock(MakeLocal(2026, 12, 11, 9, 0, 5));  // a Friday
    // Slot 1 runs every 30 minutes, so its next run is the current moment, 09:00:05. Slot 2 runs
    // on weekdays at 08:00, so its next run is Monday 08:00. Slot 3's time contains "1X" and
    // cannot be read.
    home.write("vardex.ini",
               "PERIODICITY1=0\r\nPERIODTIME1=30\r\n"
               "PERIODICITY2=2\r\nPERIODTIME2=08:00\r\n"
               "PERIODICITY3=11\r\nPERIODTIME3=31 1X:00\r\n");

    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    // One bad slot makes the exit code kExitFailure, but the good slots are still printed.
    EXPECT_EQ(RunCommandLine({"next-run"}, in, out, err), kExitFailure);
    EXPECT_EQ(out.str(),
              "T1: 11.12.2026 09:00:05 Периодически\n"
              "T2: 14.12.2026 08:00:00 Рабочие дни (Пн-Пт)\n");
    const std::string errors = err.str();
    EXPECT_EQ(errors.rfind("T3: ", 0), 0u) << errors;
    // Exactly one error line is printed, and it begins with slot 3's name.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1);
}

TEST(CliNextRun, NumbersOutOfRangeAreUnreadableNeverWrapped) {
    test::TempDir home;
    test::ScopedEnv env("VARDEX_HOME", home.path());
    test::ScopedClock clock(MakeLocal(2026, 12, 11, 9, 0, 5));
    const struct {
        const char* ini;
        const char* error;
    } cases[] = {
        {"PERIODICITY1=0\r\nPERIODTIME1=9223372036854775807\r\n", "Неверное число минут"},
        {"PERIODICITY1=0\r\nPERIODTIME1=-30\r\n", "Неверное число минут"},
        {"PERIODICITY1=4294967296\r\nPERIODTIME1=30\r\n", "неверная периодичность \"4294967296\""},
        {"PERIODICITY1=4294967297\r\nPERIODTIME1=10:00\r\n",
         "неверная периодичность \"4294967297\""},
        {"PERIODICITY1=12\r\nPERIODTIME1=10:00\r\n", "неверная периодичность \"12\""},
    };
    for (const auto& c : cases) {
        home.write("vardex.ini", c.ini);
        // `vardex status` shows the same schedule after the settings check.
        for (const CommandArgs& args : {CommandArgs{"next-run"}, CommandArgs{"status"}}) {
            std::istringstream in;
            std::ostringstream out;
            std::ostringstream err;
            EXPECT_EQ(RunCommandLine(args, in, out, err), kExitFailure) << c.ini;
            // The bad slot prints nothing on standard output, and its error line is the first line
            // on the error stream.
            EXPECT_EQ(out.str().find("T1: "), std::string::npos) << out.str();
            EXPECT_EQ(err.str().rfind("T1: не удалось вычислить время запуска: ", 0), 0u)
                << err.str();
            EXPECT_NE(err.str().find(c.error), std::string::npos) << err.str();
        }
    }
}

TEST(CliNextRun, UnusedSlotsAreSkipped) {
    test::TempDir home;
    test::ScopedEnv env("VARDEX_HOME", home.path());
    test::ScopedClock clock(MakeLocal(2026, 12, 11, 9, 0, 5));
    // PERIODICITY2=-1 marks slot 2 unused, so it gets no line and no error. Slot 1 runs daily at
    // 10:00, and since it is 09:00:05, that run falls later today.
    home.write("vardex.ini", "PERIODICITY1=1\r\nPERIODTIME1=10:00\r\nPERIODICITY2=-1\r\n");

    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunCommandLine({"next-run"}, in, out, err), kExitOk);
    EXPECT_EQ(out.str(), "T1: 11.12.2026 10:00:00 Ежедневно\n");
    EXPECT_EQ(err.str(), "");
}

// Servers are set up with `vardex config`, which writes no keys for the slots nobody
// uses: the settings check and the schedule must both pass over such a slot.
TEST(CliNextRun, SettingsCheckAndScheduleAgreeOnSlotsWithoutKeys) {
    test::TempDir home;
    test::ScopedEnv env("VARDEX_HOME", home.path());
    test::ScopedClock clock(MakeLocal(2026, 12, 11, 9, 0, 5));
    // Only slot 1 and the global keys are written, and slots 2 onward have no keys. Status must
    // pass the settings check and print the version, slot 1, and the "not running" line.
    home.write("vardex.ini",
               "PERIODICITY1=1\r\nPERIODTIME1=10:00\r\nREESTRDIR1=/srv\r\nSTORAGEPERIOD1=0\r\n"
               "FILELOG=/tmp/v.log\r\nTIMEOUTZ=1\r\nSKZI_TYPE=3\r\nSTART_TYPE=2\r\n"
               "ALIVE=0\r\nMAILERR=0\r\n");

    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunCommandLine({"status"}, in, out, err), kExitOk);
    EXPECT_EQ(out.str(), std::string("vardex ") + VARDEX_VERSION +
                             "\nT1: 11.12.2026 10:00:00 Ежедневно\nНе запущен\n");
    EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace vardex
