/*
 * Runs the TfrmMain controller on a QThread of its own and carries work and results across. The
 * owner's calls are wrapped in lambdas and queued to m_workerContext, a QObject that lives on that
 * thread. Results return through queued calls on m_ownerContext, which stays on the owner's
 * thread. m_busy counts the handlers under way, both queued tasks and timer handlers, and
 * snapshot() reports it beside the last published state, which m_snapshotMutex guards. Tasks
 * queued before startAppMode has made the worker are dropped.
 */
#include "gui/controller_thread.h"

#include "service/qt_timers.h"
#include "settings/settings_store.h"

#include <exception>

namespace vardex {

namespace {

// Counts the handlers running now.
class BusyScope {
public:
    // Pairs the increment with the decrement in the destructor, so the count falls back even when
    // the handler throws.
    explicit BusyScope(std::atomic<int>& busy) : m_busy(busy) { ++m_busy; }
    ~BusyScope() { --m_busy; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    std::atomic<int>& m_busy;
};

}  // namespace

// The event loop's timers, whose handlers count as work.
class ControllerThread::BusyTimers final : public TimerFactory {
public:
    explicit BusyTimers(std::atomic<int>& busy) : m_busy(busy) {}
    std::unique_ptr<ControllerTimer> create(const std::string& name,
                                            std::chrono::milliseconds interval,
                                            std::function<void()> handler) override {
        // The status refresh is no work: it must not keep a closed window's program alive.
        if (name == "TimerTime") {
            return m_timers.create(name, interval, std::move(handler));
        }
        // Every other timer's handler is wrapped so that it counts in m_busy while it runs. The
        // handler is moved into the wrapper, which owns it from then on.
        return m_timers.create(name, interval, [this, handler = std::move(handler)] {
            BusyScope scope(m_busy);
            handler();
        });
    }

private:
    std::atomic<int>& m_busy;
    QtTimerFactory m_timers;
};

struct ControllerThread::Worker {
    Worker(const TfrmMain::Options& options, std::atomic<int>& busy)
        : timers(busy), controller(settings, timers, options) {}

    SettingsStore settings;
    BusyTimers timers;
    TfrmMain controller;
};

ControllerThread::ControllerThread(TfrmMain::Options options, Callbacks callbacks)
    : m_options(std::move(options)), m_callbacks(std::move(callbacks)) {
    m_thread.setObjectName("controller");
    // Moved to the thread before the thread starts, so queued lambdas run there. It is a raw
    // pointer so that it can be deleted only after the thread has ended.
    m_workerContext = new QObject;
    m_workerContext->moveToThread(&m_thread);
    m_thread.start();
}

ControllerThread::~ControllerThread() {
    // Set first, so that tasks still queued do nothing and the transfer watch answers false.
    m_ending = true;
    // The controller's timers belong to its thread, so they go there too; a transfer under
    // way sees m_ending and stops within a moment.
    QMetaObject::invokeMethod(
        m_workerContext, [this] { m_worker.reset(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    // Deleted on the owner's thread after wait, when no event for it can run any more.
    delete m_workerContext;
}

void ControllerThread::onWorker(std::function<void(Worker&)> task) {
    QMetaObject::invokeMethod(
        m_workerContext,
        [this, task = std::move(task)] {
            // Tasks queued before startAppMode ran, or after destruction began, are dropped; their
            // done callbacks never run.
            if (m_worker && !m_ending) {
                BusyScope scope(m_busy);
                task(*m_worker);
            }
        },
        Qt::QueuedConnection);
}

void ControllerThread::toOwner(std::function<void()> task) {
    // The queued task runs in the event loop of the thread that made this object, because
    // m_ownerContext belongs to that thread.
    QMetaObject::invokeMethod(&m_ownerContext, std::move(task), Qt::QueuedConnection);
}

void ControllerThread::publish(const ControllerSnapshot& snapshot) {
    {
        std::lock_guard lock(m_snapshotMutex);
        // Stored under the lock, so snapshot() on the owner's thread always reads a whole state;
        // the callback gets its own copy.
        m_snapshot = snapshot;
    }
    if (m_callbacks.snapshot) {
        toOwner([this, snapshot] { m_callbacks.snapshot(snapshot); });
    }
}

ControllerSnapshot ControllerThread::snapshot() const {
    std::lock_guard lock(m_snapshotMutex);
    ControllerSnapshot snapshot = m_snapshot;
    // busy comes from the live counter at read time, not from what was published.
    snapshot.busy = m_busy > 0;
    return snapshot;
}

void ControllerThread::startAppMode() {
    QMetaObject::invokeMethod(
        m_workerContext,
        [this] {
            BusyScope scope(m_busy);
            // The worker is made on the controller thread, so its settings and timers belong to
            // that thread.
            m_worker = std::make_unique<Worker>(m_options, m_busy);
            TfrmMain& controller = m_worker->controller;
            controller.SetTransferWatch(
                [this](std::uint64_t) { return !m_ending && !m_exitRequested; });
            controller.onSnapshot = [this](const ControllerSnapshot& snapshot) {
                publish(snapshot);
            };
            controller.onExit = [this] {
                if (m_callbacks.exit) {
                    toOwner(m_callbacks.exit);
                }
            };
            controller.onMemoState = [this](const MemoState& state) {
                if (m_callbacks.memoState) {
                    toOwner([this, state] { m_callbacks.memoState(state); });
                }
            };
            controller.onUpdateState = [this](const UpdateState& state) {
                if (m_callbacks.updateState) {
                    toOwner([this, state] { m_callbacks.updateState(state); });
                }
            };
            // Initialisation runs through RunHandler, as an event handler would, and the first
            // snapshot is then published.
            controller.RunHandler([&] { controller.InitAppMode(); });
            publish(controller.Snapshot());
        },
        Qt::QueuedConnection);
}

void ControllerThread::onController(std::function<void(TfrmMain&)> task) {
    onWorker([task = std::move(task)](Worker& worker) {
        worker.controller.RunHandler([&] { task(worker.controller); });
    });
}

void ControllerThread::memoCheck() {
    onController([](TfrmMain& controller) { controller.ApplyMemoCheckSetting(); });
}

void ControllerThread::updateCheck() {
    onController([](TfrmMain& controller) { controller.ApplyUpdateCheckSetting(); });
}

void ControllerThread::run(Action action, std::function<void(bool)> done) {
    if (action == Action::Exit) {
        // Set on the caller's thread before queueing, so the transfer watch sees it at once, even
        // while another task holds the controller thread.
        m_exitRequested = true;
    }
    onWorker([this, action, done = std::move(done)](Worker& worker) {
        TfrmMain& controller = worker.controller;
        bool succeeded = true;
        try {
            switch (action) {
                case Action::Start:
                    controller.actStart();
                    break;
                case Action::Stop:
                    controller.actStop();
                    break;
                case Action::Pause:
                    controller.actPause();
                    break;
                case Action::Continue:
                    controller.actContinue();
                    break;
                case Action::Exit:
                    controller.actExit();
                    break;
            }
        } catch (const std::exception& e) {
            succeeded = false;
            if (m_callbacks.failed) {
                toOwner([this, action, message = std::string(e.what())] {
                    m_callbacks.failed(action, message);
                });
            }
        }
        publish(controller.Snapshot());
        if (done) {
            // done is copied into the owner's task, because the worker lambda that holds it ends
            // before the owner's loop runs the task.
            toOwner([done, succeeded] { done(succeeded); });
        }
    });
}

}  // namespace vardex
