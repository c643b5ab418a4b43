#include "lists/string_set.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

namespace vardex {
namespace {

std::vector<std::string> Texts(const StringSet& set) {
    std::vector<std::string> texts;
    set.forEach([&](std::string_view text) { texts.emplace_back(text); });
    return texts;
}

// Texts fill several blocks, some to their very end, and an empty text follows a full
// block; each must come back whole and in order, however its block and offset were packed.
TEST(StringSet, SortsAndDropsRepeatsAcrossBlocks) {
    StringSet set;
    std::vector<std::string> expected;
    for (int round = 0; round < 2; ++round) {
        for (char c = 'h'; c >= 'c'; --c) {
            const std::string text(4 << 20, c);
            ASSERT_TRUE(set.add(text));
            if (round == 0) {
                expected.insert(expected.begin(), text);
            }
        }
        ASSERT_TRUE(set.add(""));
    }
    ASSERT_TRUE(set.add("a"));
    expected.insert(expected.begin(), {"", "a"});
    set.sortUnique();
    EXPECT_EQ(set.size(), expected.size());
    EXPECT_TRUE(Texts(set) == expected);
}

// The sort goes eight bytes at a time; texts that end inside those bytes, hold zero bytes
// or high ones, or agree for hundreds of bytes must still come out as their bytes compare.
TEST(StringSet, SortsByTheBytesWhereverTextsPart) {
    std::mt19937 random(7);
    const std::string alphabet("ab\0\xFF", 4);
    const std::string longPrefix(300, 'p');
    std::set<std::string> expected;
    StringSet set;
    for (int i = 0; i < 5000; ++i) {
        std::string text = i % 3 == 0 ? longPrefix : i % 3 == 1 ? longPrefix.substr(0, 8) : "";
        const size_t length = random() % 20;
        for (size_t j = 0; j < length; ++j) {
            text += alphabet[random() % alphabet.size()];
        }
        expected.insert(text);
        ASSERT_TRUE(set.add(text));
    }
    set.sortUnique();
    EXPECT_TRUE(Texts(set) == std::vector<std::string>(expected.begin(), expected.end()));
}

TEST(StringSet, TakesTextsUpToItsBound) {
    StringSet set;
    EXPECT_TRUE(set.add(std::string(StringSet::kLongestText, 'x')));
    EXPECT_FALSE(set.add(std::string(StringSet::kLongestText + 1, 'y')));
    EXPECT_TRUE(set.add("after"));
    set.sortUnique();
    const std::vector<std::string> texts = Texts(set);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "after");
    EXPECT_EQ(texts[1].size(), StringSet::kLongestText);
}

}  // namespace
}  // namespace vardex
