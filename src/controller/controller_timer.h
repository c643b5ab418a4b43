#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace vardex {

// A repeating timer of the controller. All of them fire on the controller's thread, one
// handler at a time; a handler that runs long simply delays the next firing.
class ControllerTimer {
public:
    virtual ~ControllerTimer() = default;
    // Takes effect from the next start; an enabled timer starts over.
    virtual void setInterval(std::chrono::milliseconds interval) = 0;
    virtual std::chrono::milliseconds interval() const = 0;
    // Enabling a disabled timer starts a full interval; enabling an enabled one changes
    // nothing.
    virtual void setEnabled(bool enabled) = 0;
    virtual bool enabled() const = 0;
};

// Makes the controller's timers: the event loop's in the program, hand-driven ones in
// the tests.
class TimerFactory {
public:
    virtual ~TimerFactory() = default;
    virtual std::unique_ptr<ControllerTimer> create(const std::string& name,
                                                    std::chrono::milliseconds interval,
                                                    std::function<void()> handler) = 0;
};

}  // namespace vardex
