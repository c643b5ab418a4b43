/*
 * Turns what a support desk types into comparable forms: an address or subnet becomes a numeric
 * range of one family, a URL a normalized string, and a host name its ASCII form.
 * ParseAddressRange tries a single IPv4 address, an IPv4 subnet, a single IPv6 address and an IPv6
 * subnet, in that order. NormalizedUrl splits off the scheme, authority and path, and
 * SplitAuthority drops the user and separates the port. ParseLookupQuery tries an address range
 * first, then a URL, whose host fills either the range or the name, and last a bare host name.
 */
#include "find/lookup_query.h"

#include "common/text.h"
#include "lists/domain_name.h"

#include <algorithm>

namespace vardex {
namespace {

// The prefix length of a range that is a whole subnet: 32 or 128 less its host bits.
int PrefixOf(const AddressRange& range) {
    int hostBits = 0;
    for (Ipv6Number span = range.last - range.first; span != 0; span >>= 1) {
        ++hostBits;
    }
    return (range.ipv6 ? 128 : 32) - hostBits;
}

struct Authority {
    std::string_view host;
    std::string_view port;
};

// The host and port of a URL's authority, without the user.
Authority SplitAuthority(std::string_view authority) {
    // The last "@" ends the user part, so an "@" inside the user does not cut the host.
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    Authority parts;
    // A bracketed IPv6 literal: the host is what lies between the brackets. Without a closing
    // bracket the host is empty, and NormalizedUrl refuses an empty host. A port is taken only
    // when ":" directly follows "]".
    if (authority.starts_with('[')) {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            return {};
        }
        parts.host = authority.substr(1, close - 1);
        if (authority.substr(close + 1).starts_with(':')) {
            parts.port = authority.substr(close + 2);
        }
        return parts;
    }
    // Without brackets the last colon splits host from port: "a.ru:8080" gives "a.ru" and "8080".
    // With no colon, substr(0, npos) keeps the whole authority as the host.
    const size_t colon = authority.rfind(':');
    parts.host = authority.substr(0, colon);
    if (colon != std::string_view::npos) {
        parts.port = authority.substr(colon + 1);
    }
    return parts;
}

}  // namespace

std::optional<AddressRange> ParseAddressRange(std::string_view text) {
    text = Trim(text);
    if (const auto address = ParseIpv4(text)) {
        return AddressRange{false, *address, *address};
    }
    if (const auto subnet = ParseIpv4Subnet(text)) {
        return AddressRange{false, subnet->network, LastOf(*subnet)};
    }
    if (const auto address = ParseIpv6(text)) {
        return AddressRange{true, *address, *address};
    }
    if (const auto subnet = ParseIpv6Subnet(text)) {
        return AddressRange{true, subnet->network, LastOf(*subnet)};
    }
    return std::nullopt;
}

std::string FormatAddressRange(const AddressRange& range) {
    const auto format = [&](Ipv6Number number) {
        return range.ipv6 ? FormatIpv6(number) : FormatIpv4(std::uint32_t(number));
    };
    if (range.single()) {
        return format(range.first);
    }
    return format(range.first) + "/" + std::to_string(PrefixOf(range));
}

std::optional<std::string> NormalizedUrl(std::string_view text) {
    text = Trim(text);
    // The scheme must be non-empty; "://a.ru" is refused.
    const size_t schemeEnd = text.find("://");
    if (schemeEnd == std::string_view::npos || schemeEnd == 0) {
        return std::nullopt;
    }
    const std::string scheme = ToLowerAscii(text.substr(0, schemeEnd));
    std::string_view rest = text.substr(schemeEnd + 3);
    // The authority ends at the first "/", "?" or "#", so the path keeps any query and fragment
    // exactly as written.
    const size_t pathStart = std::min(rest.find_first_of("/?#"), rest.size());
    const std::string_view authority = rest.substr(0, pathStart);
    const std::string_view path = rest.substr(pathStart);
    const auto [host, port] = SplitAuthority(authority);
    if (host.empty()) {
        return std::nullopt;
    }
    std::string normalizedHost;
    // SplitAuthority has already stripped any brackets, so a colon marks an IPv6 address, and the
    // brackets are put back for the URL.
    if (ParseAddressRange(host)) {
        normalizedHost = host.find(':') == std::string_view::npos ? ToLowerAscii(host)
                                                                  : "[" + ToLowerAscii(host) + "]";
    } else if (const auto ascii = DomainToAscii(host)) {
        normalizedHost = *ascii;
    } else {
        return std::nullopt;
    }
    const bool defaultPort =
        port.empty() || (scheme == "http" && port == "80") || (scheme == "https" && port == "443");
    std::string url = scheme + "://" + normalizedHost;
    if (!defaultPort) {
        url += ":" + std::string(port);
    }
    url += path.empty() ? std::string_view("/") : path;
    return url;
}

std::string_view UrlHostAsWritten(std::string_view url) {
    // The brackets are removed only when both are present.
    std::string_view host = HostOfNameValue(Trim(url));
    if (host.starts_with('[') && host.ends_with(']')) {
        host = host.substr(1, host.size() - 2);
    }
    return host;
}

std::string UrlHost(std::string_view url) {
    const std::string_view host = UrlHostAsWritten(url);
    // A name that does not convert to ASCII gives an empty host.
    return ParseAddressRange(host) ? ToLowerAscii(host) : DomainToAscii(host).value_or("");
}

std::optional<LookupQuery> ParseLookupQuery(std::string_view text) {
    LookupQuery query;
    query.text = std::string(Trim(text));
    if (query.text.empty()) {
        return std::nullopt;
    }
    if (const auto range = ParseAddressRange(query.text)) {
        query.range = range;
        return query;
    }
    if (const auto url = NormalizedUrl(query.text)) {
        query.url = url;
        // The host is taken again from the text as asked, so it comes out as an address written as
        // in the URL or as an ASCII name.
        const std::string host = UrlHost(query.text);
        if (const auto range = ParseAddressRange(host)) {
            query.range = range;
        } else {
            query.name = host;
        }
        return query;
    }
    // A bare name may carry a port. It counts only when it converts to ASCII and then passes as a
    // DNS name.
    const auto ascii = DomainToAscii(HostOfNameValue(query.text));
    if (!ascii || !IsDnsName(*ascii)) {
        return std::nullopt;
    }
    query.name = *ascii;
    return query;
}

std::string UnrecognizedQueryText(std::string_view text) {
    return "Запрос не распознан: " + std::string(text) +
           " (ожидается URL, имя домена, IP-адрес или подсеть)";
}

}  // namespace vardex
