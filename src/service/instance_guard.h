#pragma once

#include <functional>
#include <memory>
#include <string>

class QLocalServer;
class QLocalSocket;

namespace vardex {

// The local socket of the program's instance: its name comes from the program folder
// (however it is spelled) and the user's id, so that every copy of the executable that
// works with one program folder counts as the same program. It lies where only this user
// can write: the program folder when it is the user's and closed to others' writes (then
// the service and a run in a terminal see the same lock); else systemd's
// RUNTIME_DIRECTORY of the service or XDG_RUNTIME_DIR, when owned by the user and closed
// to others; else the program folder all the same.
std::string InstanceServerPath(const std::string& programFolder);

// Keeps a second instance working with the same program folder from running: the first
// holds a lock beside the socket and listens on the socket; a later one is refused and
// asks the first to show itself. A crashed instance leaves its lock free and its socket
// file stale; the next instance takes the lock and replaces the socket.
// Needs a Qt event loop in the thread that made it for the show requests to arrive.
class InstanceGuard {
public:
    explicit InstanceGuard(const std::string& programFolder);
    ~InstanceGuard();
    InstanceGuard(const InstanceGuard&) = delete;
    InstanceGuard& operator=(const InstanceGuard&) = delete;

    // True when this is the only instance (or becomes it); false when another instance
    // already runs. When neither the lock nor the socket can be used, the instance runs
    // unguarded rather than not at all.
    bool tryAcquire();
    // Asks the running instance to show its window; false when nobody took the request.
    bool sendShowRequest();
    // Called in the guard's thread when a later instance asks to be shown instead.
    void onShowRequest(std::function<void()> callback);

    const std::string& serverPath() const { return m_serverPath; }

private:
    bool anotherListens() const;
    bool listen();
    void readRequest(QLocalSocket& socket);

    std::string m_serverPath;
    int m_lockFd = -1;
    std::unique_ptr<QLocalServer> m_server;
    std::function<void()> m_onShow;
};

}  // namespace vardex
