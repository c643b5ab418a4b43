#pragma once

#include <csignal>

namespace vardex {

// A stop signal (SIGTERM, SIGINT) noted where a blocking network call can see it: the
// transfer checks for it about once a second, while the event loop hears of the signal
// through the SignalBridge only after the call returns.
// Async-signal-safe; the SignalBridge's handler calls it.
void NoteControlSignal(int signal);
bool StopRequested();

// While it lives, Ctrl+C and SIGTERM only note a stop, so that a long command can end
// between two steps and leave no half-written file behind.
class StopSignalsNoted {
public:
    StopSignalsNoted();
    ~StopSignalsNoted();
    StopSignalsNoted(const StopSignalsNoted&) = delete;
    StopSignalsNoted& operator=(const StopSignalsNoted&) = delete;

private:
    struct sigaction m_savedInterrupt = {};
    struct sigaction m_savedTerminate = {};
};

}  // namespace vardex
