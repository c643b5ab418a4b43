/*
 * Checks both directions between UTF-8 and Windows-1251. The lenient pair turns each character or
 * byte with no counterpart into one "?" and keeps everything else, embedded NUL bytes included.
 * The exact direction throws Cp1251Error naming the first character or byte it cannot keep and its
 * position.
 */
#include "common/cp1251.h"

#include <gtest/gtest.h>

namespace vardex {
namespace {

TEST(Cp1251, RussianTextRoundTrips) {
    const std::string utf8 = "Реестр Роскомнадзора: ёЁ №5";
    const std::string cp = Utf8ToCp1251(utf8);
    // The expected value is the Windows-1251 bytes; the literal is split before "5" so that digit
    // is not read as part of the preceding hex escape.
    EXPECT_EQ(cp,
              "\xD0\xE5\xE5\xF1\xF2\xF0 \xD0\xEE\xF1\xEA\xEE\xEC\xED\xE0\xE4\xE7\xEE\xF0\xE0: "
              "\xB8\xA8 \xB9"
              "5");
    EXPECT_EQ(Cp1251ToUtf8(cp), utf8);
}

TEST(Cp1251, UnconvertibleInputBecomesQuestionMarkAndNothingElseIsLost) {
    // 0x98 is the one byte Windows-1251 leaves undefined.
    EXPECT_EQ(Cp1251ToUtf8("a\x98\xC0z"), "a?Аz");
    // Each bad byte stands for one "?" by itself, so three bad bytes, such as the surrogate's,
    // give three marks; the NUL case checks the length survives.
    const struct {
        std::string utf8;
        std::string expected;
    } cases[] = {
        // A Chinese character and a stray continuation byte have no Windows-1251 form.
        {"x中y\x80z", "x?y?z"},
        {"pass✓word", "pass?word"},
        {"😀!", "?!"},
        // A malformed byte stands for itself alone, whatever it seems to lead.
        {"\xFFuser", "?user"},
        {"\xF0user", "?user"},
        {std::string("\xE2\x9C") + "ab", "??ab"},
        {"\xED\xA0\x80x", "???x"},  // a surrogate
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToCp1251(c.utf8), c.expected) << c.utf8;
    }
}

TEST(Cp1251, ExactConversionRefusesWhatItCannotKeepAndNamesIt) {
    EXPECT_EQ(Utf8ToCp1251Exact("Ёж №5"),
              "\xA8\xE6 \xB9"
              "5");
    // Positions count characters from 1, not bytes: "😀" is reported at 3 though "Ёж" before it
    // takes four bytes.
    const struct {
        std::string utf8;
        std::string error;
    } cases[] = {
        {"pass✓word", "символ «✓» (U+2713) в позиции 5 нельзя записать в кодировке Windows-1251"},
        {"Ёж😀", "символ «😀» (U+1F600) в позиции 3 нельзя записать в кодировке Windows-1251"},
        {"\xFFuser", "недопустимый байт UTF-8 0xFF в позиции 1"},
        {"ab\xE2\x9C", "недопустимый байт UTF-8 0xE2 в позиции 3"},
        {"\xC0\xAF", "недопустимый байт UTF-8 0xC0 в позиции 1"},  // an overlong "/"
    };
    for (const auto& c : cases) {
        try {
            Utf8ToCp1251Exact(c.utf8);
            ADD_FAILURE() << c.utf8;
        } catch (const Cp1251Error& e) {
            EXPECT_EQ(e.what(), c.error);
        }
    }
}

}  // namespace
}  // namespace vardex
