#pragma once

#include <signal.h>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace vardex {

struct SignalCallbacks {
    std::function<void()> terminate = {};  // SIGTERM
    std::function<void()> interrupt = {};  // SIGINT
    std::function<void()> user1 = {};      // SIGUSR1
    std::function<void()> user2 = {};      // SIGUSR2
};

// Turns the signals into calls of the callbacks on the Qt thread that made the bridge,
// from its event loop: the handler only writes the signal's number into a pipe. Only
// the signals with a callback are caught; the others keep their disposition. One bridge
// may exist at a time; the old dispositions come back when it goes. A callback must not
// destroy the bridge.
class SignalBridge {
public:
    // Throws std::runtime_error when the pipe cannot be made or a second bridge exists.
    explicit SignalBridge(SignalCallbacks callbacks);
    ~SignalBridge();
    SignalBridge(const SignalBridge&) = delete;
    SignalBridge& operator=(const SignalBridge&) = delete;

private:
    void dispatch();

    SignalCallbacks m_callbacks;
    int m_readFd = -1;
    int m_writeFd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    struct Saved {
        int signal;
        struct sigaction action;
    };
    Saved m_saved[4] = {};
    int m_savedCount = 0;
};

}  // namespace vardex
