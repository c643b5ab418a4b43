/*
 * Checks TokenFromGuid, which joins a GUID's five hyphen-separated groups in reverse order without
 * hyphens and throws std::invalid_argument on a text without those groups. It also checks
 * NewToken, whose 32 uppercase hex digits differ on each of 100 calls.
 */
#include "common/token.h"

#include <gtest/gtest.h>

#include <set>

namespace vardex {
namespace {

TEST(Token, GuidGroupsInReverseOrder) {
    EXPECT_EQ(TokenFromGuid("12345678-9ABC-DEF0-1234-56789ABCDEF0"),
              "56789ABCDEF01234DEF09ABC12345678");
    EXPECT_THROW(TokenFromGuid("12345678"), std::invalid_argument);
}

TEST(Token, NewTokensAreUpperHexAndDistinct) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string token = NewToken();
        ASSERT_EQ(token.size(), 32u);
        EXPECT_EQ(token.find_first_not_of("0123456789ABCDEF"), std::string::npos) << token;
        seen.insert(token);
    }
    EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
}  // namespace vardex
