/*
 * Tests ServiceNotifier, which sends systemd state messages as datagrams to the socket named by
 * NOTIFY_SOCKET. NotifySocket binds a datagram socket at a temporary path and reads each message
 * back. One test checks the text of each message; the other checks that nothing is sent when
 * NOTIFY_SOCKET is unset.
 */
#include "service/service_notifier.h"
#include "support/temp_dir.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

namespace vardex {
namespace {

// A datagram socket where systemd's notification socket would be.
class NotifySocket {
public:
    // The address is zeroed first, and at most sun_path minus one bytes are copied, so the path
    // stays terminated. bound() is false if either socket or bind fails, and the tests assert it.
    explicit NotifySocket(const std::string& path) {
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        m_bound = m_fd >= 0 && ::bind(m_fd, (sockaddr*)&address, sizeof address) == 0;
    }
    ~NotifySocket() { ::close(m_fd); }
    bool bound() const { return m_bound; }

    // The next datagram, or nullopt when none comes within the time.
    std::optional<std::string> receive(int timeoutMs = 2000) const {
        pollfd p{m_fd, POLLIN, 0};
        // 1 means the one socket is readable; a timeout (0) or an error (-1) gives nullopt.
        if (::poll(&p, 1, timeoutMs) != 1) {
            return std::nullopt;
        }
        char buffer[4096];
        // recv takes one whole datagram per call, so each notifier call is read back as one
        // message.
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        return n < 0 ? std::nullopt : std::optional<std::string>(std::string(buffer, size_t(n)));
    }

private:
    int m_fd = -1;
    bool m_bound = false;
};

TEST(ServiceNotifier, SendsEachStateToTheNotifySocket) {
    test::TempDir dir;
    const std::string path = dir.file("notify");
    NotifySocket socket(path);
    ASSERT_TRUE(socket.bound());
    test::ScopedEnv env("NOTIFY_SOCKET", path);

    ServiceNotifier notifier;
    notifier.ready();
    EXPECT_EQ(socket.receive(), "READY=1");
    notifier.status("Получение реестра,\nслот 1\r\nожидание");
    // Line breaks become spaces, "\n" as one and "\r\n" as two, so the status stays on the single
    // STATUS= line.
    EXPECT_EQ(socket.receive(), "STATUS=Получение реестра, слот 1  ожидание");
    notifier.reloading();
    const std::optional<std::string> reloading = socket.receive();
    ASSERT_TRUE(reloading);
    // MONOTONIC_USEC carries a clock reading, so only the prefix is compared.
    EXPECT_EQ(reloading->rfind("RELOADING=1\nMONOTONIC_USEC=", 0), 0u) << *reloading;
    notifier.stopping();
    EXPECT_EQ(socket.receive(), "STOPPING=1");
}

TEST(ServiceNotifier, SendsNothingOutsideSystemd) {
    test::TempDir dir;
    NotifySocket socket(dir.file("notify"));
    ASSERT_TRUE(socket.bound());
    // With NOTIFY_SOCKET unset, the bound socket must receive nothing within the short 200 ms
    // wait.
    test::ScopedEnv env("NOTIFY_SOCKET", std::nullopt);

    ServiceNotifier notifier;
    notifier.ready();
    notifier.status("x");
    notifier.stopping();
    EXPECT_EQ(socket.receive(200), std::nullopt);
}

}  // namespace
}  // namespace vardex
