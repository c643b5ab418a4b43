#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vardex {

// A registry domain as name lists give it: blanks around and a trailing dot dropped,
// lower case, an international name in its ASCII form (IDNA 2008 with the mapping of
// UTS #46, as resolvers and browsers look it up). nullopt when the value is empty, holds
// blanks or control characters, or its international labels cannot be converted.
std::optional<std::string> DomainToAscii(std::string_view value);

// The host name of a name value the registry wrote as a URL or with a port
// ("http://user@host:8080/path?q" and "host:8080" give "host"); any other value as it is.
std::string_view HostOfNameValue(std::string_view value);

// Whether the text is all ASCII; only names that are not need an IDNA conversion.
bool IsAscii(std::string_view text);

// The longest name a DNS name may be written with, without its final dot.
inline constexpr size_t kLongestDnsName = 253;

// Whether the ASCII name can stand as a host name in DNS: labels of 1 to 63 letters,
// digits, hyphens and underscores, separated by dots, `longest` characters at most.
bool IsDnsName(std::string_view name, size_t longest = kLongestDnsName);

}  // namespace vardex
