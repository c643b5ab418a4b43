#pragma once

#include "registry/registry_archive.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace vardex {

// What went into the lists' folder, and what had to stay out.
struct RegistryListsReport {
    std::uint64_t entries = 0;
    std::uint64_t domains = 0;
    std::uint64_t domainMasks = 0;
    std::uint64_t urls = 0;
    std::uint64_t ipv4 = 0;
    std::uint64_t ipv4Subnets = 0;
    std::uint64_t ipv6 = 0;
    std::uint64_t ipv6Subnets = 0;

    std::uint64_t unconvertedDomains = 0;
    std::uint64_t invalidAddresses = 0;
    std::uint64_t unwritableUrls = 0;
    std::uint64_t namesOutOfZone = 0;
    std::uint64_t publicSuffixMasks = 0;  // masks of a top-level domain or a public suffix
    std::uint64_t tooWideBlocks = 0;      // kept out of vardex.nft (blocking_guard.h)
    std::uint64_t specialBlocks = 0;
};

// How far the lists may shrink against those already in the folder: a registry that lost
// more than this share of its values is more likely damaged or forged than real, and lists
// that unblock what they no longer hold must not replace the older ones unasked.
struct ListsShrinkRule {
    int largestShrinkPercent = 50;  // 0..100; 100 = any shrink
    bool allowShrink = false;       // the administrator's word that it is wanted
};

// How a run of the lists goes beyond the archive and the folder.
struct ListsRunOptions {
    ListsShrinkRule shrink;
    // Called once the new lists are written, before they replace the folder's; a throw
    // leaves the folder as it was.
    std::function<void()> beforeReplacing;
    // Polled at every entry and while the lists are written: when it says so, the run
    // ends, removing what it wrote.
    std::function<bool()> stopRequested;
    // Gets the dump's bytes as the reading unpacks them (RegistryArchive::readDump).
    DumpBytesReader alongside;
};

// Reads the registry archive once and writes the lists for filtering equipment into the
// folder: domains.txt, domain-masks.txt, urls.txt, ipv4.txt, ipv4-subnets.txt, ipv6.txt,
// ipv6-subnets.txt (each sorted, each line once), vardex.nft and rpz.zone. The folder is
// replaced whole, or not at all: when anything fails, when the new lists hold fewer lines
// than the rule allows against the folder's (ListsShrinkError), when beforeReplacing
// throws, or when a stop was requested (nullopt). Throws DumpError for the archive,
// naming it, and FileError for the folder.
std::optional<RegistryListsReport> WriteRegistryLists(const std::string& archivePath,
                                                      const std::string& folder,
                                                      const ListsRunOptions& options = {});

class ListsShrinkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace vardex
