#include "crypto/dn_names.h"

#include <gtest/gtest.h>

namespace vardex {
namespace {

TEST(GetDNField, TakesTheFirstComponentWithTheExactKey) {
    struct Case {
        std::string name;
        std::string key;
        std::string value;
    };
    const Case cases[] = {
        {"CN=A,O=B,INN=C", "INN", "C"},
        {"CN=A,O=B,INN=C", "inn", ""},
        {"CN=A,O=B,INN=C", "O", "B"},
        {"CN=A,O=B,O=D", "O", "B"},
        {"CN=A,INNLE=7,INN=8", "INN", "8"},
        {"CN=A, O = B ,E=q", "O", " B "},
        {"CN=A,O=ООО \"Ромашка, Лютик\",E=q", "O", "ООО \"Ромашка"},
        {"CN=A,unstructuredName=x,y,z,E=q", "unstructuredName", "x,y,z"},
        {"CN=A,unstructuredName=x,y,z,E=q", "E", "q"},
        {"CN=A,unstructuredName=x,y", "unstructuredName", "x,y"},
        {"CN=A,1.2.840.113549.1.9.2=xy=z", "1.2.840.113549.1.9.2", ""},
        {"CN=A,O=B", "E", ""},
        {"", "CN", ""},
        {"no components", "CN", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetDNField(c.name, c.key), c.value) << c.name << " / " << c.key;
    }
}

TEST(GetDNField, DecodesEscapedUtf8OfOtherLibraries) {
    EXPECT_EQ(GetDNField("CN=\\xD0\\x9F\\xD1\\x80,O=B", "CN"), "Пр");
}

TEST(DecodeEscapedUtf8, DecodesEscapesAndKeepsTheRest) {
    EXPECT_EQ(DecodeEscapedUtf8("\\xD0\\x9F\\xD1\\x80"), "Пр");
    EXPECT_EQ(DecodeEscapedUtf8("ab\\xD0\\x9F\\xD1\\x80"), "abПр");
    EXPECT_EQ(DecodeEscapedUtf8("plain"), "plain");
    EXPECT_EQ(DecodeEscapedUtf8("\\x00a\\xZZb"), "ab");    // zero byte and non-hex dropped
    EXPECT_EQ(DecodeEscapedUtf8("\\xE2\\x82\\xAC"), "€");  // in Windows-1251 too
    EXPECT_EQ(DecodeEscapedUtf8("\\xE4\\xB8\\xAD"), "?");  // not in Windows-1251
}

TEST(SerialTexts, WriteBytesMostSignificantFirst) {
    const std::string serial("\x01\x0A\xFF", 3);
    EXPECT_EQ(SerialToHex(serial), "010AFF");
    EXPECT_EQ(SerialToColonHex(SerialToHex(serial)), "01:0A:FF");
    EXPECT_EQ(SerialToHexSpaced(std::string("\x01\x0A\xFF\x10\x20", 5)), "010A FF10 20");
    EXPECT_EQ(SerialToHexSpaced(std::string("\x01\x0A\xFF\x10", 4)), "010A FF10");
    EXPECT_EQ(SerialToHex(""), "");
    EXPECT_EQ(SerialToColonHex(""), "");
}

TEST(FileTimeToUnix, CountsFrom1970AndTruncatesTowardZero) {
    EXPECT_EQ(FileTimeToUnix(116444736000000000LL), 0);
    EXPECT_EQ(FileTimeToUnix(116444736000000000LL + 10000000), 1);
    EXPECT_EQ(FileTimeToUnix(116444736000000000LL + 19999999), 1);
    EXPECT_EQ(FileTimeToUnix(116444736000000000LL - 19999999), -1);
}

}  // namespace
}  // namespace vardex
