/*
 * A single process-wide flag, set by the handler and read by StopRequested. StopSignalsNoted
 * installs that handler for SIGINT and SIGTERM and restores the earlier handlers when destroyed;
 * nothing here clears the flag.
 */
#include "common/stop_request.h"

#include <atomic>
#include <csignal>

namespace vardex {
namespace {

std::atomic<bool> g_stop{false};
// Only a lock-free atomic may be stored from a signal handler.
static_assert(std::atomic<bool>::is_always_lock_free, "signal handlers need lock-free flags");

}  // namespace

void NoteControlSignal(int signal) {
    if (signal == SIGTERM || signal == SIGINT) {
        g_stop = true;
    }
}

bool StopRequested() {
    return g_stop;
}

StopSignalsNoted::StopSignalsNoted() {
    struct sigaction action = {};
    action.sa_handler = &NoteControlSignal;
    sigemptyset(&action.sa_mask);
    // With sa_flags left zero, no SA_RESTART is set.
    sigaction(SIGINT, &action, &m_savedInterrupt);
    sigaction(SIGTERM, &action, &m_savedTerminate);
}

StopSignalsNoted::~StopSignalsNoted() {
    sigaction(SIGINT, &m_savedInterrupt, nullptr);
    sigaction(SIGTERM, &m_savedTerminate, nullptr);
}

}  // namespace vardex
