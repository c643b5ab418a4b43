#include "lists/address_ranges.h"

#include <gtest/gtest.h>

namespace vardex {
namespace {

Ipv4Range Range(const char* first, const char* last) {
    return {*ParseIpv4(first), *ParseIpv4(last)};
}

std::vector<std::string> Elements(std::vector<Ipv4Range> ranges) {
    MergeRanges(ranges);
    std::vector<std::string> elements;
    for (const Ipv4Range& range : ranges) {
        elements.push_back(NftElement(range));
    }
    return elements;
}

TEST(AddressRanges, MergesOverlappingCoveredAndTouchingRangesIntoSetElements) {
    using Elements_ = std::vector<std::string>;
    EXPECT_EQ(Elements({}), Elements_{});
    // An address inside a subnet, given before it, and the same address twice.
    EXPECT_EQ(Elements({Range("10.0.0.7", "10.0.0.7"), Range("10.0.0.0", "10.0.0.255"),
                        Range("10.0.0.7", "10.0.0.7")}),
              Elements_{"10.0.0.0/24"});
    // Two halves that touch make the whole; a range across them is written as a range.
    EXPECT_EQ(Elements({Range("10.0.1.128", "10.0.1.255"), Range("10.0.1.0", "10.0.1.127"),
                        Range("10.0.3.5", "10.0.3.9"), Range("10.0.3.8", "10.0.3.20")}),
              (Elements_{"10.0.1.0/24", "10.0.3.5-10.0.3.20"}));
    // Apart by one address: not merged.
    EXPECT_EQ(Elements({Range("10.0.0.1", "10.0.0.1"), Range("10.0.0.3", "10.0.0.3")}),
              (Elements_{"10.0.0.1", "10.0.0.3"}));
    // The last address, whose successor would wrap to 0.0.0.0.
    EXPECT_EQ(Elements({Range("255.255.255.255", "255.255.255.255"),
                        Range("255.255.255.0", "255.255.255.255"), Range("0.0.0.0", "0.0.0.0")}),
              (Elements_{"0.0.0.0", "255.255.255.0/24"}));
    EXPECT_EQ(Elements({Range("0.0.0.0", "255.255.255.255"), Range("1.2.3.4", "1.2.3.4")}),
              Elements_{"0.0.0.0/0"});
    // Aligned but not a whole subnet; whole but not aligned.
    EXPECT_EQ(Elements({Range("10.0.0.0", "10.0.0.2"), Range("10.0.0.130", "10.0.0.131")}),
              (Elements_{"10.0.0.0-10.0.0.2", "10.0.0.130/31"}));
    EXPECT_EQ(Elements({Range("10.0.0.1", "10.0.0.2")}), Elements_{"10.0.0.1-10.0.0.2"});
}

TEST(AddressRanges, MergesIpv6RangesUpToTheLastAddress) {
    const Ipv6Subnet subnet = *ParseIpv6Subnet("2001:db8:1::/48");
    const Ipv6Number inside = *ParseIpv6("2001:db8:1::5");
    const Ipv6Number last = ~Ipv6Number(0);
    std::vector<Ipv6Range> ranges = {
        {inside, inside}, {last, last}, {subnet.network, LastOf(subnet)}, {last - 1, last}};
    MergeRanges(ranges);
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(NftElement(ranges[0]), "2001:db8:1::/48");
    EXPECT_EQ(NftElement(ranges[1]), "ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe/127");
}

}  // namespace
}  // namespace vardex
