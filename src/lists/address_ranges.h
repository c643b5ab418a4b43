#pragma once

#include "lists/ip_address.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace vardex {

// A closed range of addresses, first to last.
template <typename Number>
struct AddressRange {
    Number first = 0;
    Number last = 0;
};

using Ipv4Range = AddressRange<std::uint32_t>;
using Ipv6Range = AddressRange<Ipv6Number>;

// Sorts the ranges and joins every two that overlap, cover one another or touch, so that
// no address is in two of them: an interval set refuses overlapping elements.
template <typename Number>
void MergeRanges(std::vector<AddressRange<Number>>& ranges) {
    std::sort(ranges.begin(), ranges.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    size_t kept = 0;
    for (size_t i = 0; i < ranges.size(); ++i) {
        if (kept > 0) {
            AddressRange<Number>& previous = ranges[kept - 1];
            // previous.last + 1 would wrap at the last address, which nothing follows.
            if (previous.last == Number(~Number(0)) || ranges[i].first <= previous.last + 1) {
                previous.last = std::max(previous.last, ranges[i].last);
                continue;
            }
        }
        ranges[kept++] = ranges[i];
    }
    ranges.resize(kept);
}

// A range as an nftables set element: one address, a subnet when it is exactly one, or
// "FIRST-LAST".
std::string NftElement(const Ipv4Range& range);
std::string NftElement(const Ipv6Range& range);

}  // namespace vardex
