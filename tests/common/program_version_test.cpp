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
        {"1.6.0.3", "1.7.0.0"},  {"1.65535.0.0", "2.0.0.0"}, {"0.1.0.0", "0.1.0.1"},
        {"1.6.0.3", "1.6.1.0"},  {"9.9.9.9", "10.0.0.0"},
    };
    for (const auto& c : cases) {
        EXPECT_LT(VersionValue(c.older), VersionValue(c.newer)) << c.older << " < " << c.newer;
    }
    EXPECT_EQ(VersionValue("1.6.0.3"), VersionValue("1.6.0.3"));
    EXPECT_EQ(VersionValue("1.2.3.4"), 0x0001'0002'0003'0004LL);
}

TEST(VersionValue, MinorAndBuildKeepOnly16Bits) {
    // 65536 wraps to 0 and so equals 0; the major and release pieces are not cut.
    EXPECT_EQ(VersionValue("1.65536.0.0"), VersionValue("1.0.0.0"));
    EXPECT_EQ(VersionValue("1.0.0.65537"), VersionValue("1.0.0.1"));
    EXPECT_EQ(VersionValue("1.0.2.0"), 0x0001'0000'0002'0000LL);
}

TEST(VersionValue, PiecesAfterTheFourthAreIgnored) {
    EXPECT_EQ(VersionValue("1.6.0.3.beta"), VersionValue("1.6.0.3"));
}

TEST(VersionValue, AMissingOrUnreadablePieceFails) {
    for (const char* text : {"", "1.7", "1.6.0", "1.6.0.3\n", "1.6.0.3\r\n", " 1.6.0.3", "1.6..3",
                             "1.6.0.x", "NOT_FOUND", "1.6.0.99999999999"}) {
        EXPECT_THROW(VersionValue(text), std::runtime_error) << '"' << text << '"';
    }
    try {
        VersionValue("1.6.0.3\n");
    } catch (const std::runtime_error& e) {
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
