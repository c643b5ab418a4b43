/*
 * Checks VersionValue, which packs a dotted four-piece version into one unsigned 64-bit number for
 * ordering and rejects anything else with std::runtime_error. It also checks RunningVersion, whose
 * text starts with VARDEX_VERSION and has exactly four pieces.
 */
#include "common/program_version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace vardex {
namespace {

TEST(VersionValue, ComparesPieceByPieceAsNumbers) {
    const struct {
        const char* older;
        const char* newer;
    } cases[] = {
        {"1.6.0.9", "1.6.0.10"},  // numbers, not texts
        {"1.6.0.3", "1.7.0.0"},
        {"1.65535.0.0", "2.0.0.0"},
        {"0.1.0.0", "0.1.0.1"},
        {"1.6.0.3", "1.6.1.0"},
        {"9.9.9.9", "10.0.0.0"},
        // The top piece's highest bit set must not turn the value negative.
        {"32767.65535.65535.65535", "32768.0.0.0"},
        {"1.0.0.0", "65535.65535.65535.65535"},
    };
    for (const auto& c : cases) {
        EXPECT_LT(VersionValue(c.older), VersionValue(c.newer)) << c.older << " < " << c.newer;
    }
    EXPECT_EQ(VersionValue("1.6.0.3"), VersionValue("1.6.0.3"));
    EXPECT_EQ(VersionValue("1.2.3.4"), 0x0001'0002'0003'0004ULL);
    EXPECT_EQ(VersionValue("0.0.0.0"), 0u);
    // Leading zeros are accepted in any piece and do not change its value.
    EXPECT_EQ(VersionValue("01.002.0.00003"), VersionValue("1.2.0.3"));
}

// Anything after the fourth piece is ignored, even text that would be invalid there, but a flaw
// within the first four still throws.
TEST(VersionValue, PiecesAfterTheFourthAreNotLookedAt) {
    for (const char* text : {"1.6.0.3.0", "1.6.0.3.1", "1.6.0.3.", "1.6.0.3.beta", "1.6.0.3..",
                             "1.6.0.3.99999999999", "1.6.0.3.-1", "1.6.0.3.x\n"}) {
        EXPECT_EQ(VersionValue(text), VersionValue("1.6.0.3")) << '"' << text << '"';
    }
    EXPECT_LT(VersionValue("1.6.0.3"), VersionValue("1.7.0.3.1"));
    // The first four pieces are checked as ever, whatever follows them.
    for (const char* text : {"1.6.0.65536.0", "1.6.0.3x.0", "1.6..3.0", "1.6.0.3\n.0"}) {
        EXPECT_THROW(VersionValue(text), std::runtime_error) << '"' << text << '"';
    }
}

// Every piece must be one or more ASCII digits with a value of at most 65535; missing or empty
// pieces, signs, spaces, line endings and other scripts' digits all throw.
TEST(VersionValue, OnlyFourPiecesOfDigitsWithinSixteenBitsConvert) {
    for (const char* text :
         {"", "NOT_FOUND", "1.7", "1.6.0", ".1.6.0.3", "1.6..3", "1.6.0.x", "1.6.0.3x", "1.6.0.3\n",
          "1.6.0.3\r\n", " 1.6.0.3", "1.6.0.3 ", "1. 6.0.3",
          // Out of range: these used to wrap into other versions.
          "65536.0.0.0", "0.65536.0.0", "0.0.65536.0", "0.0.0.65536", "1.6.0.99999999999",
          // Signs.
          "0.-1.0.0", "-1.0.0.0", "+1.0.0.0", "1.+6.0.3",
          // Digits of other scripts are no decimal digits here.
          "1.\xD9\xA1.0.0"}) {
        EXPECT_THROW(VersionValue(text), std::runtime_error) << '"' << text << '"';
    }
    try {
        VersionValue("1.6.0.3\n");
        ADD_FAILURE() << "converted";
    } catch (const std::runtime_error& e) {
        // The message quotes the text with its newline shown as "?".
        EXPECT_STREQ(e.what(), "Неверный номер версии: \"1.6.0.3?\"");
    }
}

TEST(RunningVersion, IsTheBuildsVersionInFourPieces) {
    const std::string version = RunningVersion();
    EXPECT_EQ(version.rfind(VARDEX_VERSION, 0), 0u) << version;
    EXPECT_NO_THROW(VersionValue(version));
    EXPECT_EQ(std::count(version.begin(), version.end(), '.'), 3);
}

}  // namespace
}  // namespace vardex
