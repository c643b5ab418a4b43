#include "lists/address_ranges.h"

namespace vardex {
namespace {

// The prefix length of the subnet the range is, or -1 when it is none.
template <typename Number>
int SubnetPrefix(const AddressRange<Number>& range, int bits) {
    const Number hostBits = range.last - range.first;
    // A subnet's host part is all ones, and its network has none of them set.
    if ((hostBits & (hostBits + 1)) != 0 || (range.first & hostBits) != 0) {
        return -1;
    }
    int ones = 0;
    for (Number rest = hostBits; rest != 0; rest >>= 1) {
        ++ones;
    }
    return bits - ones;
}

template <typename Number, typename Format>
std::string Element(const AddressRange<Number>& range, int bits, Format format) {
    if (range.first == range.last) {
        return format(range.first);
    }
    const int prefix = SubnetPrefix(range, bits);
    if (prefix >= 0) {
        return format(range.first) + "/" + std::to_string(prefix);
    }
    return format(range.first) + "-" + format(range.last);
}

}  // namespace

std::string NftElement(const Ipv4Range& range) {
    return Element(range, 32, FormatIpv4);
}

std::string NftElement(const Ipv6Range& range) {
    return Element(range, 128, FormatIpv6);
}

}  // namespace vardex
