/*
 * Tests InstanceGuard, which derives a per-user server path from an executable path and lets only
 * one guard for that path hold it. A later guard with the same path fails tryAcquire, but its
 * sendShowRequest reaches the holder's onShowRequest callback once Qt events are processed. Each
 * test points XDG_RUNTIME_DIR at its own temporary folder, so server files never collide with a
 * real session or another test.
 */
#include "app/instance_guard.h"
#include "qt_test_app.h"
#include "support/temp_dir.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace vardex {
namespace {

// Only the text of this path matters here; it feeds the server name, and a different path such as
// /opt/vardex2/vardex yields a separate name.
constexpr const char* kExe = "/opt/vardex/vardex";

class InstanceGuardTest : public ::testing::Test {
protected:
    // RunEventsUntil processes Qt events, so a Qt application must exist before any test body
    // runs.
    void SetUp() override { test::EnsureQtApp(); }

    test::TempDir m_runtime;
    // Declared after m_runtime so the folder exists before the variable names it; destruction runs
    // in reverse, restoring the variable before the folder is removed.
    test::ScopedEnv m_env{"XDG_RUNTIME_DIR", m_runtime.path()};
};

TEST_F(InstanceGuardTest, NameComesFromThePathAndTheUser) {
    const std::string path = InstanceServerPath(kExe);
    EXPECT_EQ(path, InstanceServerPath(kExe));
    EXPECT_NE(path, InstanceServerPath("/opt/vardex2/vardex"));
    // rfind with position 0 returns 0 only when the path starts with the runtime folder followed
    // by "/vardex-".
    EXPECT_EQ(path.rfind(m_runtime.path() + "/vardex-", 0), 0u) << path;
    // The path must end in "-" plus the user id, for example "-1000" for uid 1000, checked by
    // taking the last five characters.
    EXPECT_EQ(path.substr(path.size() - std::to_string(::getuid()).size() - 1),
              "-" + std::to_string(::getuid()));
}

TEST_F(InstanceGuardTest, ASecondInstanceIsRefusedAndItsShowRequestReachesTheFirst) {
    int shown = 0;
    InstanceGuard first(kExe);
    first.onShowRequest([&] { ++shown; });
    ASSERT_TRUE(first.tryAcquire());

    InstanceGuard second(kExe);
    EXPECT_FALSE(second.tryAcquire());
    EXPECT_TRUE(second.sendShowRequest());
    // The callback runs only on the first guard's event loop, so events are spun until it has
    // fired once or the wait gives up.
    EXPECT_TRUE(test::RunEventsUntil([&] { return shown == 1; }));

    InstanceGuard otherCopy("/opt/vardex2/vardex");
    EXPECT_TRUE(otherCopy.tryAcquire());
    // A guard for another path acquires its own name and does not trigger the first guard's
    // callback.
    EXPECT_EQ(shown, 1);
}

TEST_F(InstanceGuardTest, TheNextInstanceTakesOverWhenTheFirstEnds) {
    {
        InstanceGuard first(kExe);
        // Leaving this scope destroys the guard, which must release the name for the next
        // instance.
        ASSERT_TRUE(first.tryAcquire());
    }
    int shown = 0;
    InstanceGuard next(kExe);
    next.onShowRequest([&] { ++shown; });
    EXPECT_TRUE(next.tryAcquire());
    // A guard that never acquired can still deliver a show request.
    EXPECT_TRUE(InstanceGuard(kExe).sendShowRequest());
    EXPECT_TRUE(test::RunEventsUntil([&] { return shown == 1; }));
}

// A crashed instance leaves its socket file, where nobody answers any more.
TEST_F(InstanceGuardTest, AStaleSocketFileIsReplaced) {
    const std::string path = InstanceServerPath(kExe);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copying at most size minus one keeps the last byte of the zeroed address as the terminating
    // null.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // Binding without listening creates the socket file; closing it leaves a file that refuses
    // connections, as after a crash.
    ASSERT_EQ(::bind(fd, (sockaddr*)&address, sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(std::filesystem::exists(path));
    // Connecting to the stale file fails, so the request reports failure.
    EXPECT_FALSE(InstanceGuard(kExe).sendShowRequest());

    int shown = 0;
    InstanceGuard guard(kExe);
    guard.onShowRequest([&] { ++shown; });
    // tryAcquire must replace the stale file with a listening server.
    EXPECT_TRUE(guard.tryAcquire());
    InstanceGuard second(kExe);
    EXPECT_FALSE(second.tryAcquire());
    EXPECT_TRUE(second.sendShowRequest());
    EXPECT_TRUE(test::RunEventsUntil([&] { return shown == 1; }));
}

TEST_F(InstanceGuardTest, OnlyTheShowRequestShows) {
    int shown = 0;
    InstanceGuard guard(kExe);
    guard.onShowRequest([&] { ++shown; });
    ASSERT_TRUE(guard.tryAcquire());

    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, guard.serverPath().c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::connect(fd, (sockaddr*)&address, sizeof address), 0);
    // A "show" line buried after an unknown line and 1000 bytes of filler must not count as a show
    // request.
    const std::string junk = "hello\n" + std::string(1000, 'x') + "\nshow\n";
    ASSERT_EQ(::write(fd, junk.data(), junk.size()), ssize_t(junk.size()));
    ::close(fd);
    // Only this real request may raise the count.
    ASSERT_TRUE(InstanceGuard(kExe).sendShowRequest());

    EXPECT_TRUE(test::RunEventsUntil([&] { return shown == 1; }));
    // Events keep running for 200 ms after the first callback, so a late second callback from the
    // junk connection would still be counted.
    test::RunEventsUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(shown, 1);
}

}  // namespace
}  // namespace vardex
