/*
 * Holds the process-wide clock. setInstance stores a shared clock under a mutex, and instance
 * hands out that clock or a static system clock.
 */
#include "common/clock.h"

#include "common/date_time.h"

#include <mutex>

namespace vardex {
namespace {

std::mutex g_clockMutex;
std::shared_ptr<const Clock> g_clock;

}  // namespace

LocalTime SystemClock::now() const {
    return ToLocal(std::chrono::system_clock::now());
}

const Clock& Clock::instance() {
    static const SystemClock systemClock;
    std::lock_guard lock(g_clockMutex);
    // An empty pointer falls back to the static system clock.
    return g_clock ? *g_clock : systemClock;
}

void Clock::setInstance(std::shared_ptr<const Clock> clock) {
    std::lock_guard lock(g_clockMutex);
    g_clock = std::move(clock);
}

}  // namespace vardex
