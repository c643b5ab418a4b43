/*
 * Scales the steady-clock time elapsed since construction by the speed and adds it to the system
 * time read at construction.
 */
#include "common/fast_clock.h"

namespace vardex {

FastClock::FastClock(int speed)
    : m_speed(speed), m_start(SystemClock().now()), m_realStart(std::chrono::steady_clock::now()) {}

LocalTime FastClock::now() const {
    const auto real = std::chrono::steady_clock::now() - m_realStart;
    return m_start + std::chrono::duration_cast<std::chrono::milliseconds>(real * m_speed);
}

}  // namespace vardex
