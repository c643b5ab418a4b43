#pragma once

#include <cstdint>

namespace vardex {

// A real dump.xml packs some five to fifteen times smaller. One that unpacks to far more
// than that is no registry but a ZIP bomb, which would keep every reader busy for hours:
// past the first kDumpInflationFloor bytes, a dump may unpack to at most
// kMostDumpInflation times the bytes it takes in the archive.
inline constexpr std::uint64_t kMostDumpInflation = 200;
inline constexpr std::uint64_t kDumpInflationFloor = std::uint64_t(64) << 20;

bool InflatedBeyondADump(std::uint64_t unpacked, std::uint64_t packed);

}  // namespace vardex
