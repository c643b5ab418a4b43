#pragma once

#include "lists/string_set.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vardex {

class FileWriter;

// The zone's own name is the resolver's choice; the names are written relative to it and
// kept short enough for one of up to this many characters.
inline constexpr size_t kLongestRpzOrigin = 62;

// The SOA serial of the zone made from a dump of this update time: its seconds since 1970
// in UTC, its offset taken into account; `now` when it has no time a serial can hold. A
// secondary server takes a zone only with a greater serial than the one it has, so the
// serial is never lower than that of the zone it replaces, one more when it would be.
std::uint32_t RpzSerial(std::string_view updateTime, std::optional<std::uint32_t> previous,
                        std::int64_t now);

// The SOA serial of a zone this program wrote at the path; nullopt when there is none.
std::optional<std::uint32_t> ReadRpzSerial(const std::string& zonePath);

// Writes a DNS response-policy zone answering NXDOMAIN ("CNAME .") for each domain and
// for every name under each mask, sorted sets assumed. Names that cannot stand in the
// zone are left out; returns how many.
std::uint64_t WriteRpzZone(FileWriter& out, const StringSet& domains, const StringSet& masks,
                           std::string_view updateTime, std::uint32_t serial);

}  // namespace vardex
