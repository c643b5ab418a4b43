#pragma once

#include "registry/registry_archive.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vardex {

struct RegistryChanges {
    std::uint64_t added = 0;
    std::uint64_t removed = 0;
    std::uint64_t changed = 0;       // the same content id with a different hash (or values)
    std::uint64_t olderEntries = 0;  // ids in each dump, a repeated one once
    std::uint64_t newerEntries = 0;
};

// "Изменения реестра: добавлено N, удалено M, изменено K"
std::string RegistryChangesLine(const RegistryChanges& changes);

// The comparison keeps 24 bytes of every entry of the older dump and 8 to 16 of every id
// only the newer holds, so it refuses dumps of more entries than this (real ones hold
// some nine hundred thousand): at the bound it stays under 256 MiB.
inline constexpr std::uint64_t kMostComparedEntries = 4'000'000;

// Compares the dumps of two registry archives entry by entry, matched by content id,
// streaming each: the older dump once, the newer once, and with a table the older once
// more for the entries it alone holds. An id a dump repeats counts once, with its first
// entry, in both dumps. The table (csvPath, "-" for standard output) is the CSV of
// `show-dump` with the columns CHANGE ("добавлено", "удалено", "изменено"),
// ID, ENTRYTIPE, BLOCKTYPE, DOMAIN, URL, IP, IPSUBNET, IPV6 and IPV6SUBNET: the added and
// changed entries as the newer dump holds them, in its order, then the removed ones.
// Returns nullopt, with no table written, when stopRequested (polled at every entry)
// says so. Throws DumpError for an archive that cannot be read and ExportError for a
// table that cannot be written. The readers `alongside` get each dump's bytes as its
// first reading unpacks them (RegistryArchive::readDump).
std::optional<RegistryChanges> CompareRegistryArchives(
    const std::string& olderPath, const std::string& newerPath, const std::string& csvPath = {},
    const std::function<bool()>& stopRequested = {}, const DumpBytesReader& olderAlongside = {},
    const DumpBytesReader& newerAlongside = {});

}  // namespace vardex
