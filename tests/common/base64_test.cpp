#include "common/base64.h"

#include <gtest/gtest.h>

#include <random>

namespace vardex {
namespace {

TEST(Base64, EncodesWithFillingAndNoLineBreaks) {
    EXPECT_EQ(Base64Encode(""), "");
    EXPECT_EQ(Base64Encode("a"), "YQ==");
    EXPECT_EQ(Base64Encode("ab"), "YWI=");
    EXPECT_EQ(Base64Encode("abc"), "YWJj");
    EXPECT_EQ(Base64Encode(std::string("\xFB\xFF\x00", 3)), "+/8A");
    const std::string encoded = Base64Encode(std::string(1000, 'x'));
    EXPECT_EQ(encoded.size(), 4 * ((1000 + 2) / 3));
    EXPECT_EQ(encoded.find('\n'), std::string::npos);
}

TEST(Base64, DecodesLeniently) {
    struct Case {
        std::string text;
        std::string bytes;
    };
    const Case cases[] = {
        {"YWJj", "abc"},    {"YW\r\nJj", "abc"}, {"YQ==", "a"},
        {"YWI=", "ab"},     {"YQ", ""},  // unfinished group without filling
        {"YWJjYQ", "abc"},               // the unfinished tail gives nothing
        {"YQ==YWJj", "a"},               // text after the first "=" is ignored
        {"YQ=x", "a"},                   // "=" in the third place ends at once
        {"=YQ==", "a"},                  // "=" in the first place is skipped
        {"Y=Q==", "a"},                  // and in the second place too
        {"Y W*J j", "abc"},              // characters outside the alphabet are skipped
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Base64Decode(c.text), c.bytes) << c.text;
    }
}

TEST(Base64, RoundTripsAllByteValues) {
    std::string bytes;
    for (int i = 0; i < 256; ++i) {
        bytes += static_cast<char>(i);
    }
    for (size_t length = 0; length <= bytes.size(); length += 37) {
        EXPECT_EQ(Base64Decode(Base64Encode(bytes.substr(0, length))), bytes.substr(0, length));
    }
}

// The streaming decoder must not depend on where the archive's text was cut.
TEST(Base64, StreamingDecoderGivesTheSameBytesForAnySplit) {
    std::mt19937 random(42);
    std::string bytes(500, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(random());
    }
    std::string text = Base64Encode(bytes);
    for (size_t i = 76; i < text.size(); i += 78) {
        text.insert(i, "\r\n");
    }
    const std::string texts[] = {text, "YWI=", "YQ==tail", "YWJjYQ", "=Y=Q==x"};
    for (const std::string& whole : texts) {
        const std::string expected = Base64Decode(whole);
        for (size_t cut1 = 0; cut1 <= whole.size(); cut1 += (whole.size() > 50 ? 7 : 1)) {
            for (size_t cut2 = cut1; cut2 <= whole.size(); cut2 += (whole.size() > 50 ? 13 : 1)) {
                Base64StreamDecoder decoder;
                std::string out;
                decoder.feed(std::string_view(whole).substr(0, cut1), out);
                decoder.feed(std::string_view(whole).substr(cut1, cut2 - cut1), out);
                decoder.feed(std::string_view(whole).substr(cut2), out);
                ASSERT_EQ(out, expected) << whole << " cut at " << cut1 << "," << cut2;
            }
        }
    }
}

}  // namespace
}  // namespace vardex
