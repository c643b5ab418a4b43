/*
 * Keeps one running instance per executable path and user. tryAcquire takes an exclusive flock on
 * a lock file beside a local socket path and then listens on that socket; a later instance that
 * cannot take the lock gets false and can call sendShowRequest, which writes one "show" line that
 * the first instance's readRequest turns into the onShowRequest callback. Where the lock file
 * cannot be opened, whether a connection to the socket succeeds decides instead.
 */
#include "app/instance_guard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <cerrno>
#include <cstdlib>
#include <utility>

namespace vardex {
namespace {

// Both the connect and each wait for written bytes give up after this long.
constexpr int kWaitMs = 1000;
constexpr const char* kShowRequest = "show";
// A request is one short line; a client that sends more is not one of ours.
constexpr qint64 kLongestRequest = 64;

// XDG_RUNTIME_DIR is taken only when it is an absolute path that exists; otherwise Qt's temporary
// folder.
std::string RuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/' && QDir(runtime).exists()) {
        return runtime;
    }
    return QDir::tempPath().toStdString();
}

}  // namespace

// The first 16 hex digits of the SHA-256 of the executable path keep copies installed at different
// paths apart, and the user id keeps users apart, e.g. <folder>/vardex-<16 hex digits>-1000.
std::string InstanceServerPath(const std::string& executablePath) {
    const QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(executablePath),
                                                     QCryptographicHash::Sha256);
    return RuntimeFolder() + "/vardex-" + hash.toHex().left(16).toStdString() + "-" +
           std::to_string(::getuid());
}

InstanceGuard::InstanceGuard(const std::string& executablePath)
    : m_serverPath(InstanceServerPath(executablePath)) {}

InstanceGuard::~InstanceGuard() {
    // The server is closed first, so its socket goes while the lock still marks this instance as
    // running.
    m_server.reset();
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
    }
}

bool InstanceGuard::tryAcquire() {
    // Once this instance holds the lock or a server, calling again changes nothing and reports
    // success.
    if (m_server || m_lockFd >= 0) {
        return true;
    }
    const std::string lockPath = m_serverPath + ".lock";
    // O_NOFOLLOW refuses a symbolic link at the lock path, and a new file is readable by its owner
    // only.
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            m_lockFd = fd;
            // Holding the lock, any socket file left there is a crashed instance's.
            QLocalServer::removeServer(QString::fromStdString(m_serverPath));
            listen();
            return true;
        }
        // EWOULDBLOCK means another process holds the lock; any other flock failure falls through
        // to the socket check.
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        if (held) {
            return false;
        }
    }
    // No usable lock: the socket alone tells whether another instance lives.
    if (anotherListens()) {
        return false;
    }
    // Nobody answered, so any leftover socket file is removed before listening.
    QLocalServer::removeServer(QString::fromStdString(m_serverPath));
    listen();
    return true;
}

bool InstanceGuard::anotherListens() const {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(m_serverPath));
    const bool connected = socket.waitForConnected(kWaitMs);
    socket.abort();
    return connected;
}

bool InstanceGuard::listen() {
    auto server = std::make_unique<QLocalServer>();
    // UserAccessOption limits the socket to the same user.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(QString::fromStdString(m_serverPath))) {
        return false;
    }
    QLocalServer* raw = server.get();
    // Each pending socket is read when data arrives, at disconnect for data that came with the
    // close, and once right away for bytes already buffered; it is deleted after it disconnects.
    QObject::connect(raw, &QLocalServer::newConnection, raw, [this, raw] {
        while (QLocalSocket* socket = raw->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::readyRead, socket,
                             [this, socket] { readRequest(*socket); });
            QObject::connect(socket, &QLocalSocket::disconnected, socket, [this, socket] {
                readRequest(*socket);
                socket->deleteLater();
            });
            readRequest(*socket);
        }
    });
    m_server = std::move(server);
    return true;
}

// Handles each complete line. A line cut off at kLongestRequest comes back without its newline and
// the client is dropped, and so is one leaving at least that many bytes waiting without a newline.
void InstanceGuard::readRequest(QLocalSocket& socket) {
    while (socket.canReadLine()) {
        const QByteArray line = socket.readLine(kLongestRequest);
        if (!line.endsWith('\n')) {
            socket.abort();
            return;
        }
        // Surrounding whitespace is trimmed; any other line is ignored, and without a callback
        // "show" does nothing.
        if (line.trimmed() == kShowRequest && m_onShow) {
            m_onShow();
        }
    }
    if (socket.bytesAvailable() >= kLongestRequest) {
        socket.abort();
    }
}

bool InstanceGuard::sendShowRequest() {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(m_serverPath));
    if (!socket.waitForConnected(kWaitMs)) {
        return false;
    }
    socket.write(QByteArray(kShowRequest) + '\n');
    // Waits until the whole line has left, so the disconnect below does not cut it off.
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(kWaitMs)) {
            return false;
        }
    }
    socket.disconnectFromServer();
    return true;
}

void InstanceGuard::onShowRequest(std::function<void()> callback) {
    m_onShow = std::move(callback);
}

}  // namespace vardex
