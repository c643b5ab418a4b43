/*
 * Parses IPv4 and IPv6 addresses and subnets from text into host-order integers, and formats those
 * integers back. Parsing trims blanks and copies the text into a terminated buffer for inet_pton.
 * Subnet parsing also clears the host bits below the prefix. Formatting writes dotted quads by
 * hand and writes IPv6 compressed, with its longest run of zero groups as "::" and mapped
 * addresses ending in a dotted quad.
 */
#include "lists/ip_address.h"

#include "common/text.h"

#include <arpa/inet.h>

#include <cstring>

namespace vardex {
namespace {

// inet_pton wants a terminated text; a registry value longer than any address is none.
constexpr size_t kLongestAddressText = INET6_ADDRSTRLEN;

bool ToBytes(int family, std::string_view text, void* bytes) {
    // A text of INET6_ADDRSTRLEN characters or more is refused before the copy, so the buffer
    // always has room for the terminator.
    if (text.size() >= kLongestAddressText) {
        return false;
    }
    char terminated[kLongestAddressText];
    std::memcpy(terminated, text.data(), text.size());
    terminated[text.size()] = '\0';
    // inet_pton returns 1 only when the text is a valid address of the family. Both 0 and -1
    // become false.
    return ::inet_pton(family, terminated, bytes) == 1;
}

std::optional<std::uint32_t> Ipv4Of(std::string_view text) {
    in_addr address{};
    if (!ToBytes(AF_INET, text, &address)) {
        return std::nullopt;
    }
    return ntohl(address.s_addr);
}

std::optional<Ipv6Number> Ipv6Of(std::string_view text) {
    unsigned char bytes[16];
    if (!ToBytes(AF_INET6, text, bytes)) {
        return std::nullopt;
    }
    Ipv6Number number = 0;
    // The bytes are most significant first, so they are shifted in from the left.
    for (unsigned char byte : bytes) {
        number = (number << 8) | byte;
    }
    return number;
}

// "ADDRESS/PREFIX" split, with the prefix a plain decimal number up to `longest`.
std::optional<std::pair<std::string_view, int>> SplitSubnet(std::string_view text, int longest) {
    text = Trim(text);
    const size_t slash = text.find('/');
    if (slash == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view digits = text.substr(slash + 1);
    // At most three digits keep the prefix at 999 or less before the limit test, so it cannot
    // overflow. A leading zero is accepted, so "024" reads as 24. A text without a slash is no
    // subnet.
    if (digits.empty() || digits.size() > 3 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    int prefix = 0;
    for (char digit : digits) {
        prefix = prefix * 10 + (digit - '0');
    }
    if (prefix > longest) {
        return std::nullopt;
    }
    return std::pair{text.substr(0, slash), prefix};
}

}  // namespace

std::optional<std::uint32_t> ParseIpv4(std::string_view text) {
    return Ipv4Of(Trim(text));
}

std::optional<Ipv4Subnet> ParseIpv4Subnet(std::string_view text) {
    const auto parts = SplitSubnet(text, 32);
    if (!parts) {
        return std::nullopt;
    }
    const auto address = Ipv4Of(parts->first);
    if (!address) {
        return std::nullopt;
    }
    const int prefix = parts->second;
    const std::uint32_t mask = prefix == 0 ? 0 : UINT32_MAX << (32 - prefix);
    return Ipv4Subnet{*address & mask, prefix};
}

std::optional<Ipv6Number> ParseIpv6(std::string_view text) {
    return Ipv6Of(Trim(text));
}

std::optional<Ipv6Subnet> ParseIpv6Subnet(std::string_view text) {
    const auto parts = SplitSubnet(text, 128);
    if (!parts) {
        return std::nullopt;
    }
    const auto address = Ipv6Of(parts->first);
    if (!address) {
        return std::nullopt;
    }
    const int prefix = parts->second;
    // The same masking as for IPv4, and prefix 0 is again handled apart for the shift by 128.
    const Ipv6Number mask = prefix == 0 ? 0 : ~Ipv6Number(0) << (128 - prefix);
    return Ipv6Subnet{*address & mask, prefix};
}

std::string FormatIpv4(std::uint32_t address) {
    // By hand: a list writes a million of them, and inet_ntop goes through printf.
    std::string text;
    // Fifteen characters is the longest quad, 255.255.255.255.
    text.reserve(15);
    for (int shift = 24; shift >= 0; shift -= 8) {
        const unsigned byte = (address >> shift) & 0xFF;
        // Leading zeros are dropped: a byte of 7 gives "7", 45 gives "45" and 200 gives "200".
        if (byte >= 100) {
            text += char('0' + byte / 100);
        }
        if (byte >= 10) {
            text += char('0' + byte / 10 % 10);
        }
        text += char('0' + byte % 10);
        if (shift > 0) {
            text += '.';
        }
    }
    return text;
}

std::string FormatIpv6(Ipv6Number address) {
    std::uint16_t groups[8];
    // groups[0] ends up holding the most significant 16 bits.
    for (int i = 7; i >= 0; --i) {
        groups[i] = static_cast<std::uint16_t>(address);
        address >>= 16;
    }
    // IPv4-mapped addresses keep the dotted quad at their end (RFC 5952, section 5).
    const bool mapped = groups[0] == 0 && groups[1] == 0 && groups[2] == 0 && groups[3] == 0 &&
                        groups[4] == 0 && groups[5] == 0xffff;
    if (mapped) {
        return "::ffff:" + FormatIpv4(std::uint32_t(groups[6]) << 16 | groups[7]);
    }
    int runStart = -1;
    int runLength = 0;
    // Finds the longest run of zero groups. The strict > keeps the first of equal runs. When
    // groups[i] is nonzero, j equals i and the scan moves on by one.
    for (int i = 0; i < 8;) {
        int j = i;
        while (j < 8 && groups[j] == 0) {
            ++j;
        }
        if (j - i > runLength) {
            runStart = i;
            runLength = j - i;
        }
        i = j == i ? i + 1 : j;
    }
    // A lone zero group is written as "0", not as "::".
    if (runLength < 2) {
        runStart = -1;
    }
    std::string text;
    for (int i = 0; i < 8; ++i) {
        // After "::" the index skips the run. The next group then sees a trailing ':' and adds no
        // colon of its own. Example: 2001:db8:0:0:0:0:0:1 has a run at 2 of length 5 and gives
        // "2001:db8::1", and all zeros give "::".
        if (i == runStart) {
            text += "::";
            i += runLength - 1;
            continue;
        }
        if (!text.empty() && text.back() != ':') {
            text += ':';
        }
        bool started = false;
        // shift == 0 forces the last digit out, so a zero group outside the run prints "0" while
        // other groups lose their leading zeros.
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned digit = (groups[i] >> shift) & 0xF;
            started = started || digit != 0 || shift == 0;
            if (started) {
                text += "0123456789abcdef"[digit];
            }
        }
    }
    return text;
}

}  // namespace vardex
