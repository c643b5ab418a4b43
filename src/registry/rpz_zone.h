#pragma once

#include "registry/string_set.h"

#include <cstdint>
#include <string_view>

namespace vardex {

class FileWriter;

// The zone's own name is the resolver's choice; the names are written relative to it and
// kept short enough for one of up to this many characters.
inline constexpr size_t kLongestRpzOrigin = 62;

// Writes a DNS response-policy zone answering NXDOMAIN ("CNAME .") for each domain and
// for every name under each mask, sorted sets assumed. Names that cannot stand in the
// zone are left out; returns how many.
std::uint64_t WriteRpzZone(FileWriter& out, const StringSet& domains, const StringSet& masks,
                           std::string_view updateTime);

}  // namespace vardex
