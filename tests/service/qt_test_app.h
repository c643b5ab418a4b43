#pragma once

#include <chrono>
#include <functional>

namespace vardex::test {

// Makes the process's QCoreApplication on first use; it stays to the end of the process.
void EnsureQtApp();

// Runs the Qt event loop of this thread until done() holds or the time is up; returns
// done(). The default limit is patience for a slow (sanitized, shared) machine, not a
// measure: a test that passes returns as soon as done() holds.
bool RunEventsUntil(const std::function<bool()>& done,
                    std::chrono::milliseconds limit = std::chrono::seconds(60));

}  // namespace vardex::test
