#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace vardex::test {

// The Python that sees Debian's packages (aiosmtpd, pyftpdlib); another python3 may
// come first on PATH.
inline constexpr const char* kSystemPython = "/usr/bin/python3";

// A test server run for the life of the object. The program prints one line on stdout
// when it is ready (the loopback servers of tests/fakes print their port); it is stopped
// when the object goes.
class ServerProcess {
public:
    // Throws std::runtime_error when the program cannot start or prints no line within
    // the time-out. Its stderr goes to stderrPath.
    explicit ServerProcess(const std::vector<std::string>& argv,
                           const std::string& stderrPath = "/dev/null",
                           std::chrono::milliseconds timeout = std::chrono::seconds(20));
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    const std::string& firstLine() const { return m_firstLine; }
    // The first line read as a port number.
    int port() const;
    // Ends the server with SIGKILL, as a crash or the OOM killer would: no handler runs and
    // its connections drop wherever they are.
    void killAbruptly();

private:
    void stop();

    pid_t m_pid = -1;
    std::string m_firstLine;
};

// The path of a script in tests/fakes of the source tree.
std::string FakeServerScript(const std::string& name);

}  // namespace vardex::test
