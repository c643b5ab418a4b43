/*
 * Checks the stored password form: EncodeStoredPassword gives only letters A to P, and
 * DecodeStoredPassword returns the password only when the stored text verifies, otherwise an empty
 * string.
 */
#include "settings/stored_password.h"

#include <gtest/gtest.h>

#include <vector>

namespace vardex {
namespace {

// A fixed encoding of "abc" ties the format to known output; its 70 letters are (3 + 32) * 2.
constexpr const char* kAbcStored =
    "BGCGDGJDADADBDFDADJDIDDDDGEGCDEDGGCGADEGGDJDGDDDGGHDEGCDIDFGBDHDGGHDCD";

TEST(StoredPassword, KnownValue) {
    EXPECT_EQ(EncodeStoredPassword("abc"), kAbcStored);
    EXPECT_EQ(DecodeStoredPassword(kAbcStored), "abc");
}

TEST(StoredPassword, RoundTripsAnyPassword) {
    for (const std::string& password :
         std::vector<std::string>{"p@ss w=rd;", "пароль", "x", std::string(200, 'q')}) {
        const std::string stored = EncodeStoredPassword(password);
        EXPECT_EQ(stored.find_first_not_of("ABCDEFGHIJKLMNOP"), std::string::npos);
        EXPECT_EQ(DecodeStoredPassword(stored), password);
    }
    // Russian letters are stored as their Windows-1251 bytes: one byte, four letters.
    EXPECT_EQ(EncodeStoredPassword("пароль").size(), (6 + 32) * 2u);
}

TEST(StoredPassword, EmptyPasswordIsSixtyFourLettersAndDecodesEmpty) {
    const std::string stored = EncodeStoredPassword("");
    EXPECT_EQ(stored.size(), 64u);
    EXPECT_EQ(DecodeStoredPassword(stored), "");
}

TEST(StoredPassword, AnythingThatDoesNotVerifyDecodesEmpty) {
    std::string changed = kAbcStored;
    // A changed first letter, a text cut short by two letters, lower case, empty text and plain
    // text all fail to verify, and a failure reads the same as an empty password.
    changed[0] = 'C';
    const std::string cases[] = {
        changed,
        std::string(kAbcStored).substr(0, 68),  // cut short
        "bgcgdg",
        "",
        "plain text password that someone typed in by hand, long enough",
    };
    for (const std::string& stored : cases) {
        EXPECT_EQ(DecodeStoredPassword(stored), "") << stored;
    }
}

TEST(StoredPassword, OddLastLetterIsIgnored) {
    // A trailing letter without a partner is dropped before decoding and does not spoil
    // verification.
    EXPECT_EQ(DecodeStoredPassword(std::string(kAbcStored) + "A"), "abc");
}

}  // namespace
}  // namespace vardex
