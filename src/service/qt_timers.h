#pragma once

#include "controller/controller_timer.h"

namespace vardex {

// The controller's timers on the Qt event loop of the thread that makes them.
class QtTimerFactory final : public TimerFactory {
public:
    std::unique_ptr<ControllerTimer> create(const std::string& name,
                                            std::chrono::milliseconds interval,
                                            std::function<void()> handler) override;
};

}  // namespace vardex
