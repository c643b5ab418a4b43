#pragma once

#include "common/date_time.h"

#include <array>
#include <chrono>
#include <string>

namespace vardex {

// Which actions may run now; the tray menu and the service handlers follow them.
struct ActionStates {
    bool start = true;
    bool stop = false;
    bool pause = false;
    bool resume = false;  // "continue"
};

// What the controller waits for at one moment, copied out so that another thread can
// show it, and keep counting down from it, while the controller is busy.
struct ControllerSnapshot {
    ActionStates actions;
    bool scheduling = false;  // the scheduler timer waits for a due slot
    bool submitting = false;  // the next submission attempt is pending
    bool polling = false;     // the next result poll is pending
    std::chrono::milliseconds pollInterval{};
    std::array<bool, 3> slotRuns{};
    std::array<LocalTime, 3> nextRunTime{};
    LocalTime armTime{};
    int currentSlot = 1;
    int submitAttempt = 0;
    int pollCount = 0;
    int waitSeconds = 0;
    // The stale-registry alarm's short text while it is raised, else empty.
    std::string alarm;
    // A handler of the controller runs now (an exchange may take minutes); the timers'
    // states above are those from before it began.
    bool busy = false;

    bool cycleTimerRunning() const { return scheduling || submitting || polling; }
    // While the schedule runs or works, closing the window only hides it.
    bool keepsRunning() const { return busy || cycleTimerRunning(); }
};

// The status line: the time left to the next request of every used slot, to the next
// poll, or the visible wait; then the alarm, when one is raised.
std::string StatusLineText(const ControllerSnapshot& snapshot, LocalTime now);

// The state text followed by " — " and the alarm, or the state text alone without one.
std::string WithAlarm(std::string text, const std::string& alarm);

}  // namespace vardex
