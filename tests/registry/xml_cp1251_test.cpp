#include "registry/xml_cp1251.h"

#include "common/cp1251.h"

#include <gtest/gtest.h>

namespace vardex {
namespace {

TEST(XmlCp1251, ConvertsEveryByteAsTheConverterDoes) {
    std::string all;
    for (int byte = 0; byte < 256; ++byte) {
        all += char(byte);
    }
    // Long runs of ASCII around the other bytes take the quick path.
    const std::string text = "0123456789abcdef" + all + "<url>http://x.ru/</url>Ж";
    std::string out(text.size() * kMaxUtf8PerCp1251, '\0');
    out.resize(Cp1251ToUtf8Into(text, out.data()));
    std::string expected = Cp1251ToUtf8(text);
    // The one byte without a character reads as U+FFFD, as the parser's table has it.
    const size_t undefined = expected.find('?', 16 + '?' + 1);
    ASSERT_NE(undefined, std::string::npos);
    expected.replace(undefined, 1, "\xEF\xBF\xBD");
    EXPECT_EQ(out, expected);
}

TEST(XmlCp1251, FindsTheDeclaredEncoding) {
    const std::pair<const char*, bool> cases[] = {
        {"<?xml version=\"1.0\" encoding=\"windows-1251\"?><r/>", true},
        {"<?xml version='1.0' encoding = 'CP1251' ?>", true},
        {"<?xml version=\"1.0\" encoding=\"Windows-1251\" standalone=\"yes\"?>", true},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><r a=\"windows-1251\"/>", false},
        {"<?xml version=\"1.0\"?><r encoding=\"windows-1251\"/>", false},
        {"<r/>", false},
        {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"windows-1251\"?>", false},
        {"<?xml version=\"1.0\" encoding=\"windows-1251", false},
    };
    for (const auto& [start, declared] : cases) {
        EXPECT_EQ(DeclaresCp1251(start), declared) << start;
    }
}

}  // namespace
}  // namespace vardex
