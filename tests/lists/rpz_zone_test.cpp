/*
 * Checks the RPZ zone serial in both directions: RpzSerial derives it from a registry update time,
 * the serial of the zone being replaced and a fallback clock, and ReadRpzSerial recovers it from a
 * zone file already on disk. Both tests are table-driven and print the failing input.
 */
#include "lists/rpz_zone.h"

#include "common/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vardex {
namespace {

// Fallback clock for RpzSerial; every case whose time cannot be used expects exactly this value.
constexpr std::int64_t kNow = 1800000000;

// The offset is applied first: 10:00+03:00 is 07:00 UTC, 1797058800; Z is three hours later,
// 1797058800+10800=1797069600; -01:30 adds 5400 more, 1797075000, with the fraction dropped. A
// serial not above the previous one becomes previous+1, which wraps 4294967295 to 0.
TEST(RpzZone, TheSerialIsTheUpdateTimeInUtcAndNeverFallsBehindTheZoneItReplaces) {
    const struct {
        const char* updateTime;
        std::optional<std::uint32_t> previous;
        std::uint32_t serial;
    } cases[] = {
        {"2026-12-12T10:00:00+03:00", std::nullopt, 1797058800},  // 07:00 UTC
        {"2026-12-12T10:00:00Z", std::nullopt, 1797069600},
        {"2026-12-12T10:00:00.123-01:30", std::nullopt, 1797075000},
        {"2026-12-12T10:00:00+03:00", 1797000000, 1797058800},
        {"2026-12-12T10:00:00+03:00", 1797058800, 1797058801},  // the same dump again
        {"2026-12-12T10:00:00+03:00", 1900000000, 1900000001},  // an older dump after a newer
        {"2026-12-12T10:00:00+03:00", 4294967295u, 0},          // wraps, still "greater"
        {"u\nflush ruleset", std::nullopt, std::uint32_t(kNow)},
        {"2300-01-01T00:00:00Z", std::nullopt, std::uint32_t(kNow)},  // beyond 32 bits
        {"1960-01-01T00:00:00Z", std::nullopt, std::uint32_t(kNow)},
        {"", 1900000000, 1900000001},
    };
    // An unusable time falls back to kNow, which is still raised to previous+1 when it is not
    // above the previous serial, as the empty case with 1900000000 shows.
    for (const auto& c : cases) {
        EXPECT_EQ(RpzSerial(c.updateTime, c.previous, kNow), c.serial)
            << c.updateTime << " after " << c.previous.value_or(0);
    }
}

// A serial wider than 32 bits, an SOA cut short and text with no SOA all give nullopt, as a
// missing file does.
TEST(RpzZone, ReadsTheSerialOfAZoneItWroteAndNothingElse) {
    test::TempDir dir;
    const struct {
        const char* text;
        std::optional<std::uint32_t> serial;
    } cases[] = {
        {"; Реестр от x\n$TTL 300\n@ IN SOA localhost. root.localhost. 1797058800 3600 600 "
         "86400 300\n@ IN NS localhost.\n",
         1797058800},
        {"; Реестр от x\n$TTL 300\n@ IN SOA localhost. root.localhost. 99999999999 3600\n",
         std::nullopt},
        {"; Реестр от x\n$TTL 300\n@ IN SOA localhost. root.localhost. 12", std::nullopt},
        {"garbage", std::nullopt},
    };
    for (const auto& c : cases) {
        WriteFileData(c.text, dir.file("rpz.zone"), true);
        EXPECT_EQ(ReadRpzSerial(dir.file("rpz.zone")), c.serial) << c.text;
    }
    EXPECT_EQ(ReadRpzSerial(dir.file("missing.zone")), std::nullopt);

    // Only the folder's own file: not one a link points to, not a FIFO to wait on.
    WriteFileData(cases[0].text, dir.file("elsewhere.zone"), true);
    ASSERT_EQ(::symlink(dir.file("elsewhere.zone").c_str(), dir.file("link.zone").c_str()), 0);
    EXPECT_EQ(ReadRpzSerial(dir.file("link.zone")), std::nullopt);
    // The FIFO has no writer, so a reader that opened and read it would block the test instead of
    // returning.
    ASSERT_EQ(::mkfifo(dir.file("fifo.zone").c_str(), 0600), 0);
    EXPECT_EQ(ReadRpzSerial(dir.file("fifo.zone")), std::nullopt);
}

}  // namespace
}  // namespace vardex
