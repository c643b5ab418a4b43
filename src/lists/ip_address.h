#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vardex {

// IPv6 addresses as one number, so that sets of hundreds of thousands sort as integers
// and take 16 bytes each.
using Ipv6Number = unsigned __int128;

struct Ipv4Subnet {
    std::uint32_t network = 0;  // host bits cleared
    int prefix = 0;
    auto operator<=>(const Ipv4Subnet&) const = default;
};

struct Ipv6Subnet {
    Ipv6Number network = 0;  // host bits cleared
    int prefix = 0;
    auto operator<=>(const Ipv6Subnet&) const = default;
};

// An address or subnet of the registry in its written form: blanks around it are
// dropped; a subnet "ADDRESS/PREFIX" has its host bits cleared. nullopt for anything
// else (registry data is dirty).
std::optional<std::uint32_t> ParseIpv4(std::string_view text);
std::optional<Ipv4Subnet> ParseIpv4Subnet(std::string_view text);
std::optional<Ipv6Number> ParseIpv6(std::string_view text);
std::optional<Ipv6Subnet> ParseIpv6Subnet(std::string_view text);

// Dotted decimal.
std::string FormatIpv4(std::uint32_t address);
// The short form of RFC 5952: lower case, leading zeros dropped, the longest run of two
// or more zero groups (the first of equal runs) as "::".
std::string FormatIpv6(Ipv6Number address);

// The last address of a subnet. (A shift by the whole width is undefined, hence the /0
// and the single address apart.)
inline std::uint32_t LastOf(const Ipv4Subnet& subnet) {
    if (subnet.prefix == 0 || subnet.prefix == 32) {
        return subnet.prefix == 0 ? UINT32_MAX : subnet.network;
    }
    return subnet.network | (UINT32_MAX >> subnet.prefix);
}
inline Ipv6Number LastOf(const Ipv6Subnet& subnet) {
    if (subnet.prefix == 0 || subnet.prefix == 128) {
        return subnet.prefix == 0 ? ~Ipv6Number(0) : subnet.network;
    }
    return subnet.network | (~Ipv6Number(0) >> subnet.prefix);
}

}  // namespace vardex
