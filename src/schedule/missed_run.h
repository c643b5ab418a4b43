#pragma once

#include "common/clock.h"

#include <optional>
#include <string_view>

namespace vardex {

// The last moment at which a slot of this periodicity and time parameter was due after
// `lastAttempt` and up to `now`: a run the program missed while it was not running (down,
// suspended, or its clock stepped forward). nullopt when none fell in between. Throws
// ScheduleError as ComputeNextRun does.
std::optional<LocalTime> LatestMissedRun(int periodicity, std::string_view timeParameter,
                                         LocalTime lastAttempt, LocalTime now);

}  // namespace vardex
