#pragma once

#include "lists/ip_address.h"

#include <optional>
#include <string>
#include <string_view>

namespace vardex {

// A range of addresses of one family: a single address is a range of one.
struct AddressRange {
    bool ipv6 = false;
    Ipv6Number first = 0;  // an IPv4 address as its number
    Ipv6Number last = 0;
    bool single() const { return first == last; }
    bool overlaps(const AddressRange& other) const {
        return ipv6 == other.ipv6 && first <= other.last && other.first <= last;
    }
    bool contains(const AddressRange& other) const {
        return ipv6 == other.ipv6 && first <= other.first && other.last <= last;
    }
};

// An address or a subnet as the registry or a support desk writes it; nullopt for any
// other text.
std::optional<AddressRange> ParseAddressRange(std::string_view text);

// "10.0.0.0/8", "2a02:6b8::/32", or the address alone for a range of one.
std::string FormatAddressRange(const AddressRange& range);

// A URL compared as filtering equipment compares it: the scheme and the host in lower
// case, the host in its ASCII form, the scheme's default port and any user left out, an
// empty path as "/". nullopt for a text that is no URL with a host.
std::optional<std::string> NormalizedUrl(std::string_view text);

// The host of a URL as the look-up compares it: an address as written (an IPv6 one
// without its brackets), a name in its ASCII form; empty when it has neither.
std::string UrlHost(std::string_view url);

// The host as the URL writes it, before any conversion: no user, port or brackets.
std::string_view UrlHostAsWritten(std::string_view url);

// What a support desk asks about: a URL, a host name (Cyrillic or Punycode, a port
// allowed), an IPv4 or IPv6 address, or a subnet.
struct LookupQuery {
    std::string text;                   // as asked
    std::string name;                   // the host name in ASCII, when there is one
    std::optional<std::string> url;     // normalized, for a URL
    std::optional<AddressRange> range;  // for an address or a subnet, or a URL's address
};

// nullopt for a text that is none of those.
std::optional<LookupQuery> ParseLookupQuery(std::string_view text);

// What the user is told about a text ParseLookupQuery does not take.
std::string UnrecognizedQueryText(std::string_view text);

}  // namespace vardex
