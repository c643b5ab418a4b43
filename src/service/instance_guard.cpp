#include "service/instance_guard.h"

#include "common/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <utility>

namespace vardex {
namespace {

constexpr int kWaitMs = 1000;
constexpr const char* kShowRequest = "show";
// A request is one short line; a client that sends more is not one of ours.
constexpr qint64 kLongestRequest = 64;

// A folder of this user's that grants none of the closed permissions to others: with
// 022 only this user can put files there, so the lock and the socket cannot be taken or
// replaced by another local user.
bool IsOwnFolder(const char* path, mode_t closed) {
    struct stat st {};
    return path && *path == '/' && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid() && (st.st_mode & closed) == 0;
}

bool FitsSocketAddress(const std::string& path) {
    return path.size() < sizeof(sockaddr_un::sun_path);
}

// The same folder however it is written: "/opt/v", "/opt/v/", "/opt/./v" or a link to it.
std::string PlainFolder(const std::string& folder) {
    std::error_code error;
    std::string path = std::filesystem::weakly_canonical(folder, error).string();
    if (error || path.empty()) {
        path = std::filesystem::path(folder).lexically_normal().string();
    }
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

}  // namespace

std::string InstanceServerPath(const std::string& programFolder) {
    const std::string folder = PlainFolder(programFolder);
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray::fromStdString(folder), QCryptographicHash::Sha256);
    const std::string name =
        "vardex-" + hash.toHex().left(16).toStdString() + "-" + std::to_string(::geteuid());
    // The program folder itself, when it is this user's alone, is the one place that the
    // service and a run in a terminal of the same user both see.
    const std::string inProgramFolder = WithTrailingSeparator(folder) + "." + name;
    if (IsOwnFolder(folder.c_str(), 022) && ::access(folder.c_str(), W_OK) == 0 &&
        FitsSocketAddress(inProgramFolder)) {
        return inProgramFolder;
    }
    // systemd's RuntimeDirectory= of the service, then the user's session folder.
    for (const char* variable : {"RUNTIME_DIRECTORY", "XDG_RUNTIME_DIR"}) {
        const char* runtime = std::getenv(variable);
        if (IsOwnFolder(runtime, 077)) {
            return WithTrailingSeparator(runtime) + name;
        }
    }
    // Whoever may write into the program folder controls the program anyway.
    return inProgramFolder;
}

InstanceGuard::InstanceGuard(const std::string& programFolder)
    : m_serverPath(InstanceServerPath(programFolder)) {}

InstanceGuard::~InstanceGuard() {
    m_server.reset();
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
    }
}

bool InstanceGuard::tryAcquire() {
    if (m_server || m_lockFd >= 0) {
        return true;
    }
    const std::string lockPath = m_serverPath + ".lock";
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            m_lockFd = fd;
            // Holding the lock, any socket file left there is a crashed instance's.
            QLocalServer::removeServer(QString::fromStdString(m_serverPath));
            listen();
            return true;
        }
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
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(QString::fromStdString(m_serverPath))) {
        return false;
    }
    QLocalServer* raw = server.get();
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

void InstanceGuard::readRequest(QLocalSocket& socket) {
    while (socket.canReadLine()) {
        const QByteArray line = socket.readLine(kLongestRequest);
        if (!line.endsWith('\n')) {
            socket.abort();
            return;
        }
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
