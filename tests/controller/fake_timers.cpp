/*
 * Drives timers from a ManualClock instead of an event loop. The factory keeps a raw pointer to
 * each timer it creates, and each timer removes itself from that list when destroyed. A timer is
 * due at the moment it was armed plus its interval. runUntil repeatedly picks the earliest enabled
 * due timer, moves the clock to its due time and fires it. Firing re-arms the timer at that due
 * time.
 */
#include "fake_timers.h"

#include <algorithm>
#include <stdexcept>

namespace vardex::test {

// Changing the interval restarts the count from the current clock, so the next fire is one full
// new interval away.
void FakeTimer::setInterval(std::chrono::milliseconds interval) {
    m_interval = interval;
    m_armedAt = Now();
}

// Only an off-to-on change re-arms. Enabling an already enabled timer keeps its due time, and
// disabling leaves m_armedAt as it is.
void FakeTimer::setEnabled(bool enabled) {
    if (enabled && !m_enabled) {
        m_armedAt = Now();
    }
    m_enabled = enabled;
}

FakeTimer::~FakeTimer() {
    m_factory.forget(this);
}

// Re-arming at the old due time rather than at Now() keeps fires on a grid. With a 10 s interval
// armed at 0, fires land at 10, 20 and 30. The handler runs after re-arming, so a retime or
// disable it makes takes effect.
void FakeTimer::fire() {
    m_armedAt = due();
    m_handler();
}

std::unique_ptr<ControllerTimer> FakeTimerFactory::create(const std::string& name,
                                                          std::chrono::milliseconds interval,
                                                          std::function<void()> handler) {
    auto timer = std::make_unique<FakeTimer>(*this, name, interval, std::move(handler));
    m_timers.push_back(timer.get());
    return timer;
}

// Each pass rescans every timer because a handler may enable, disable, retime, create or destroy
// timers. On equal due times the earlier-created timer wins, since only a strictly earlier due
// replaces next.
void FakeTimerFactory::runUntil(LocalTime moment) {
    for (;;) {
        FakeTimer* next = nullptr;
        for (FakeTimer* timer : m_timers) {
            if (timer->enabled() && timer->due() <= moment &&
                (!next || timer->due() < next->due())) {
                next = timer;
            }
        }
        if (!next) {
            break;
        }
        // The clock never moves back, so an overdue timer fires at the current time.
        if (next->due() > m_clock.now()) {
            m_clock.set(next->due());
        }
        next->fire();
    }
    // The clock ends at moment unless it is already past it.
    if (moment > m_clock.now()) {
        m_clock.set(moment);
    }
}

// Shifting every arm time by the same step keeps due() minus now() unchanged. A timer with 4 s
// left still has 4 s left after a jump of an hour back.
void FakeTimerFactory::stepWallClock(std::chrono::milliseconds step) {
    for (FakeTimer* timer : m_timers) {
        timer->shift(step);
    }
    m_clock.advance(step);
}

void FakeTimerFactory::forget(const FakeTimer* timer) {
    std::erase(m_timers, timer);
}

// Returns the first timer with that name, and throws std::out_of_range when none has it.
FakeTimer& FakeTimerFactory::timer(const std::string& name) {
    for (FakeTimer* timer : m_timers) {
        if (timer->name() == name) {
            return *timer;
        }
    }
    throw std::out_of_range("no timer " + name);
}

}  // namespace vardex::test
