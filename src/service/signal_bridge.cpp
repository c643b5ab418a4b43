/*
 * Carries signals from an async-signal handler to Qt callbacks. The handler writes the signal
 * number as one byte into a non-blocking pipe, whose write end is published in an atomic. A
 * QSocketNotifier on the read end calls dispatch() from the event loop, and dispatch() maps each
 * byte back to its callback. The constructor claims the atomic before it installs any handler, and
 * the destructor restores the dispositions before it gives the atomic back.
 */
#include "service/signal_bridge.h"

#include "common/stop_request.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

namespace vardex {
namespace {

// The write end of the live bridge's pipe, or -1; read by the handler.
std::atomic<int> gWriteFd{-1};
// A signal handler may only touch lock-free atomics.
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnSignal(int signal) {
    // write() may change errno under the interrupted code, so errno is restored on the way out.
    const int savedErrno = errno;
    NoteControlSignal(signal);
    const int fd = gWriteFd.load();
    if (fd >= 0) {
        const unsigned char number = (unsigned char)signal;
        // A full pipe drops the byte: enough of the same are waiting already.
        [[maybe_unused]] const ssize_t n = ::write(fd, &number, 1);
    }
    errno = savedErrno;
}

}  // namespace

SignalBridge::SignalBridge(SignalCallbacks callbacks) : m_callbacks(std::move(callbacks)) {
    int fds[2];
    // Non-blocking, so the handler never waits on a full pipe and dispatch() ends on an empty one;
    // close-on-exec keeps the fds out of child processes.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::runtime_error(std::string("Не удалось создать канал для сигналов: ") +
                                 std::strerror(errno));
    }
    int expected = -1;
    // Claiming the write end atomically is what limits the process to one bridge; the loser closes
    // its own pipe.
    if (!gWriteFd.compare_exchange_strong(expected, fds[1])) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw std::runtime_error("Сигналы уже принимает другой объект");
    }
    m_readFd = fds[0];
    m_writeFd = fds[1];
    m_notifier = std::make_unique<QSocketNotifier>(m_readFd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                     [this] { dispatch(); });

    const std::pair<int, bool> wanted[] = {
        {SIGTERM, bool(m_callbacks.terminate)},
        {SIGINT, bool(m_callbacks.interrupt)},
        {SIGUSR1, bool(m_callbacks.user1)},
        {SIGUSR2, bool(m_callbacks.user2)},
    };
    // Only signals with a callback get the handler, and only dispositions that were actually
    // replaced are saved, so the destructor restores exactly those.
    for (const auto& [signal, caught] : wanted) {
        if (!caught) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        // SA_RESTART lets system calls interrupted by these signals resume.
        action.sa_flags = SA_RESTART;
        Saved& saved = m_saved[m_savedCount];
        if (::sigaction(signal, &action, &saved.action) == 0) {
            saved.signal = signal;
            ++m_savedCount;
        }
    }
}

SignalBridge::~SignalBridge() {
    for (int i = 0; i < m_savedCount; ++i) {
        ::sigaction(m_saved[i].signal, &m_saved[i].action, nullptr);
    }
    // The handlers are already restored, so clearing the fd stops any late handler from writing
    // before the pipe closes.
    gWriteFd.store(-1);
    // The notifier goes before its fd is closed.
    m_notifier.reset();
    ::close(m_readFd);
    ::close(m_writeFd);
}

void SignalBridge::dispatch() {
    unsigned char numbers[64];
    for (;;) {
        // Reads up to 64 queued signal bytes per round and keeps reading until the pipe is empty;
        // EAGAIN or EOF ends the call.
        const ssize_t n = ::read(m_readFd, numbers, sizeof numbers);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        for (ssize_t i = 0; i < n; ++i) {
            const std::function<void()>* callback = nullptr;
            // A byte for a signal without a callback leaves callback null and is skipped.
            switch (numbers[i]) {
                case SIGTERM:
                    callback = &m_callbacks.terminate;
                    break;
                case SIGINT:
                    callback = &m_callbacks.interrupt;
                    break;
                case SIGUSR1:
                    callback = &m_callbacks.user1;
                    break;
                case SIGUSR2:
                    callback = &m_callbacks.user2;
                    break;
            }
            if (callback && *callback) {
                (*callback)();
            }
        }
    }
}

}  // namespace vardex
