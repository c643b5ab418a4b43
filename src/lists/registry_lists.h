#pragma once

#include "lists/address_ranges.h"
#include "lists/blocking_guard.h"
#include "lists/ip_address.h"
#include "lists/string_set.h"
#include "registry/dump_reader.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace vardex {

// What filtering equipment needs from a registry, gathered in one reading of the dump:
// its names, URLs, addresses and subnets, each kind apart, not yet sorted; and what had
// to be left out, counted.
struct RegistryLists {
    DumpHeader header;
    std::uint64_t entries = 0;
    // Domains in their ASCII form, masks without their "*.".
    StringSet domains;
    StringSet domainMasks;
    // International names as written, converted after the reading: the conversion takes
    // as long as the parsing of their entries, and can wait for a free core.
    StringSet internationalDomains;
    StringSet internationalMasks;
    StringSet urls;
    std::vector<std::uint32_t> ipv4;
    std::vector<Ipv4Subnet> ipv4Subnets;
    std::vector<Ipv6Number> ipv6;
    std::vector<Ipv6Subnet> ipv6Subnets;
    // The addresses and subnets of entries blocked by address (blockType "ip").
    std::vector<Ipv4Range> blockedIpv4;
    std::vector<Ipv6Range> blockedIpv6;

    std::uint64_t unconvertedDomains = 0;  // no ASCII form, or not a host name
    std::uint64_t publicSuffixMasks = 0;   // a mask of a whole "ru", "com.ru", "github.io"
    std::uint64_t invalidAddresses = 0;    // neither address nor subnet
    std::uint64_t unwritableUrls = 0;      // empty, with a line break, or cut
    // Blocked by address, but kept out of the firewall's sets (blocking_guard.h); the text
    // lists still hold them.
    std::uint64_t tooWideBlocks = 0;
    std::uint64_t specialBlocks = 0;
    // The memory the values above take, counted as they come.
    std::uint64_t keptBytes = 0;
};

// The most memory the values gathered for the lists may take: a registry that would need
// more is refused rather than letting memory grow with whatever a dump holds. Each name
// and URL counts its length and eight bytes of reference; each address, subnet and
// range twice its size, since a vector holds up to twice what it uses while it grows.
// Today's registry counts some 70 MiB.
inline constexpr std::uint64_t kLargestListsMemory = std::uint64_t(384) << 20;

// Adds the ASCII forms of the international names to the domains and masks.
void ConvertInternationalNames(RegistryLists& lists);

// Gathers the lists of the entries read through it.
class RegistryListsCollector : public DumpVisitor {
public:
    explicit RegistryListsCollector(RegistryLists& lists,
                                    std::uint64_t largestMemory = kLargestListsMemory)
        : m_lists(lists), m_largestMemory(largestMemory) {}

    void header(const DumpHeader& header) override { m_lists.header = header; }
    bool entry(const DumpEntry&) override {
        ++m_lists.entries;
        return !(stopRequested && stopRequested());
    }
    void value(const DumpEntry& entry, DumpList list, std::string_view text, bool cut) override;
    bool joinsLists() const override { return false; }
    bool takesValues() const override { return true; }

    // Polled at every entry: when it says so, the reading ends.
    std::function<bool()> stopRequested;

private:
    void addDomain(const DumpEntry& entry, std::string_view text);
    void addUrl(std::string_view text);
    void addAddress(const DumpEntry& entry, std::string_view text);
    void block(const Ipv4Range& range);
    void block(const Ipv6Range& range);
    bool mayBlock(BlockingRefusal refusal);
    // Counts memory the lists are about to take; throws DumpError beyond the largest.
    void keep(std::uint64_t bytes);
    void keepInVector(std::uint64_t bytes);

    RegistryLists& m_lists;
    std::uint64_t m_largestMemory;
};

}  // namespace vardex
