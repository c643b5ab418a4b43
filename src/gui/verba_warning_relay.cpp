/*
 * Routes the crypto library's warnings to a GUI callback through one handler installed for this
 * object's life. A call on the owning thread shows the text at once. A call from any other thread
 * queues the display onto this object and blocks until the box has closed or the relay is being
 * destroyed. Mutex, condition variable and ending flag sit in a shared block, so a waiting thread
 * can still reach them after the relay is gone.
 */
#include "gui/verba_warning_relay.h"

#include "crypto/verba_library.h"

#include <QThread>

#include <condition_variable>
#include <mutex>

namespace vardex {

// Shared by the relay and every waiting caller; `ending` becomes true once and never goes back.
struct VerbaWarningRelay::Waits {
    std::mutex mutex;
    std::condition_variable changed;
    bool ending = false;
};

VerbaWarningRelay::VerbaWarningRelay(std::function<void(const QString& text)> show)
    : m_waits(std::make_shared<Waits>()) {
    SetVerbaWarningHandler(
        [this, waits = m_waits, show = std::move(show), owner = thread()](const std::string& text) {
            const QString shown = QString::fromStdString(text);
            if (QThread::currentThread() == owner) {
                show(shown);
                return;
            }
            // A flag per call, so several threads can wait at once and each wakes only for its own
            // box.
            auto closed = std::make_shared<bool>(false);
            std::unique_lock lock(waits->mutex);
            // Under the lock this object is alive: its end sets `ending` first.
            if (waits->ending) {
                return;
            }
            QMetaObject::invokeMethod(
                this,
                [waits, show, shown, closed] {
                    show(shown);
                    {
                        std::lock_guard done(waits->mutex);
                        *closed = true;
                    }
                    waits->changed.notify_all();
                },
                Qt::QueuedConnection);
            // wait() drops the lock while sleeping, which lets the queued lambda take it to set
            // `closed`; the predicate guards against spurious wakeups.
            waits->changed.wait(lock, [&] { return *closed || waits->ending; });
        });
}

VerbaWarningRelay::~VerbaWarningRelay() {
    // Clearing the handler before setting `ending` keeps new calls from starting once the flag is
    // raised.
    SetVerbaWarningHandler({});
    {
        std::lock_guard lock(m_waits->mutex);
        m_waits->ending = true;
    }
    m_waits->changed.notify_all();
}

}  // namespace vardex
