#pragma once

#include "common/clock.h"
#include "controller/controller_timer.h"

#include <string>
#include <vector>

namespace vardex::test {

class FakeTimerFactory;

// Timers that fire only when the test moves the clock, so hours of schedule pass in
// milliseconds. A timer fires every interval after it was enabled, like the event
// loop's, and the clock stands at that moment while its handler runs.
class FakeTimer final : public ControllerTimer {
public:
    FakeTimer(FakeTimerFactory& factory, std::string name, std::chrono::milliseconds interval,
              std::function<void()> handler)
        : m_factory(factory),
          m_name(std::move(name)),
          m_interval(interval),
          m_handler(std::move(handler)) {}
    // A controller that is gone (a restart) leaves no timer behind.
    ~FakeTimer() override;

    void setInterval(std::chrono::milliseconds interval) override;
    std::chrono::milliseconds interval() const override { return m_interval; }
    void setEnabled(bool enabled) override;
    bool enabled() const override { return m_enabled; }

    const std::string& name() const { return m_name; }
    void shift(std::chrono::milliseconds step) { m_armedAt += step; }
    LocalTime due() const { return m_armedAt + m_interval; }
    void fire();

private:
    FakeTimerFactory& m_factory;
    std::string m_name;
    std::chrono::milliseconds m_interval;
    std::function<void()> m_handler;
    bool m_enabled = false;
    LocalTime m_armedAt{};
};

class FakeTimerFactory final : public TimerFactory {
public:
    explicit FakeTimerFactory(ManualClock& clock) : m_clock(clock) {}
    std::unique_ptr<ControllerTimer> create(const std::string& name,
                                            std::chrono::milliseconds interval,
                                            std::function<void()> handler) override;

    // Fires every timer that falls due up to the moment, in time order, moving the clock
    // along; the clock ends at the moment.
    void runUntil(LocalTime moment);
    void runFor(std::chrono::milliseconds span) { runUntil(m_clock.now() + span); }
    // The wall clock jumps by `step` (back, when negative); the timers, which count on a
    // steady clock, keep what is left of their intervals.
    void stepWallClock(std::chrono::milliseconds step);
    FakeTimer& timer(const std::string& name);
    void forget(const FakeTimer* timer);

private:
    ManualClock& m_clock;
    std::vector<FakeTimer*> m_timers;
};

}  // namespace vardex::test
