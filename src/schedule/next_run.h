#pragma once

#include "common/clock.h"

#include <stdexcept>
#include <string_view>

namespace vardex {

// A slot's time parameter that cannot be read, or a day that never comes.
class ScheduleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The next moment at which a slot with this periodicity (0..11) and time parameter is
// due, seen from `now`. A scheduled moment equal to `now` is still due and is returned.
// Throws ScheduleError for a parameter that does not parse, an unknown periodicity or a
// day of month that matches no day.
LocalTime ComputeNextRun(int periodicity, std::string_view timeParameter, LocalTime now);
LocalTime ComputeNextRun(int periodicity, std::string_view timeParameter);

}  // namespace vardex
