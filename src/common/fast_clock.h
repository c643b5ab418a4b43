#pragma once

#include "common/clock.h"

#include <chrono>

namespace vardex {

// The system clock running `speed` times its pace from the moment it is made, so that a
// soak run lives through hours of its schedule in minutes. Never installed in normal use.
class FastClock final : public Clock {
public:
    explicit FastClock(int speed);
    LocalTime now() const override;

private:
    int m_speed;
    LocalTime m_start;
    std::chrono::steady_clock::time_point m_realStart;
};

}  // namespace vardex
