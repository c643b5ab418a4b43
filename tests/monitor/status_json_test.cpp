/*
 * Checks that StatusJson writes a MonitorFacts, its plugin check and the StatusParts as JSON whose
 * fields read back to the expected values through test::ReadJson's Python expressions over d. The
 * fixture fixes a local noon in one zone and fills two used slots. Slot 3 has a fresh archive and
 * a schedule problem, and slot 1 is given up with a run an hour ahead. Each read compares exact
 * JSON text, so times are checked as Unix seconds relative to now, and strings with quotes check
 * the escaping.
 */
#include "monitor/status_json.h"

#include "common/date_time.h"
#include "json_reading.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace vardex {
namespace {

using namespace std::chrono;

// The text as json.dumps writes it, for texts whose only special characters are quotes.
std::string Quoted(const std::string& text) {
    // Every character but the double quote is copied as is, backslashes included, so the result
    // matches only for texts without backslashes or control characters.
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c == '"' ? std::string("\\\"") : std::string(1, c);
    }
    return quoted + "\"";
}

class StatusJsonTest : public ::testing::Test {
protected:
    StatusJsonTest() {
        facts.now = now;
        facts.usedSlots = {1, 3};
        // An archive 90 seconds old against a 24-hour bound reads back as not stale, with
        // age_seconds 90.
        facts.freshness = EvaluateFreshness(
            NewestArchive{3, "/srv/\"r\"/R_2.zip", now - 90s, 5'000'000'000ULL}, 24, now);
        // Slot 3 has no next time but a problem text, which reads back as next_run null beside
        // next_run_problem.
        facts.nextRuns = {{1, now + 1h, ""}, {3, std::nullopt, "неверное время \"25:00\""}};
        facts.settingsFindings = {"Строка 3 расписания: неверное время \"25:00\""};
        SlotCycles& third = facts.record.slot(3);
        third.lastArchivePath = "/srv/\"r\"/R_2.zip";
        third.lastArchiveTime = UnixSeconds(now - 90s);
        third.lastArchiveSize = 5'000'000'000ULL;
        third.lastAttemptTime = UnixSeconds(now - 60s);
        third.lastResult = CycleResult::Saved;
        third.lastCyclePolls = 2;
        facts.record.slot(1).lastResult = CycleResult::GivenUp;
        facts.record.slot(1).givenUpCycles = 1;
        facts.record.refusedSubmissions = 4;
        facts.record.certNotAfter = 1'900'000'000;
    }

    // The POSIX zone MSK-3 is three hours east of UTC. Members initialise in declaration order, so
    // declaring the zone before now sets it before MakeLocal runs.
    test::ScopedTimeZone zone{"MSK-3"};
    const LocalTime now = MakeLocal(2027, 1, 15, 12, 0);
    MonitorFacts facts;
};

TEST_F(StatusJsonTest, ReadsBackWithEveryFact) {
    // The local stamps 11:59:50 and 10:00:00 read back as nowSeconds - 10 and nowSeconds - 7200.
    StatusParts parts{"1.2.3",
                      LoopFacts{4242, "ожидание T1 до 15.01.2027 13:00:00", "15.01.2027 11:59:50"},
                      StartFailureFacts{"15.01.2027 10:00:00", 3, "нет сертификата"}};
    const PluginCheck check = EvaluatePluginCheck(facts);
    const std::string json = StatusJson(facts, check, parts);
    const std::int64_t nowSeconds = UnixSeconds(now);
    EXPECT_EQ(nowSeconds, 1'800'003'600);  // 2027-01-15 09:00:00 UTC

    struct Read {
        const char* expression;
        std::string value;
    };
    // Expected values are exact JSON text with ", " and ": " separators, so key order within
    // objects is checked along with the values.
    const Read reads[] = {
        {"d['version']", "\"1.2.3\""},
        {"d['time']", std::to_string(nowSeconds)},
        {"d['check']",
         "{\"state\": \"CRITICAL\", \"exit_code\": 2, \"line\": " + Quoted(check.line) + "}"},
        {"[d['stale'], d['stale_hours']]", "[false, 24]"},
        {"d['newest_archive']", "{\"slot\": 3, \"path\": \"/srv/\\\"r\\\"/R_2.zip\", \"time\": " +
                                    std::to_string(nowSeconds - 90) +
                                    ", \"age_seconds\": 90, \"size_bytes\": 5000000000}"},
        {"[s['slot'] for s in d['slots']]", "[1, 3]"},
        {"d['slots'][0]['next_run'] - d['time']", "3600"},
        {"[d['slots'][0]['last_result'], d['slots'][0]['given_up_cycles'], "
         "d['slots'][0]['last_archive_path'], d['slots'][0]['last_archive_time']]",
         "[\"given_up\", 1, null, null]"},
        {"[d['slots'][1]['next_run'], d['slots'][1]['next_run_problem']]",
         "[null, \"неверное время \\\"25:00\\\"\"]"},
        {"[d['slots'][1][k] for k in ('last_archive_size_bytes', 'last_archive_entries', "
         "'last_result', 'last_cycle_polls')]",
         "[5000000000, null, \"saved\", 2]"},
        {"d['slots'][1]['last_attempt_time']", std::to_string(nowSeconds - 60)},
        {"[d['refused_submissions'], d['certificate_not_after'], d['private_key_not_after']]",
         "[4, 1900000000, null]"},
        {"d['settings_findings']", "[\"Строка 3 расписания: неверное время \\\"25:00\\\"\"]"},
        {"[d['running'], d['loop']]",
         "[true, {\"pid\": 4242, \"status\": \"ожидание T1 до 15.01.2027 13:00:00\", "
         "\"updated\": " +
             std::to_string(nowSeconds - 10) + "}]"},
        {"d['start_failures']", "{\"since\": " + std::to_string(nowSeconds - 7200) +
                                    ", \"attempts\": 3, \"reason\": \"нет сертификата\"}"},
        {"d['archive_ahead_of_clock']", "null"},
    };
    for (const Read& read : reads) {
        EXPECT_EQ(test::ReadJson(json, read.expression), read.value) << read.expression;
    }
}

TEST_F(StatusJsonTest, WithoutArchiveLoopOrFailuresThoseAreNull) {
    // Only freshness changes, so the rest of the fixture still gives exit code 2.
    facts.freshness = EvaluateFreshness(std::nullopt, 24, now);
    const std::string json =
        StatusJson(facts, EvaluatePluginCheck(facts), StatusParts{"1.2.3", {}, {}});
    EXPECT_EQ(test::ReadJson(json,
                             "[d['newest_archive'], d['running'], d['loop'], "
                             "d['start_failures'], d['check']['exit_code']]"),
              "[null, false, null, null, 2]");
}

}  // namespace
}  // namespace vardex
