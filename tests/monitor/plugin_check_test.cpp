/*
 * Checks the monitoring-plugin line and state that EvaluatePluginCheck builds from MonitorFacts,
 * and UnknownPluginCheck for a state that could not be read. Each case starts from healthy() and
 * changes one thing, so the whole line can be compared: the registry summary, then findings joined
 * by "; ", then performance data after " | ". The worst finding sets the state.
 */
#include "monitor/plugin_check.h"

#include "common/date_time.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <functional>

namespace vardex {
namespace {

using namespace std::chrono;

class PluginCheckTest : public ::testing::Test {
protected:
    // Slot 1 used, its archive of 1234 bytes two hours old, its last cycle saved with
    // three polls; the certificate ends in 100 days, CERTTIME 30.
    MonitorFacts healthy() const {
        MonitorFacts facts;
        facts.now = now;
        facts.usedSlots = {1, 2};
        facts.freshness =
            EvaluateFreshness(NewestArchive{1, "/r/R_1.zip", now - 2h, 1234}, 24, now);
        SlotCycles& slot = facts.record.slot(1);
        slot.lastAttemptTime = UnixSeconds(now - 2h);
        slot.lastResult = CycleResult::Saved;
        slot.lastCyclePolls = 3;
        facts.record.certNotAfter = UnixSeconds(now + days(100));
        facts.certWarnDays = 30;
        return facts;
    }

    test::ScopedTimeZone zone{"MSK-3"};
    const LocalTime now = MakeLocal(2027, 1, 15, 12, 0);
};

TEST_F(PluginCheckTest, EveryStateWithItsLine) {
    // Performance data: age 7200 s is the 2 h age, and 86400 is the 24 stale hours in seconds,
    // placed as the critical threshold. Empty fields between semicolons are unset thresholds, and
    // the last 0 is the minimum.
    const std::string perf = " | age=7200s;;86400;0 size=1234B;;;0 polls=3;;;0";
    // 10:00 is noon minus the archive's two hours, in the MSK-3 zone.
    const std::string registry = "реестр от 15.01.2027 10:00:00 (2 ч назад)";
    struct Case {
        const char* name;
        std::function<void(MonitorFacts&)> change;
        CheckState state;
        std::string line;
    };
    // Dates follow from now, 15.01.2027 12:00. 29 days on is 13.02.2027, inside CERTTIME 30, so a
    // warning. A key ending in 3 days, 18.01.2027, is reported instead of the later certificate
    // date. A day past is 14.01.2027 and critical.
    const Case cases[] = {
        {"healthy", [](MonitorFacts&) {}, CheckState::Ok, "VARDEX OK - " + registry + perf},
        {"given up",
         [](MonitorFacts& f) {
             // A given-up last cycle of slot 1 warns and names the slot as T1 together with the
             // count of consecutive given-up cycles.
             f.record.slot(1).lastResult = CycleResult::GivenUp;
             f.record.slot(1).givenUpCycles = 2;
         },
         CheckState::Warning,
         "VARDEX WARNING - " + registry + "; реестр не получен в последнем цикле T1 (подряд: 2)" +
             perf},
        {"an older given-up cycle of another slot does not count",
         [this](MonitorFacts& f) {
             // Slot 2 gave up an hour before slot 1 saved, and the state stays OK, so an older
             // given-up cycle is outweighed by a later saved one.
             f.record.slot(2).lastAttemptTime = UnixSeconds(now - 3h);
             f.record.slot(2).lastResult = CycleResult::GivenUp;
         },
         CheckState::Ok, "VARDEX OK - " + registry + perf},
        {"certificate ends within CERTTIME",
         [this](MonitorFacts& f) { f.record.certNotAfter = UnixSeconds(now + days(29)); },
         CheckState::Warning,
         "VARDEX WARNING - " + registry + "; срок действия сертификата истекает 13.02.2027" + perf},
        {"the private key ends first",
         [this](MonitorFacts& f) { f.record.keyNotAfter = UnixSeconds(now + days(3)); },
         CheckState::Warning,
         "VARDEX WARNING - " + registry + "; срок действия сертификата истекает 18.01.2027" + perf},
        {"certificate ended",
         [this](MonitorFacts& f) { f.record.certNotAfter = UnixSeconds(now - days(1)); },
         CheckState::Critical,
         "VARDEX CRITICAL - " + registry + "; срок действия сертификата истек 14.01.2027" + perf},
        {"stale",
         [this](MonitorFacts& f) {
             // 30 h is 108000 s, beyond 86400, so critical. 12:00 minus 30 h is 06:00 the day
             // before.
             f.freshness =
                 EvaluateFreshness(NewestArchive{1, "/r/R_1.zip", now - 30h, 1234}, 24, now);
         },
         CheckState::Critical,
         "VARDEX CRITICAL - реестр от 14.01.2027 06:00:00 (30 ч назад); реестр не обновлялся "
         "более 24 ч. | age=108000s;;86400;0 size=1234B;;;0 polls=3;;;0"},
        {"stale and given up: the worst sets the state",
         [this](MonitorFacts& f) {
             // Both findings appear, staleness first, and the state is the worse of critical and
             // warning.
             f.freshness =
                 EvaluateFreshness(NewestArchive{1, "/r/R_1.zip", now - 30h, 1234}, 24, now);
             f.record.slot(1).lastResult = CycleResult::GivenUp;
             f.record.slot(1).givenUpCycles = 9;
         },
         CheckState::Critical,
         "VARDEX CRITICAL - реестр от 14.01.2027 06:00:00 (30 ч назад); реестр не обновлялся "
         "более 24 ч.; реестр не получен в последнем цикле T1 (подряд: 9) | "
         "age=108000s;;86400;0 size=1234B;;;0 polls=3;;;0"},
        {"STALEHOURS 0: an old archive is no alarm",
         [this](MonitorFacts& f) {
             // With STALEHOURS 0 the age loses its critical threshold, leaving ;;;0. In the case
             // after it, with no archive, age and size drop out and only polls remain.
             f.freshness =
                 EvaluateFreshness(NewestArchive{1, "/r/R_1.zip", now - 30h, 1234}, 0, now);
         },
         CheckState::Ok,
         "VARDEX OK - реестр от 14.01.2027 06:00:00 (30 ч назад) | age=108000s;;;0 size=1234B;;;0 "
         "polls=3;;;0"},
        {"no archive",
         [](MonitorFacts& f) { f.freshness = EvaluateFreshness(std::nullopt, 24, f.now); },
         CheckState::Critical, "VARDEX CRITICAL - нет ни одного архива реестра | polls=3;;;0"},
        {"an archive dated ahead of the clock",
         [this](MonitorFacts& f) {
             // An archive a year ahead warns with its slot, date and path, while the registry
             // summary still comes from the two-hour-old archive.
             f.aheadOfClock = NewestArchive{1, "/r/R_2.zip", now + days(365), 10};
         },
         CheckState::Warning,
         "VARDEX WARNING - " + registry +
             "; время реестра T1 в будущем: 15.01.2028 12:00:00 (/r/R_2.zip), проверьте часы "
             "компьютера и время файла" +
             perf},
        {"the last archive of a slot shrank",
         [](MonitorFacts& f) { f.record.slot(2).volumeProblem = "в реестре нет ни одной записи"; },
         CheckState::Warning,
         "VARDEX WARNING - " + registry +
             "; последний реестр T2 подозрительно мал: в реестре нет ни одной записи" + perf},
        {"its signature did not verify",
         [](MonitorFacts& f) {
             // An unverified signature is critical, unlike a small archive, which only warns.
             f.record.slot(1).lastArchiveSigned = false;
             f.record.slot(1).signatureProblem = "в архиве нет подписи dump.xml.sig";
         },
         CheckState::Critical,
         "VARDEX CRITICAL - " + registry +
             "; подпись последнего реестра T1 не подтверждена: в архиве нет подписи "
             "dump.xml.sig" +
             perf},
        {"settings incomplete",
         [](MonitorFacts& f) {
             // Only the first settings finding appears in the line; the second is left out.
             f.settingsFindings = {"Не указан адрес электронной почты", "второе"};
         },
         CheckState::Critical,
         "VARDEX CRITICAL - " + registry +
             "; ошибка в настройках: Не указан адрес электронной почты" + perf},
    };
    // Each case starts again from healthy(), so no change carries over to the next case.
    for (const Case& c : cases) {
        MonitorFacts facts = healthy();
        c.change(facts);
        const PluginCheck check = EvaluatePluginCheck(facts);
        EXPECT_EQ(check.state, c.state) << c.name;
        EXPECT_EQ(check.line, c.line) << c.name;
    }
}

TEST_F(PluginCheckTest, UnknownKeepsToOneLine) {
    const PluginCheck check = UnknownPluginCheck("Файл /x не является\nобычным | файлом");
    // 3 is the UNKNOWN exit code of the plugin convention. The newline and the '|' each become a
    // space, since a '|' would start performance data, which gives three spaces between the last
    // two words.
    EXPECT_EQ(check.exitCode(), 3);
    EXPECT_EQ(check.line,
              "VARDEX UNKNOWN - состояние не прочитано: Файл /x не является обычным   файлом");
}

}  // namespace
}  // namespace vardex
