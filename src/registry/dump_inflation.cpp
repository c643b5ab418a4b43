/*
 * Flags an archive entry whose unpacked size is beyond a dump's ratio.
 */
#include "registry/dump_inflation.h"

namespace vardex {

// Dividing instead of multiplying cannot overflow. At 1 GB unpacked, more than about 5 MB packed
// is allowed.
bool InflatedBeyondADump(std::uint64_t unpacked, std::uint64_t packed) {
    return unpacked > kDumpInflationFloor && unpacked / kMostDumpInflation > packed;
}

}  // namespace vardex
