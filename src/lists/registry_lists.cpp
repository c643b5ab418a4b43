#include "lists/registry_lists.h"

#include "common/text.h"
#include "lists/domain_name.h"
#include "lists/public_suffix.h"

namespace vardex {
namespace {

constexpr std::string_view kBlockedByAddress = "ip";
constexpr std::string_view kBlockedByMask = "domain-mask";
constexpr std::string_view kMaskStart = "*.";

// Only host names reach the lists: a value with "/", quotes or an empty label would be
// read by the equipment as something else. A mask blocks its domain too, and a mask of a
// top-level domain or another public suffix would block a country's, the world's or a
// hosting's every customer's names: it is left out.
void AddConverted(RegistryLists& lists, const std::optional<std::string>& ascii, bool mask) {
    if (!ascii || !IsDnsName(*ascii)) {
        ++lists.unconvertedDomains;
    } else if (mask && IsPublicSuffix(*ascii)) {
        ++lists.publicSuffixMasks;
    } else {
        lists.domains.add(*ascii);
        if (mask) {
            lists.domainMasks.add(*ascii);
        }
    }
}

}  // namespace

void ConvertInternationalNames(RegistryLists& lists) {
    for (const bool mask : {false, true}) {
        StringSet& names = mask ? lists.internationalMasks : lists.internationalDomains;
        names.forEach(
            [&](std::string_view name) { AddConverted(lists, DomainToAscii(name), mask); });
        names.clear();
    }
}

void RegistryListsCollector::keepInVector(std::uint64_t bytes) {
    keep(2 * bytes);
}

void RegistryListsCollector::keep(std::uint64_t bytes) {
    m_lists.keptBytes += bytes;
    if (m_lists.keptBytes > m_largestMemory) {
        throw DumpError("Значения реестра заняли бы в памяти больше " +
                        std::to_string(m_largestMemory >> 20) +
                        " МиБ: столько реестр не содержит, списки не записаны");
    }
}

void RegistryListsCollector::value(const DumpEntry& entry, DumpList list, std::string_view text,
                                   bool cut) {
    // A text in a string set takes its bytes and eight of reference.
    if (list == kDomains || list == kUrls) {
        keep(text.size() + 8);
    }
    switch (list) {
        case kDomains:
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
        case kDumpListCount:
            break;
    }
}

void RegistryListsCollector::addDomain(const DumpEntry& entry, std::string_view text) {
    text = HostOfNameValue(Trim(text));
    const bool masked = text.starts_with(kMaskStart);
    if (masked) {
        text.remove_prefix(kMaskStart.size());
    }
    // A mask entry's domain stands for every name under it, written with or without "*.".
    const bool mask = masked || entry.blockType == kBlockedByMask;
    if (!IsAscii(text)) {
        (mask ? m_lists.internationalMasks : m_lists.internationalDomains).add(text);
        return;
    }
    AddConverted(m_lists, DomainToAscii(text), mask);
}

void RegistryListsCollector::addUrl(std::string_view text) {
    // Two scans, each at memchr's speed; find_first_of would take a call per byte.
    if (text.empty() || text.find('\r') != std::string_view::npos ||
        text.find('\n') != std::string_view::npos) {
        ++m_lists.unwritableUrls;
        return;
    }
    m_lists.urls.add(text);
}

void RegistryListsCollector::addAddress(const DumpEntry& entry, std::string_view text) {
    const bool blocked = entry.blockType == kBlockedByAddress;
    if (const auto address = ParseIpv4(text)) {
        keepInVector(sizeof *address);
        m_lists.ipv4.push_back(*address);
        if (blocked) {
            block(Ipv4Range{*address, *address});
        }
    } else if (const auto subnet = ParseIpv4Subnet(text)) {
        keepInVector(sizeof *subnet);
        m_lists.ipv4Subnets.push_back(*subnet);
        if (blocked) {
            block(Ipv4Range{subnet->network, LastOf(*subnet)});
        }
    } else if (const auto address6 = ParseIpv6(text)) {
        keepInVector(sizeof *address6);
        m_lists.ipv6.push_back(*address6);
        if (blocked) {
            block(Ipv6Range{*address6, *address6});
        }
    } else if (const auto subnet6 = ParseIpv6Subnet(text)) {
        keepInVector(sizeof *subnet6);
        m_lists.ipv6Subnets.push_back(*subnet6);
        if (blocked) {
            block(Ipv6Range{subnet6->network, LastOf(*subnet6)});
        }
    } else {
        ++m_lists.invalidAddresses;
    }
}

bool RegistryListsCollector::mayBlock(BlockingRefusal refusal) {
    switch (refusal) {
        case BlockingRefusal::TooWide:
            ++m_lists.tooWideBlocks;
            return false;
        case BlockingRefusal::Special:
            ++m_lists.specialBlocks;
            return false;
        case BlockingRefusal::None:
            break;
    }
    return true;
}

void RegistryListsCollector::block(const Ipv4Range& range) {
    keepInVector(sizeof range);
    if (mayBlock(RefusalForBlocking(range))) {
        m_lists.blockedIpv4.push_back(range);
    }
}

void RegistryListsCollector::block(const Ipv6Range& range) {
    keepInVector(sizeof range + sizeof(Ipv4Range));
    // An IPv4-mapped address travels as IPv4 on the wire: it is judged, and blocked, as
    // the IPv4 address it stands for.
    if (const auto mapped = MappedIpv4(range)) {
        if (mayBlock(RefusalForBlocking(*mapped))) {
            m_lists.blockedIpv4.push_back(*mapped);
            m_lists.blockedIpv6.push_back(range);
        }
        return;
    }
    if (mayBlock(RefusalForBlocking(range))) {
        m_lists.blockedIpv6.push_back(range);
    }
}

}  // namespace vardex
