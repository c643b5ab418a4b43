#pragma once

namespace vardex {

// A stop signal (SIGTERM, SIGINT) noted where a blocking network call can see it: the
// transfer checks for it about once a second, while the event loop hears of the signal
// through the SignalBridge only after the call returns.
// Async-signal-safe; the SignalBridge's handler calls it.
void NoteControlSignal(int signal);
bool StopRequested();

}  // namespace vardex
