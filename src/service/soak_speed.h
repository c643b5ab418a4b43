#pragma once

#include <optional>

namespace vardex {

// VARDEX_SOAK_SPEED, for soak runs of the foreground loop only (bench/soak.sh): a whole
// number from 2 to 3600. The loop's clock then runs that many times its pace and the
// pauses between polls and between submissions last one minute of that clock, so that a
// slot with a period of one minute runs at every tick of the scheduler. Nothing when the
// variable is unset or holds anything else.
std::optional<int> SoakSpeed();

}  // namespace vardex
