#include "lists/domain_name.h"

#include <gtest/gtest.h>
#include <idn2.h>

namespace vardex {
namespace {

TEST(DomainName, GivesTheAsciiFormOrNothing) {
    const struct {
        std::string value;
        std::optional<std::string> ascii;
    } cases[] = {
        {"Example.COM", "example.com"},
        {" www.example.com. \n", "www.example.com"},
        {"пример.рф", "xn--e1afmkfd.xn--p1ai"},
        {"Пример.РФ.", "xn--e1afmkfd.xn--p1ai"},             // mapped to lower case
        {"xn--e1afmkfd.xn--p1ai", "xn--e1afmkfd.xn--p1ai"},  // already ASCII
        {"казино.su", "xn--80aodfsg.su"},
        {"faß.de", "xn--fa-hia.de"},  // the strict mapping keeps ß
        {"my_host.example.ru", "my_host.example.ru"},
        {"", std::nullopt},
        {".", std::nullopt},
        {"bad name.ru", std::nullopt},
        {"tab\there.ru", std::nullopt},
        {std::string(70, 'a') + "\xD1\x8F.ru", std::nullopt},  // a label too long for DNS
        {"\xD0\xBF\xD1.ru", std::nullopt},                     // not UTF-8
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DomainToAscii(c.value), c.ascii) << c.value;
    }
}

TEST(DomainName, ReducesAUrlOrAPortToTheHostName) {
    const struct {
        std::string_view value;
        std::string_view host;
    } cases[] = {
        {"http://host.example/path", "host.example"},
        {"HTTPS://user:secret@host.example:8443/a@b?c#d", "host.example"},
        {"host.example:8080", "host.example"},
        {"пример.рф:443", "пример.рф"},
        {"host.example", "host.example"},
        {"host.example:http", "host.example:http"},      // no port: left to fail as a name
        {"host.example:123456", "host.example:123456"},  // too long for one
        {"://host.example", "://host.example"},
        {"a b://host.example", "a b://host.example"},
        {"[::1]:80", "[::1]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HostOfNameValue(c.value), c.host) << c.value;
    }
}

// Russian names take a quicker path than libidn2's; both must give the same form, and a
// name the quick path cannot take whole must still get libidn2's.
TEST(DomainName, ConvertsRussianNamesAsLibidn2Does) {
    const std::string names[] = {
        "пример.рф",
        "ПРИМЕР.РФ",
        "ёлка-2024.рф",
        "Ёж.su",
        "магазин.example.com",
        "www.новости-1.ru",
        "загрузки.shop-новости.xyz",
        "a-я.ru",
        "яяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяяя.рф",
        "аб-вг-де.рф",
        "абв123где.рф",
        "пример.рф-",   // a hyphen at the end
        "-пример.рф",   // and at the start
        "пр--имер.рф",  // and in the places of "xn--"
        "-.рф",         // the same rules in an ASCII label beside Cyrillic ones
        "www-.пример.рф",
        "ab--cd.пример.рф",
        "xn--p1ai.рф",       // an A-label beside a Cyrillic one
        "xn--zz.рф",         // and one that is no Punycode
        "приmер.рф",         // mixed scripts
        "straße.пример.рф",  // a letter outside Cyrillic
        "е\xCC\x88лка.рф",   // a decomposed ё, which normalisation composes
        "пример.\xD0",       // a cut character
    };
    for (const std::string& name : names) {
        char* expected = nullptr;
        const int rc =
            idn2_to_ascii_8z(name.c_str(), &expected, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
        const std::optional<std::string> converted = DomainToAscii(name);
        if (rc == IDN2_OK) {
            EXPECT_EQ(converted, std::optional<std::string>(expected)) << name;
        } else if (converted) {
            // Refused by the strict mapping: only the transitional one may have taken it.
            char* transitional = nullptr;
            ASSERT_EQ(
                idn2_to_ascii_8z(name.c_str(), &transitional, IDN2_NFC_INPUT | IDN2_TRANSITIONAL),
                IDN2_OK)
                << name << ": " << *converted;
            EXPECT_EQ(*converted, transitional) << name;
            idn2_free(transitional);
        }
        idn2_free(expected);
    }
}

TEST(DomainName, TellsWhichNamesDnsTakes) {
    const std::string label63(63, 'a');
    const struct {
        std::string name;
        bool valid;
    } cases[] = {
        {"example.com", true},
        {"xn--e1afmkfd.xn--p1ai", true},
        {"_dmarc.example-1.ru", true},
        {label63 + ".ru", true},
        {label63 + "a.ru", false},
        {"a..b.ru", false},
        {".example.com", false},
        {"example.com.", false},
        {"*.example.com", false},
        {"example.com/path", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsDnsName(c.name), c.valid) << c.name;
    }
    const std::string longName =
        label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');
    ASSERT_EQ(longName.size(), 253u);
    EXPECT_TRUE(IsDnsName(longName));
    EXPECT_FALSE(IsDnsName(longName + "b"));
    EXPECT_FALSE(IsDnsName(longName, 200));
}

}  // namespace
}  // namespace vardex
