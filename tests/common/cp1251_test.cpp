#include "common/cp1251.h"

#include <gtest/gtest.h>

namespace vardex {
namespace {

TEST(Cp1251, RussianTextRoundTrips) {
    const std::string utf8 = "Реестр Роскомнадзора: ёЁ №5";
    const std::string cp = Utf8ToCp1251(utf8);
    EXPECT_EQ(cp,
              "\xD0\xE5\xE5\xF1\xF2\xF0 \xD0\xEE\xF1\xEA\xEE\xEC\xED\xE0\xE4\xE7\xEE\xF0\xE0: "
              "\xB8\xA8 \xB9"
              "5");
    EXPECT_EQ(Cp1251ToUtf8(cp), utf8);
}

TEST(Cp1251, UnconvertibleInputBecomesQuestionMarkAndNothingElseIsLost) {
    // 0x98 is the one byte Windows-1251 leaves undefined.
    EXPECT_EQ(Cp1251ToUtf8("a\x98\xC0z"), "a?Аz");
    // A Chinese character and a stray continuation byte have no Windows-1251 form.
    EXPECT_EQ(Utf8ToCp1251("x中y\x80z"), "x?y?z");
    EXPECT_EQ(Utf8ToCp1251(std::string("a\0b", 3)), std::string("a\0b", 3));
}

}  // namespace
}  // namespace vardex
