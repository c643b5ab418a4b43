/*
 * Turns control signals into three flags read by the running program: SIGTERM and SIGINT raise
 * stop, SIGUSR1 raises pause, SIGUSR2 raises continue. Stop stays raised once set. Pause and
 * continue are cleared by their Take functions, so several signals arriving before one take count
 * as one request.
 */
#include "app/stop_request.h"

#include <atomic>
#include <csignal>

namespace vardex {
namespace {

std::atomic<bool> g_stop{false};
std::atomic<bool> g_pause{false};
std::atomic<bool> g_continue{false};
static_assert(std::atomic<bool>::is_always_lock_free, "signal handlers need lock-free flags");

void OnSignal(int number) {
    switch (number) {
        case SIGTERM:
        case SIGINT:
            g_stop = true;
            break;
        case SIGUSR1:
            g_pause = true;
            break;
        case SIGUSR2:
            g_continue = true;
            break;
        default:
            break;
    }
}

}  // namespace

void InstallControlSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes interrupted slow system calls instead of failing them with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGTERM, SIGINT, SIGUSR1, SIGUSR2}) {
        sigaction(number, &action, nullptr);
    }
}

bool StopRequested() {
    return g_stop;
}

bool TakePauseRequest() {
    // Reading and clearing in one atomic step keeps a signal that lands in between from being
    // lost.
    return g_pause.exchange(false);
}

bool TakeContinueRequest() {
    return g_continue.exchange(false);
}

}  // namespace vardex
