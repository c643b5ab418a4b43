#include "lists/ip_address.h"

#include <gtest/gtest.h>

namespace vardex {
namespace {

TEST(IpAddress, ReadsIpv4AddressesAndSubnetsAndRefusesTheRest) {
    EXPECT_EQ(ParseIpv4(" 192.0.2.1\n"), 0xC0000201u);
    EXPECT_EQ(ParseIpv4("0.0.0.0"), 0u);
    for (const char* bad : {"", "192.0.2", "192.0.2.256", "192.0.2.01", "192.0.2.1/24",
                            "192.0.2.1 x", "::1", "192.0.2.1.5"}) {
        EXPECT_FALSE(ParseIpv4(bad)) << bad;
    }

    const struct {
        const char* text;
        const char* network;
        int prefix;
    } subnets[] = {
        {"198.51.100.0/24", "198.51.100.0", 24},
        {" 203.0.113.77/25 ", "203.0.113.0", 25},  // host bits cleared
        {"10.1.2.3/0", "0.0.0.0", 0},
        {"10.1.2.3/32", "10.1.2.3", 32},
    };
    for (const auto& c : subnets) {
        const auto subnet = ParseIpv4Subnet(c.text);
        ASSERT_TRUE(subnet) << c.text;
        EXPECT_EQ(FormatIpv4(subnet->network), c.network) << c.text;
        EXPECT_EQ(subnet->prefix, c.prefix) << c.text;
    }
    for (const char* bad : {"198.51.100.0/33", "198.51.100.0/", "198.51.100.0/-1",
                            "198.51.100.0/2 4", "198.51.100/24", "/24", "198.51.100.0"}) {
        EXPECT_FALSE(ParseIpv4Subnet(bad)) << bad;
    }
    EXPECT_EQ(LastOf(*ParseIpv4Subnet("203.0.113.0/25")), *ParseIpv4("203.0.113.127"));
    EXPECT_EQ(LastOf(*ParseIpv4Subnet("0.0.0.0/0")), UINT32_MAX);
    EXPECT_EQ(LastOf(*ParseIpv4Subnet("10.1.2.3/32")), *ParseIpv4("10.1.2.3"));
}

TEST(IpAddress, WritesIpv6InTheShortFormOfRfc5952) {
    const struct {
        const char* written;  // as the registry writes it, fully expanded, or otherwise
        const char* shortForm;
    } cases[] = {
        {"2001:0DB8:0000:0000:0000:0000:0000:0001", "2001:db8::1"},
        {"2001:0db8:0000:0001:0000:0000:0000:0001", "2001:db8:0:1::1"},       // the longer run
        {"2001:0db8:0000:0000:0001:0000:0000:0001", "2001:db8::1:0:0:1"},     // the first of two
        {"2001:0db8:0000:0001:0001:0001:0001:0001", "2001:db8:0:1:1:1:1:1"},  // one zero stays
        {"0000:0000:0000:0000:0000:0000:0000:0000", "::"},
        {"0000:0000:0000:0000:0000:0000:0000:0002", "::2"},
        {"0000:0000:0000:0000:0000:0000:0002:0003", "::2:3"},
        {"2001:0db8:0000:0000:0000:0000:0000:0000", "2001:db8::"},
        {"0000:0000:0000:0000:0000:ffff:c000:0201", "::ffff:192.0.2.1"},
        {" fe80::0abc:0:0:1 ", "fe80::abc:0:0:1"},
    };
    for (const auto& c : cases) {
        const auto address = ParseIpv6(c.written);
        ASSERT_TRUE(address) << c.written;
        EXPECT_EQ(FormatIpv6(*address), c.shortForm) << c.written;
    }
    for (const char* bad : {"", "2001:db8::1::2", "2001:db8:::1", "12345::", "2001:db8::/32",
                            "192.0.2.1", "2001:db8::g"}) {
        EXPECT_FALSE(ParseIpv6(bad)) << bad;
    }

    const auto subnet = ParseIpv6Subnet("2001:0db8:0001:00ff:0000:0000:0000:0000/48");
    ASSERT_TRUE(subnet);
    EXPECT_EQ(FormatIpv6(subnet->network), "2001:db8:1::");
    EXPECT_EQ(subnet->prefix, 48);
    EXPECT_EQ(FormatIpv6(LastOf(*subnet)), "2001:db8:1:ffff:ffff:ffff:ffff:ffff");
    EXPECT_EQ(LastOf(*ParseIpv6Subnet("::/0")), ~Ipv6Number(0));
    EXPECT_EQ(LastOf(*ParseIpv6Subnet("2001:db8::7/128")), *ParseIpv6("2001:db8::7"));
    EXPECT_FALSE(ParseIpv6Subnet("2001:db8::/129"));
    EXPECT_FALSE(ParseIpv6Subnet("2001:db8::"));
}

}  // namespace
}  // namespace vardex
