#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vardex {

// The number of registry entries in a saved archive, read through its dump once; nothing
// when the archive cannot be read (the count is a figure for monitoring, never a reason
// to fail a cycle).
std::optional<std::uint64_t> CountArchiveEntries(const std::string& path);

}  // namespace vardex
