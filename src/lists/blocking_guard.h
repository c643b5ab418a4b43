#pragma once

#include "lists/address_ranges.h"

#include <cstdint>
#include <optional>

namespace vardex {

// Why a range from the registry must not go into the firewall's sets, where a single
// entry could cut a server off the Internet, from its own network or from itself.
enum class BlockingRefusal {
    None,
    TooWide,  // an IPv4 prefix shorter than /8, an IPv6 one shorter than /16
    Special,  // it touches a special-purpose range (RFC 6890): this network, loopback,
              // private, shared, link-local, multicast, reserved, ::, ::1, unique local
};

inline constexpr int kNarrowestIpv4Prefix = 8;
inline constexpr int kNarrowestIpv6Prefix = 16;

BlockingRefusal RefusalForBlocking(const Ipv4Range& range);
BlockingRefusal RefusalForBlocking(const Ipv6Range& range);

// The IPv4 address an IPv4-mapped IPv6 range (::ffff:a.b.c.d) stands for on the wire;
// nullopt for any other range.
std::optional<Ipv4Range> MappedIpv4(const Ipv6Range& range);

}  // namespace vardex
