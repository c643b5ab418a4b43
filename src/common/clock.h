#pragma once

#include <chrono>
#include <memory>

namespace vardex {

// A moment on the local wall clock, as the schedule and every log line see it.
using LocalTime = std::chrono::local_time<std::chrono::milliseconds>;

// The one source of "now" in the program. Tests install their own clock so that
// any moment can be made the present one.
class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalTime now() const = 0;

    static const Clock& instance();
    // Installs a clock for the whole process; nullptr restores the system clock.
    static void setInstance(std::shared_ptr<const Clock> clock);
};

class SystemClock final : public Clock {
public:
    LocalTime now() const override;
};

// A clock that stands still until it is moved; for tests and dry runs.
class ManualClock final : public Clock {
public:
    explicit ManualClock(LocalTime start) : m_now(start) {}
    LocalTime now() const override { return m_now; }
    void set(LocalTime moment) { m_now = moment; }
    void advance(std::chrono::milliseconds by) { m_now += by; }

private:
    LocalTime m_now;
};

inline LocalTime Now() {
    return Clock::instance().now();
}

}  // namespace vardex
