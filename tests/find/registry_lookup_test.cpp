/*
 * Checks registry look-ups end to end. A small dump archive is written from kBody, and each query
 * text goes through ParseLookupQuery. FindInRegistry's hits are then flattened into (entry id,
 * kind of match) pairs and compared in order. A second test covers query texts that must be
 * rejected and how NormalizedUrl puts a URL into canonical form.
 */
#include "find/registry_lookup.h"

#include "registry/dump_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace vardex {
namespace {

// Six entries cover each kind of blocking: a domain, a domain mask, URLs plus an IPv4 address,
// IPv4 and IPv6 addresses and subnets, a Cyrillic domain, and a domain in full-width letters.
const char* const kBody = R"(
<content id="1" entryType="1" includeTime="2020-01-01T10:00:00" blockType="domain">
<decision date="2020-01-01" number="2-1" org="ФНС"/>
<domain><![CDATA[casino.example]]></domain>
</content>
<content id="2" entryType="2" blockType="domain-mask">
<decision date="2020-02-02" number="3" org="суд"/>
<domain><![CDATA[*.mask.example]]></domain>
</content>
<content id="3" entryType="1">
<url><![CDATA[http://Shop.Example.COM:80/path?a=1]]></url>
<url><![CDATA[https://пример.рф/страница]]></url>
<ip>192.0.2.10</ip>
</content>
<content id="4" entryType="1" blockType="ip">
<ipSubnet>198.51.100.0/24</ipSubnet>
<ipv6>2001:0db8:0000:0000:0000:0000:0000:0001</ipv6>
<ipv6Subnet>2001:db8:1::/48</ipv6Subnet>
</content>
<content id="5" entryType="1" blockType="domain">
<domain><![CDATA[Пример.РФ]]></domain>
</content>
<content id="6" entryType="1" blockType="domain">
<domain><![CDATA[ｆｕｌｌ.ｅｘａｍｐｌｅ]]></domain>
<url><![CDATA[http://ｆｕｌｌ.ｅｘａｍｐｌｅ/x]]></url>
</content>
)";

// Each kind of question a support desk gets, with the entries that answer it and how.
TEST(RegistryLookup, FindsWhatBlocksANameAUrlAnAddressOrASubnet) {
    test::TempDir dir;
    // Every case searches this one archive, whose root carries formatVersion 2.4.
    const std::string archive =
        test::WriteDumpArchive(dir.file("R_1.zip"), test::DumpXml(R"(formatVersion="2.4")", kBody));
    const struct {
        const char* query;
        // One entry can give several pairs, as 2001:db8::/32 does for entry 4 with both its
        // address and its subnet. Order matters because the vectors are compared whole.
        std::vector<std::pair<std::string, std::string>> hits;  // entry id, kind of match
    } cases[] = {
        {"casino.example", {{"1", "домен"}}},
        {"CASINO.example.", {{"1", "домен"}}},
        {"www.casino.example", {}},  // a domain entry blocks the name alone
        {"a.b.mask.example", {{"2", "маска домена *.mask.example"}}},
        {"mask.example", {{"2", "маска домена *.mask.example"}}},
        {"http://shop.example.com/path?a=1", {{"3", "URL"}}},
        {"HTTP://SHOP.example.com:80/path?a=1", {{"3", "URL"}}},
        {"http://shop.example.com/other", {{"3", "хост URL"}}},
        {"shop.example.com:8080", {{"3", "хост URL"}}},
        {"xn--e1afmkfd.xn--p1ai", {{"3", "хост URL"}, {"5", "домен"}}},
        {"https://xn--e1afmkfd.xn--p1ai/страница", {{"3", "URL"}, {"5", "домен"}}},
        {"192.0.2.10", {{"3", "адрес"}}},
        {"198.51.100.77", {{"4", "адрес в подсети 198.51.100.0/24"}}},
        {"198.51.0.0/16", {{"4", "подсеть 198.51.100.0/24 в подсети запроса"}}},
        {"198.51.100.128/25", {{"4", "подсеть в подсети 198.51.100.0/24"}}},
        {"198.51.100.0/23", {{"4", "подсеть 198.51.100.0/24 в подсети запроса"}}},
        {"2001:db8::1", {{"4", "адрес"}}},
        {"2001:0db8:0001:0000:0000:0000:0000:0005", {{"4", "адрес в подсети 2001:db8:1::/48"}}},
        {"2001:db8::/32",
         {{"4", "адрес 2001:db8::1 в подсети запроса"},
          {"4", "подсеть 2001:db8:1::/48 в подсети запроса"}}},
        {"203.0.113.1", {}},
        {"nothing.example", {}},
        // Full-width letters map to ASCII ones, as resolvers look them up.
        {"full.example", {{"6", "домен"}, {"6", "хост URL"}}},
        {"http://full.example/x", {{"6", "домен"}, {"6", "URL"}}},
    };
    for (const auto& c : cases) {
        const auto query = ParseLookupQuery(c.query);
        // ASSERT ends the test at the first listed query that fails to parse, since every query
        // here is meant to be valid.
        ASSERT_TRUE(query.has_value()) << c.query;
        const auto hits = FindInRegistry(archive, {*query});
        ASSERT_TRUE(hits.has_value());
        std::vector<std::pair<std::string, std::string>> found;
        // Pairs come in hit order, then match order within a hit. For example,
        // xn--e1afmkfd.xn--p1ai yields entry 3's URL host and then entry 5's domain, so the ASCII
        // form matches both Cyrillic entries.
        for (const LookupHit& hit : *hits) {
            for (const LookupMatch& match : hit.matches) {
                found.emplace_back(hit.id, match.kind);
            }
        }
        EXPECT_EQ(found, c.hits) << c.query;
    }
}

TEST(RegistryLookup, TellsAQuestionFromNonsense) {
    // Each text fails for a different reason: empty, blanks only, two words, an empty label, a
    // scheme with no host, and an octet above 255 with a malformed prefix.
    for (const char* text : {"", "  ", "a b", "a..b", "http://", "999.1.1.1/8x"}) {
        EXPECT_EQ(ParseLookupQuery(text), std::nullopt) << text;
    }
    // Scheme and host are lowercased, user info and the default port 443 are dropped, and an empty
    // path becomes "/". In the next case a non-default port and the path stay, and the bracketed
    // IPv6 host is lowercased.
    EXPECT_EQ(NormalizedUrl("HTTPS://User@Host.Example:443"), "https://host.example/");
    EXPECT_EQ(NormalizedUrl("http://[2001:DB8::1]:8080/x"), "http://[2001:db8::1]:8080/x");
}

}  // namespace
}  // namespace vardex
