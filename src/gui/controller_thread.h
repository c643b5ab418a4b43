#pragma once

#include "controller/controller.h"
#include "controller/controller_snapshot.h"
#include "controller/program_checks.h"

#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace vardex {

// The controller of the desktop application on a thread of its own, so that an exchange
// that takes twenty minutes never holds up the window. The controller, its settings and
// its timers are made, used and destroyed on that thread only; the owner asks for actions
// and gets the controller's state back on its own thread, through its event loop.
class ControllerThread final : public ProgramChecks {
public:
    enum class Action { Start, Stop, Pause, Continue, Exit };

    // Called on the owner's thread (the thread that made this object).
    struct Callbacks {
        std::function<void(const ControllerSnapshot&)> snapshot;
        // An action ended with an error (the identity step of a start, an unreadable
        // setting); the message is the error's own.
        std::function<void(Action, const std::string& message)> failed;
        // The controller ended the program.
        std::function<void()> exit;
        // What the memo and update checks found (TfrmMain::onMemoState, onUpdateState).
        std::function<void(const MemoState&)> memoState;
        std::function<void(const UpdateState&)> updateState;
    };

    ControllerThread(TfrmMain::Options options, Callbacks callbacks);
    // Breaks off a transfer that is under way, then ends the thread.
    ~ControllerThread() override;
    ControllerThread(const ControllerThread&) = delete;
    ControllerThread& operator=(const ControllerThread&) = delete;

    // Makes the controller and initialises it for the desktop.
    void startAppMode();
    // Queues the action; done (on the owner's thread) learns whether it succeeded. Exit
    // first breaks off a transfer under way, so that it does not wait for its end.
    void run(Action action, std::function<void(bool succeeded)> done = {});

    // ProgramChecks: queues TfrmMain::ApplyMemoCheckSetting or ApplyUpdateCheckSetting,
    // after the settings were saved with a changed check. (The controller's own
    // initialisation applies both.)
    void memoCheck() override;
    void updateCheck() override;
    // Queues any other work on the controller, such as the indicators' clicks
    // (AcceptMemoVersion, RunUpdateCheck) or an accepted update's DownloadUpdate; it runs
    // as an event handler does, its errors logged.
    void onController(std::function<void(TfrmMain&)> task);

    // The last state the controller reported, and whether it is at work now.
    ControllerSnapshot snapshot() const;

private:
    struct Worker;
    class BusyTimers;
    void onWorker(std::function<void(Worker&)> task);
    void toOwner(std::function<void()> task);
    void publish(const ControllerSnapshot& snapshot);

    TfrmMain::Options m_options;
    Callbacks m_callbacks;
    QObject m_ownerContext;  // lives on the owner's thread; delivers the callbacks
    QThread m_thread;
    QObject* m_workerContext = nullptr;  // lives on m_thread
    std::unique_ptr<Worker> m_worker;    // touched on m_thread only
    std::atomic<bool> m_ending{false};
    std::atomic<bool> m_exitRequested{false};
    std::atomic<int> m_busy{0};
    mutable std::mutex m_snapshotMutex;
    ControllerSnapshot m_snapshot;
};

}  // namespace vardex
