/*
 * Counts the entries of a saved registry archive. No dump, no summary or any exception gives no
 * value.
 */
#include "monitor/archive_entries.h"

#include "registry/registry_archive.h"

namespace vardex {

std::optional<std::uint64_t> CountArchiveEntries(const std::string& path) {
    try {
        const RegistryArchive archive(path);
        if (!archive.hasDump()) {
            return std::nullopt;
        }
        if (const auto summary = archive.summarize()) {
            return summary->entries;
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

}  // namespace vardex
