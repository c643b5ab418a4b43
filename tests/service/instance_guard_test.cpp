/*
 * Tests that InstanceGuard lets only one process per program folder and user hold the instance
 * name, that a refused process can pass a show request to the holder over a local socket, and
 * where that socket's path is placed. The fixture gives each test a Qt application, points
 * XDG_RUNTIME_DIR at a fresh temporary folder and unsets RUNTIME_DIRECTORY, so the path lands in a
 * folder of this test's own. Show requests arrive through the Qt event loop, so the tests pump
 * events with RunEventsUntil before checking the counter.
 */
#include "service/instance_guard.h"
#include "qt_test_app.h"
#include "support/temp_dir.h"

#include "common/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>

namespace vardex {
namespace {

// Only a key the socket path is derived from; these tests never create this folder, so where the
// path lies depends on the environment the fixture sets.
constexpr const char* kFolder = "/opt/vardex";

class InstanceGuardTest : public ::testing::Test {
protected:
    // The show callbacks are awaited by pumping the Qt event loop, which needs the application
    // object before any guard is made.
    void SetUp() override { test::EnsureQtApp(); }

    // Members are built in declaration order, so the temporary folder exists before m_env reads
    // its path. They are destroyed in reverse, so the variable is restored before the folder is
    // removed.
    test::TempDir m_runtime;
    test::ScopedEnv m_env{"XDG_RUNTIME_DIR", m_runtime.path()};
    // Unset, because the next test shows that RUNTIME_DIRECTORY, when usable, is chosen before
    // XDG_RUNTIME_DIR. A value inherited from a surrounding service would otherwise move the path.
    test::ScopedEnv m_serviceEnv{"RUNTIME_DIRECTORY", std::nullopt};
};

// Checks that the path starts with the folder plus a slash, so "/a/bc" does not count as within
// "/a/b". rfind from position 0 only compares at the start.
bool IsWithin(const std::string& path, const std::string& folder) {
    return path.rfind(folder + "/", 0) == 0;
}

// Copies of the executable in other folders, or run through other paths, that work
// with one program folder are one program: they must not both send requests.
TEST_F(InstanceGuardTest, TheNameComesFromTheProgramFolderAndTheUser) {
    test::TempDir dir;
    const std::string folder = dir.file("program");
    std::filesystem::create_directories(folder);
    // A real folder and a symlink to it, so spellings that go through the link can be compared
    // with the direct one.
    std::filesystem::create_directory_symlink(folder, dir.file("link"));
    const std::string path = InstanceServerPath(folder);
    // The spellings are a trailing slash, a "./", a "x/../" through a folder x that does not
    // exist, and the link with and without a slash. All must give the same name.
    for (const std::string& spelling : {folder + "/", folder + "/./", dir.file("x/../program"),
                                        dir.file("link"), dir.file("link/")}) {
        EXPECT_EQ(InstanceServerPath(spelling), path) << spelling;
    }
    // A different folder, which is never created, must give a different name.
    EXPECT_NE(InstanceServerPath(dir.file("other")), path);
    // Compared with the canonical folder, because the temporary root may itself sit behind a
    // symlink and the guard's path is given in resolved form.
    EXPECT_TRUE(IsWithin(path, std::filesystem::canonical(folder).string())) << path;
    // The name ends with "-" and the effective uid; for uid 1000 its last five characters are
    // "-1000".
    EXPECT_EQ(path.substr(path.size() - std::to_string(::geteuid()).size() - 1),
              "-" + std::to_string(::geteuid()));

    // first stays alive to the end of the test, so it holds the lock while the other two guards
    // try.
    InstanceGuard first(folder);
    ASSERT_TRUE(first.tryAcquire());
    EXPECT_FALSE(InstanceGuard(dir.file("link/")).tryAcquire());
    EXPECT_TRUE(InstanceGuard(dir.file("other")).tryAcquire());
}

// A folder other users can write to (like /tmp) lets any of them take the name first
// and keep the program from starting; only a folder of this user's own is used. The
// program folder comes first when it is one, so that the service and a run in a
// terminal find each other.
TEST_F(InstanceGuardTest, TheLockLiesWhereNoOtherUserCanWrite) {
    test::TempDir shared;
    test::TempDir program;
    test::TempDir service;
    // shared is sticky and writable by all, like /tmp; service is private to this user.
    ASSERT_EQ(::chmod(shared.path().c_str(), 01777), 0);
    ASSERT_EQ(::chmod(service.path().c_str(), 0700), 0);
    // Canonical, because the expected folder is compared with the path as text.
    const std::string programFolder = std::filesystem::canonical(program.path()).string();
    // Each case gives the program folder's mode, the two runtime variables (nullopt unsets them)
    // and the folder the path must fall in. Traced: a 0755 program folder wins over everything. A
    // group-writable (0770) one falls to RUNTIME_DIRECTORY when that is private (case 2). If
    // RUNTIME_DIRECTORY is shared, XDG_RUNTIME_DIR is used (case 3). A shared, missing or relative
    // XDG_RUNTIME_DIR falls back to the program folder (cases 5–7).
    const struct {
        mode_t programMode;
        std::optional<std::string> runtimeDirectory;
        std::optional<std::string> xdgRuntimeDir;
        std::string expectedFolder;
    } cases[] = {
        {0755, service.path(), m_runtime.path(), programFolder},
        {0770, service.path(), m_runtime.path(), service.path()},
        {0770, shared.path(), m_runtime.path(), m_runtime.path()},
        {0770, std::nullopt, m_runtime.path(), m_runtime.path()},
        {0770, std::nullopt, shared.path(), programFolder},
        {0770, std::nullopt, std::nullopt, programFolder},
        {0770, std::nullopt, "relative", programFolder},
    };
    // TMPDIR points at the world-writable folder; no case expects it, so the temporary folder is
    // never chosen.
    test::ScopedEnv tmp("TMPDIR", shared.path());
    for (const auto& c : cases) {
        // The mode is set again for each case, since the folder is shared across the loop.
        ASSERT_EQ(::chmod(program.path().c_str(), c.programMode), 0);
        // Both variables are set or unset only for this iteration and restored when it ends.
        test::ScopedEnv runtime("RUNTIME_DIRECTORY", c.runtimeDirectory);
        test::ScopedEnv xdg("XDG_RUNTIME_DIR", c.xdgRuntimeDir);
        const std::string path = InstanceServerPath(program.path());
        EXPECT_TRUE(IsWithin(path, c.expectedFolder))
            << path << " " << std::oct << c.programMode << " " << c.runtimeDirectory.value_or("-")
            << " " << c.xdgRuntimeDir.value_or("-");

        // "Another user" got there first with the same name and holds its lock.
        const std::string squatted =
            shared.file(FileNameOf(path).substr(FileNameOf(path)[0] == '.') + ".lock");
        // The squatter's file sits in the shared folder. It takes the socket's file name with one
        // leading dot dropped, plus ".lock" (".n" gives "n.lock"). It is made 0666 so that any
        // user could take it.
        const int fd = ::open(squatted.c_str(), O_RDWR | O_CREAT, 0666);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        // The guard still acquires, because its own lock is not in the shared folder that was
        // squatted.
        EXPECT_TRUE(InstanceGuard(program.path()).tryAcquire()) << path;
        ::close(fd);
    }
}

TEST_F(InstanceGuardTest, ASecondInstanceIsRefusedAndItsShowRequestReachesTheFirst) {
    int shown = 0;
    InstanceGuard first(kFolder);
    first.onShowRequest([&] { ++shown; });
    ASSERT_TRUE(first.tryAcquire());

    InstanceGuard second(kFolder);
    // The second guard is refused while first holds the name, yet it can still deliver the
    // request.
    EXPECT_FALSE(second.tryAcquire());
    EXPECT_TRUE(second.sendShowRequest());
    EXPECT_TRUE(test::RunEventsUntil([&] { return shown == 1; }));

    InstanceGuard otherCopy("/opt/vardex2");
    // A guard for another folder acquires freely. shown stays 1, so the other copy sent nothing to
    // first.
    EXPECT_TRUE(otherCopy.tryAcquire());
    EXPECT_EQ(shown, 1);
}

TEST_F(InstanceGuardTest, TheNextInstanceTakesOverWhenTheFirstEnds) {
    {
        InstanceGuard first(kFolder);
        // first is destroyed at the end of this block, which releases the name for the next guard.
        ASSERT_TRUE(first.tryAcquire());
    }
    int shown = 0;
    InstanceGuard next(kFolder);
    next.onShowRequest([&] { ++shown; });
    EXPECT_TRUE(next.tryAcquire());
    // A temporary guard that never acquired can still send the request to the holder.
    EXPECT_TRUE(InstanceGuard(kFolder).sendShowRequest());
    EXPECT_TRUE(test::RunEventsUntil([&] { return shown == 1; }));
}

// A crashed instance leaves its socket file, where nobody answers any more.
TEST_F(InstanceGuardTest, AStaleSocketFileIsReplaced) {
    const std::string path = InstanceServerPath(kFolder);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // Binding creates the socket file; closing without listen or unlink leaves it behind with
    // nobody answering, as after a crash.
    ASSERT_EQ(::bind(fd, (sockaddr*)&address, sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(std::filesystem::exists(path));
    // The request fails while no one is listening on that file.
    EXPECT_FALSE(InstanceGuard(kFolder).sendShowRequest());

    int shown = 0;
    InstanceGuard guard(kFolder);
    guard.onShowRequest([&] { ++shown; });
    // Acquiring succeeds despite the leftover file, and the new server then answers requests as
    // usual.
    EXPECT_TRUE(guard.tryAcquire());
    InstanceGuard second(kFolder);
    EXPECT_FALSE(second.tryAcquire());
    EXPECT_TRUE(second.sendShowRequest());
    EXPECT_TRUE(test::RunEventsUntil([&] { return shown == 1; }));
}

TEST_F(InstanceGuardTest, OnlyTheShowRequestShows) {
    int shown = 0;
    InstanceGuard guard(kFolder);
    guard.onShowRequest([&] { ++shown; });
    ASSERT_TRUE(guard.tryAcquire());

    // A raw client bypasses sendShowRequest. It sends junk that contains a "show" line after a
    // long one, and the test expects it to cause no show.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, guard.serverPath().c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::connect(fd, (sockaddr*)&address, sizeof address), 0);
    const std::string junk = "hello\n" + std::string(1000, 'x') + "\nshow\n";
    ASSERT_EQ(::write(fd, junk.data(), junk.size()), ssize_t(junk.size()));
    ::close(fd);
    // Only this real request may raise shown to 1.
    ASSERT_TRUE(InstanceGuard(kFolder).sendShowRequest());

    EXPECT_TRUE(test::RunEventsUntil([&] { return shown == 1; }));
    // The predicate is never true, so this pumps events for the full 200 ms and lets any late,
    // unwanted show arrive before the count is checked.
    test::RunEventsUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(shown, 1);
}

}  // namespace
}  // namespace vardex
