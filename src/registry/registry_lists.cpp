/*
 * Sorts the values of registry entries into lists of domains, masks, URLs and IPv4/IPv6 addresses
 * and subnets, and counts the values that cannot be used. RegistryListsCollector receives each
 * value with the list it came from and routes it to addDomain, addUrl or addAddress, which all
 * write into the shared RegistryLists. Non-ASCII domains are only held while reading.
 * ConvertInternationalNames must run afterwards to turn them into ASCII names and empty the
 * holding sets.
 */
#include "registry/registry_lists.h"

#include "common/text.h"
#include "registry/domain_name.h"

namespace vardex {
namespace {

constexpr std::string_view kBlockedByAddress = "ip";
constexpr std::string_view kBlockedByMask = "domain-mask";
constexpr std::string_view kMaskStart = "*.";

// When the converter gives nullopt, the name is counted as unconverted instead of stored;
// otherwise the mask flag picks the set.
void AddConverted(RegistryLists& lists, const std::optional<std::string>& ascii, bool mask) {
    if (!ascii) {
        ++lists.unconvertedDomains;
    } else {
        (mask ? lists.domainMasks : lists.domains).add(*ascii);
    }
}

}  // namespace

// Plain names are converted first, then masks. Each holding set is cleared once converted, which
// frees its blocks, so a second call adds nothing.
void ConvertInternationalNames(RegistryLists& lists) {
    for (const bool mask : {false, true}) {
        StringSet& names = mask ? lists.internationalMasks : lists.internationalDomains;
        names.forEach(
            [&](std::string_view name) { AddConverted(lists, DomainToAscii(name), mask); });
        names.clear();
    }
}

void RegistryListsCollector::value(const DumpEntry& entry, DumpList list, std::string_view text,
                                   bool cut) {
    switch (list) {
        case kDomains:
            // A cut domain is counted as unconverted and a cut URL as unwritable; neither is
            // stored.
            if (cut) {
                ++m_lists.unconvertedDomains;
            } else {
                addDomain(entry, text);
            }
            break;
        case kUrls:
            if (cut) {
                ++m_lists.unwritableUrls;
            } else {
                addUrl(text);
            }
            break;
        case kIps:
        case kIpSubnets:
        case kIpv6s:
        case kIpv6Subnets:
            // Addresses are told apart by their form, not by their element: dirty data
            // puts subnets into ip and IPv6 addresses into IPv4 elements.
            addAddress(entry, text);
            break;
        // The count enumerator names no list and is listed only so that the switch covers every
        // value.
        case kDumpListCount:
            break;
    }
}

void RegistryListsCollector::addDomain(const DumpEntry& entry, std::string_view text) {
    // For example, " *.example.com " becomes "example.com" with mask true. A block type of
    // domain-mask makes a plain "example.com" a mask as well.
    text = Trim(text);
    const bool masked = text.starts_with(kMaskStart);
    if (masked) {
        text.remove_prefix(kMaskStart.size());
    }
    // A mask entry's domain stands for every name under it, written with or without "*.".
    const bool mask = masked || entry.blockType == kBlockedByMask;
    // Non-ASCII names wait unconverted in the international sets. ASCII names still pass through
    // DomainToAscii, which can reject them.
    if (!IsAscii(text)) {
        (mask ? m_lists.internationalMasks : m_lists.internationalDomains).add(text);
        return;
    }
    AddConverted(m_lists, DomainToAscii(text), mask);
}

void RegistryListsCollector::addUrl(std::string_view text) {
    // Empty URLs and URLs holding CR or LF are counted as unwritable rather than stored.
    if (text.empty() || text.find_first_of("\r\n") != std::string_view::npos) {
        ++m_lists.unwritableUrls;
        return;
    }
    m_lists.urls.add(text);
}

void RegistryListsCollector::addAddress(const DumpEntry& entry, std::string_view text) {
    // Every parsed value goes to its list. Only an entry blocked by address also adds a range: an
    // address as [a, a], and a subnet from its network to LastOf of it.
    const bool blocked = entry.blockType == kBlockedByAddress;
    // Plain IPv4 is tried first, then an IPv4 subnet, then IPv6 and an IPv6 subnet. Text that no
    // parser accepts counts as invalid.
    if (const auto address = ParseIpv4(text)) {
        m_lists.ipv4.push_back(*address);
        if (blocked) {
            m_lists.blockedIpv4.push_back({*address, *address});
        }
    } else if (const auto subnet = ParseIpv4Subnet(text)) {
        m_lists.ipv4Subnets.push_back(*subnet);
        if (blocked) {
            m_lists.blockedIpv4.push_back({subnet->network, LastOf(*subnet)});
        }
    } else if (const auto address6 = ParseIpv6(text)) {
        m_lists.ipv6.push_back(*address6);
        if (blocked) {
            m_lists.blockedIpv6.push_back({*address6, *address6});
        }
    } else if (const auto subnet6 = ParseIpv6Subnet(text)) {
        m_lists.ipv6Subnets.push_back(*subnet6);
        if (blocked) {
            m_lists.blockedIpv6.push_back({subnet6->network, LastOf(*subnet6)});
        }
    } else {
        ++m_lists.invalidAddresses;
    }
}

}  // namespace vardex
