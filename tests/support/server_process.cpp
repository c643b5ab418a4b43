/*
 * Runs a test server as a child process and waits for it to say it is ready. The constructor forks
 * and execs argv with stdout on a pipe, reads the first line the child prints within the time-out,
 * and keeps that line; port() parses it. stop(), run by the destructor and by a failed start, asks
 * with SIGTERM and then escalates to SIGKILL; killAbruptly() goes straight to SIGKILL. Both reap
 * the child and set m_pid to -1, so a later call does nothing.
 */
#include "support/server_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace vardex::test {
namespace {

// Reads up to the first line break; empty when none comes before the deadline.
std::string ReadFirstLine(int fd, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string line;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return {};
        }
        pollfd pfd{fd, POLLIN, 0};
        // A poll time-out or interruption loops back to recompute the time left, so the deadline,
        // not the poll result, ends the wait.
        if (::poll(&pfd, 1, int(left.count())) <= 0) {
            continue;
        }
        char c;
        // One byte at a time, so nothing past the line break is taken from the pipe.
        const ssize_t got = ::read(fd, &c, 1);
        // End of file or an error means the child closed stdout or died before finishing a line.
        if (got <= 0) {
            return {};
        }
        if (c == '\n') {
            return line;
        }
        line += c;
    }
}

}  // namespace

ServerProcess::ServerProcess(const std::vector<std::string>& argv, const std::string& stderrPath,
                             std::chrono::milliseconds timeout) {
    int pipeFds[2];
    // O_CLOEXEC keeps both pipe ends out of the exec'd program. The child's dup2 copy on stdout
    // does not carry that flag, so only that copy survives the exec.
    if (argv.empty() || ::pipe2(pipeFds, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot start a test server");
    }
    // The argument pointers are built before fork, so the child only opens, duplicates and execs
    // between fork and execv.
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);

    m_pid = ::fork();
    if (m_pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        // stderr falls back to /dev/null when stderrPath cannot be opened. _exit(127) ends a child
        // whose exec failed without running the parent's destructors or flushing its buffers.
        const int err = ::open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        ::dup2(in, 0);
        ::dup2(pipeFds[1], 1);
        ::dup2(err >= 0 ? err : in, 2);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    if (m_pid < 0) {
        ::close(pipeFds[0]);
        throw std::runtime_error("fork failed for " + argv[0]);
    }
    // The parent's write end was closed first, so a child that dies before printing makes read see
    // end of file at once instead of waiting out the time-out.
    m_firstLine = ReadFirstLine(pipeFds[0], timeout);
    ::close(pipeFds[0]);
    // An empty line counts as not started too, so a server must print something before its line
    // break.
    if (m_firstLine.empty()) {
        stop();
        // After the interpreter, argv[1] is the script path, so it names the server in the
        // message.
        throw std::runtime_error("the test server " + argv[argv.size() > 1 ? 1 : 0] +
                                 " did not start (see " + stderrPath + ")");
    }
}

ServerProcess::~ServerProcess() {
    stop();
}

void ServerProcess::stop() {
    if (m_pid <= 0) {
        return;
    }
    ::kill(m_pid, SIGTERM);
    // Up to 100 checks 20 ms apart give the server about two seconds to exit cleanly before
    // SIGKILL.
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

void ServerProcess::killAbruptly() {
    if (m_pid <= 0) {
        return;
    }
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

// std::stoi throws when the first line does not start with a number.
int ServerProcess::port() const {
    return std::stoi(m_firstLine);
}

std::string FakeServerScript(const std::string& name) {
    // Without VARDEX_SOURCE_DIR the path is relative to the current folder, so the tests must then
    // run from the source root.
    const char* source = std::getenv("VARDEX_SOURCE_DIR");
    return std::string(source ? source : ".") + "/tests/fakes/" + name;
}

}  // namespace vardex::test
