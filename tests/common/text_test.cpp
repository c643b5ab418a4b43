/*
 * Checks text helpers: word wrapping by UTF-8 character count with CRLF breaks, strict integer
 * parsing with an optional range, case-insensitive comparisons, splitting, trimming, and UTF-8
 * length and prefix by characters.
 */
#include "common/text.h"

#include <gtest/gtest.h>

namespace vardex {
namespace {

// Width counts characters, not bytes: Cyrillic letters take two bytes each, yet each line is held
// to 60 by Utf8Length. Lines fill greedily, so the first one ends at "не".
TEST(WrapText, ShortWordsFillLinesUpToTheWidth) {
    const std::string text =
        "Внимание! Не смог запустить сервис SrvVardex: Служба не ответила на запрос "
        "своевременно. Возможно, сертификат не установлен в системное хранилище.";
    const std::string wrapped = WrapText(text, 60);
    size_t start = 0;
    for (;;) {
        const size_t end = wrapped.find("\r\n", start);
        const std::string line = wrapped.substr(start, end - start);
        EXPECT_LE(Utf8Length(line), 60u) << line;
        EXPECT_FALSE(line.empty());
        if (end == std::string::npos) {
            break;
        }
        start = end + 2;
    }
    EXPECT_EQ(wrapped.substr(0, wrapped.find("\r\n")),
              "Внимание! Не смог запустить сервис SrvVardex: Служба не");
}

// Blank input gives "", an empty line between paragraphs survives, and any line ending becomes
// "\r\n". Runs of spaces inside a line are kept, and a word wider than the width stands unbroken
// on its own line.
TEST(WrapText, Cases) {
    const std::string longWord(70, 'a');
    const struct {
        std::string input;
        size_t width;
        std::string expected;
    } cases[] = {
        {"", 60, ""},
        {"  \r\n ", 60, ""},
        {"one two three", 7, "one two\r\nthree"},
        {"para one\n\npara two", 60, "para one\r\n\r\npara two"},
        {"see " + longWord + " now", 60, "see\r\n" + longWord + "\r\nnow"},
        {longWord, 60, longWord},
        {"a  b", 60, "a  b"},
        {" trimmed \r\n", 60, "trimmed"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WrapText(c.input, c.width), c.expected) << c.input;
    }
}

// Only an optional sign followed by digits parses; spaces around it, a double sign, trailing
// letters and overflow of long long give nullopt.
TEST(ParseInteger, AcceptsOnlyPlainDecimalIntegers) {
    const struct {
        const char* text;
        std::optional<long long> expected;
    } cases[] = {
        {"25", 25},
        {"-1", -1},
        {"+7", 7},
        {"0", 0},
        {"", {}},
        {"abc", {}},
        {"12a", {}},
        {" 1", {}},
        {"1 ", {}},
        {"+-1", {}},
        {"99999999999999999999", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseInteger(c.text), c.expected) << '"' << c.text << '"';
    }
}

// Both bounds are inclusive; 4294967307 is 11 plus 2^32, so a value that would pass after 32-bit
// wrapping is still refused.
TEST(ParseInteger, ANumberOutsideTheRangeIsUnreadable) {
    const struct {
        const char* text;
        std::optional<long long> expected;
    } cases[] = {
        {"0", 0},           {"11", 11},         {"12", {}}, {"-1", {}},
        {"4294967296", {}}, {"4294967307", {}}, {"x", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseInteger(c.text, 0, 11), c.expected) << '"' << c.text << '"';
    }
}

TEST(Text, CaseInsensitiveComparisonsAndSplitting) {
    EXPECT_TRUE(EqualsIgnoreCase("SMTPHost", "smtphost"));
    EXPECT_FALSE(EqualsIgnoreCase("SMTPHost", "SMTPHos"));
    EXPECT_TRUE(StartsWithIgnoreCase("R_2024.ZIP", "r_"));
    EXPECT_TRUE(EndsWithIgnoreCase("R_2024.ZIP", ".zip"));
    EXPECT_EQ(Split("a;b;;c", ';'), (std::vector<std::string>{"a", "b", "", "c"}));
    // Empty fields are kept, and an empty input gives one empty field, not none.
    EXPECT_EQ(Split("", ';'), (std::vector<std::string>{""}));
    EXPECT_EQ(Trim(" \t x y \r\n"), "x y");
    EXPECT_EQ(Utf8Length("Реестр"), 6u);
}

// maxChars counts characters, so a two-byte letter is never cut in half, and a limit beyond the
// length returns the whole text.
TEST(Text, Utf8PrefixCutsWholeCharacters) {
    const struct {
        std::string_view text;
        size_t maxChars;
        std::string_view expected;
    } cases[] = {
        {"Реестр", 3, "Рее"}, {"Реестр", 6, "Реестр"}, {"Реестр", 7, "Реестр"},
        {"abc", 0, ""},       {"aЖb", 2, "aЖ"},        {"", 5, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8Prefix(c.text, c.maxChars), c.expected) << c.text << " " << c.maxChars;
    }
}

}  // namespace
}  // namespace vardex
