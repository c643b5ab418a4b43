/*
 * Decides whether a registry range may go into the firewall's sets, and turns an IPv4-mapped IPv6
 * range into the IPv4 range it carries. The special-purpose blocks are closed ranges built at
 * compile time by the block helpers. Width is tested before overlap, so a range that is both too
 * wide and special is reported as TooWide.
 */
#include "lists/blocking_guard.h"

#include <array>

namespace vardex {
namespace {

constexpr Ipv4Range Ipv4Block(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                              int prefix) {
    const std::uint32_t network = (a << 24) | (b << 16) | (c << 8) | d;
    const std::uint32_t hosts =
        prefix == 0 ? ~std::uint32_t(0) : (std::uint32_t(1) << (32 - prefix)) - 1;
    return {network, network | hosts};
}

// RFC 6890 and its successors: what no registry entry may make the firewall drop. The
// documentation ranges (TEST-NET) are left out: dropping them harms nobody.
constexpr std::array kSpecialIpv4 = {
    Ipv4Block(0, 0, 0, 0, 8),       // this network
    Ipv4Block(10, 0, 0, 0, 8),      // private
    Ipv4Block(100, 64, 0, 0, 10),   // shared address space (carrier-grade NAT)
    Ipv4Block(127, 0, 0, 0, 8),     // loopback
    Ipv4Block(169, 254, 0, 0, 16),  // link-local
    Ipv4Block(172, 16, 0, 0, 12),   // private
    Ipv4Block(192, 0, 0, 0, 24),    // IETF protocol assignments
    Ipv4Block(192, 168, 0, 0, 16),  // private
    Ipv4Block(224, 0, 0, 0, 4),     // multicast
    Ipv4Block(240, 0, 0, 0, 4),     // reserved, and the limited broadcast
};

// Puts the 64 given bits in the high half of the address, so 0xFE80… stands for fe80::.
constexpr Ipv6Number Ipv6Prefix(std::uint64_t high) {
    return Ipv6Number(high) << 64;
}

constexpr Ipv6Range Ipv6Block(Ipv6Number network, int prefix) {
    // Prefix 0 takes the all-ones mask for the same reason as Ipv4Block, where a shift by 128
    // would be undefined.
    const Ipv6Number hosts = prefix == 0 ? ~Ipv6Number(0) : (Ipv6Number(1) << (128 - prefix)) - 1;
    return {network, network | hosts};
}

// 0xFFFF sits in bits 32 to 47, which gives ::ffff:0:0, the start of the IPv4-mapped block.
constexpr Ipv6Number kMappedPrefix = Ipv6Number(0xFFFF) << 32;

constexpr std::array kSpecialIpv6 = {
    Ipv6Block(0, 128),                                 // unspecified ::
    Ipv6Block(1, 128),                                 // loopback ::1
    Ipv6Block(Ipv6Prefix(0x0100000000000000ULL), 64),  // discard-only
    Ipv6Block(Ipv6Prefix(0xFC00000000000000ULL), 7),   // unique local
    Ipv6Block(Ipv6Prefix(0xFE80000000000000ULL), 10),  // link-local
    Ipv6Block(Ipv6Prefix(0xFF00000000000000ULL), 8),   // multicast
};

template <typename Number, size_t N>
bool TouchesAny(const AddressRange<Number>& range,
                const std::array<AddressRange<Number>, N>& special) {
    for (const auto& block : special) {
        // Two closed ranges overlap when each starts at or before the other ends, so sharing a
        // single edge address already counts as touching.
        if (range.first <= block.last && block.first <= range.last) {
            return true;
        }
    }
    return false;
}

}  // namespace

BlockingRefusal RefusalForBlocking(const Ipv4Range& range) {
    // The difference last - first is used instead of the size, which would overflow for 0 to
    // 0xFFFFFFFF. A /8 has a difference of 2^24 - 1 and passes. Anything covering more than 2^24
    // addresses is TooWide.
    if (range.last - range.first >= (std::uint32_t(1) << (32 - kNarrowestIpv4Prefix))) {
        return BlockingRefusal::TooWide;
    }
    return TouchesAny(range, kSpecialIpv4) ? BlockingRefusal::Special : BlockingRefusal::None;
}

BlockingRefusal RefusalForBlocking(const Ipv6Range& range) {
    // The same test for IPv6 with a limit of 2^112, so a /16 passes and a /15 does not.
    if (range.last - range.first >= (Ipv6Number(1) << (128 - kNarrowestIpv6Prefix))) {
        return BlockingRefusal::TooWide;
    }
    return TouchesAny(range, kSpecialIpv6) ? BlockingRefusal::Special : BlockingRefusal::None;
}

std::optional<Ipv4Range> MappedIpv4(const Ipv6Range& range) {
    const Ipv6Range mapped = Ipv6Block(kMappedPrefix, 96);
    if (range.first < mapped.first || range.last > mapped.last) {
        return std::nullopt;
    }
    return Ipv4Range{std::uint32_t(range.first), std::uint32_t(range.last)};
}

}  // namespace vardex
