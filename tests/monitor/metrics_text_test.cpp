/*
 * Checks MetricsText by parsing its output with ReadPrometheusText and comparing every sample. It
 * also checks that WriteMetricsFile replaces an existing file and leaves nothing else in the
 * folder. The record's figures go out per slot, and only for the slots passed to MetricsText.
 */
#include "monitor/metrics_text.h"

#include "common/files.h"
#include "prometheus_text.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace vardex {
namespace {

TEST(MetricsText, EveryLineIsTextFormatAndEachFigureIsWhereItBelongs) {
    CycleRecord record;
    record.refusedSubmissions = 6;
    record.certNotAfter = 1'900'000'000;
    SlotCycles& first = record.slot(1);
    first.lastArchiveTime = 1'800'000'000;
    first.lastArchiveSize = 5'000'000'000ULL;
    first.lastArchiveEntries = 412'345;
    first.lastAttemptTime = 1'800'000'060;
    first.lastCyclePolls = 3;
    // Slot 2 has no archive time, size or entries, so the expected samples for it are only attempt
    // time, given-up cycles and polls.
    SlotCycles& second = record.slot(2);  // only failures so far
    second.lastAttemptTime = 1'800'000'500;
    second.givenUpCycles = 2;
    second.lastCyclePolls = 5;
    record.slot(3).givenUpCycles = 99;  // not used: not exported

    // The version holds a quote and a backslash, which must come out escaped inside the label
    // value, as the expected key shows.
    const auto samples = test::ReadPrometheusText(MetricsText(record, {1, 2}, "1.2.3-\"rc\"\\"));
    const std::map<std::string, double> expected = {
        {R"(vardex_build_info{version="1.2.3-\"rc\"\\"})", 1},
        {R"(vardex_last_archive_timestamp_seconds{slot="1"})", 1'800'000'000},
        {R"(vardex_last_attempt_timestamp_seconds{slot="1"})", 1'800'000'060},
        {R"(vardex_last_attempt_timestamp_seconds{slot="2"})", 1'800'000'500},
        {R"(vardex_last_archive_size_bytes{slot="1"})", 5'000'000'000.0},
        {R"(vardex_last_archive_entries{slot="1"})", 412'345},
        {R"(vardex_given_up_cycles{slot="1"})", 0},
        {R"(vardex_given_up_cycles{slot="2"})", 2},
        {R"(vardex_last_cycle_polls{slot="1"})", 3},
        {R"(vardex_last_cycle_polls{slot="2"})", 5},
        {"vardex_refused_submissions_total", 6},
        {"vardex_certificate_expiry_timestamp_seconds", 1'900'000'000},
    };
    // Slot 1 exports given_up_cycles 0 although the field was never set. Slot 3's 99 stays out
    // because only slots 1 and 2 are asked. The 5'000'000'000 size, beyond 32 bits, arrives whole
    // as a double.
    EXPECT_EQ(samples, expected);
}

TEST(MetricsText, TheFileIsReplacedWholeWithoutATemporaryFileLeftBehind) {
    test::TempDir dir;
    const std::string path = dir.write("vardex.prom", "old");
    WriteMetricsFile(path, MetricsText(CycleRecord{}, {1}, "1.0"));
    EXPECT_EQ(test::NamesInFolder(dir.path()), std::vector<std::string>{"vardex.prom"});
    const auto samples = test::ReadPrometheusText(ReadFileData(path));
    // An empty record has no certificate time, so that family is left out instead of written as
    // zero, while the refused-submissions counter is written as 0.
    EXPECT_EQ(samples.count("vardex_certificate_expiry_timestamp_seconds"), 0u);
    EXPECT_EQ(samples.at("vardex_refused_submissions_total"), 0);
}

}  // namespace
}  // namespace vardex
