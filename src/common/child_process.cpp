/*
 * Starts external programs with posix_spawnp and either follows them to the end or lets them run
 * detached. RunChildRaw builds the environment and descriptors, then loops with a non-blocking
 * waitpid. It applies the time limit or stop request by SIGTERM and later SIGKILL, and polls the
 * shared stdout/stderr pipe in 100 ms slices, passing bytes to the callback. RunChild wraps it
 * with LineSplitter to turn the bytes into lines. StartDetachedChild spawns into a new session and
 * leaves a detached thread to reap the child.
 */
#include "common/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <thread>

extern char** environ;

namespace vardex {
namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kLongestLine = 4096;
constexpr auto kKillGrace = std::chrono::seconds(5);
constexpr auto kSlice = std::chrono::milliseconds(100);

// Copies environ into a map and overlays the added pairs, so an added name replaces an inherited
// one. The result is sorted by name, and entries without '=' are dropped.
std::vector<std::string> EnvironmentWith(
    const std::vector<std::pair<std::string, std::string>>& added) {
    std::map<std::string, std::string> values;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        const size_t equals = text.find('=');
        if (equals != std::string_view::npos) {
            values[std::string(text.substr(0, equals))] = std::string(text.substr(equals + 1));
        }
    }
    for (const auto& [name, value] : added) {
        values[name] = value;
    }
    std::vector<std::string> result;
    for (const auto& [name, value] : values) {
        result.push_back(name + "=" + value);
    }
    return result;
}

// Points into the buffers of texts and appends the terminating null that exec needs. texts must
// outlive the result and must not change in size.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Splits what the pipe delivers into lines.
class LineSplitter {
public:
    explicit LineSplitter(const std::function<void(std::string_view)>& onLine) : m_onLine(onLine) {}

    void feed(std::string_view data) {
        for (const char c : data) {
            if (c == '\n') {
                emit();
            } else {
                m_line += c;
                // A line is cut at kLongestLine characters, so a child writing without newlines
                // cannot make it grow without limit.
                if (m_line.size() == kLongestLine) {
                    emit();
                }
            }
        }
    }

    // A final line without a newline is still delivered; an empty remainder is not.
    void finish() {
        if (!m_line.empty()) {
            emit();
        }
    }

private:
    void emit() {
        // A line ending in CRLF loses its CR.
        if (!m_line.empty() && m_line.back() == '\r') {
            m_line.pop_back();
        }
        if (m_onLine) {
            m_onLine(m_line);
        }
        m_line.clear();
    }

    // Held by reference, so the function passed in must outlive the splitter, as it does in
    // RunChild.
    const std::function<void(std::string_view)>& m_onLine;
    std::string m_line;
};

ChildOutcome OutcomeOf(int status) {
    ChildOutcome outcome;
    if (WIFEXITED(status)) {
        outcome.end = ChildOutcome::End::Exited;
        outcome.exitCode = WEXITSTATUS(status);
    } else {
        outcome.end = ChildOutcome::End::Signalled;
        // A status that is neither an exit nor a signal is still reported as Signalled, with
        // signal 0.
        outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    return outcome;
}

// The message comes from strerror, and end keeps its default, NotStarted.
ChildOutcome NotStarted(int error) {
    ChildOutcome outcome;
    outcome.error = std::strerror(error);
    return outcome;
}

}  // namespace

ChildOutcome RunChildRaw(const ChildCommand& command,
                         const std::function<void(std::string_view bytes)>& onOutput) {
    if (command.argv.empty() || command.argv[0].empty()) {
        return NotStarted(ENOENT);
    }
    int pipeFds[2];
    // The spawn's dup2 gives the child copies of the write end without close-on-exec, so only the
    // child inherits it.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return NotStarted(errno);
    }
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    // Nothing of ours beyond the three: a descriptor without close-on-exec (a library's
    // socket, a lock) must not reach a program the settings name.
    ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    ::posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setflags(&attributes, (command.ownProcessGroup ? POSIX_SPAWN_SETPGROUP : 0) |
                                                POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    // Mutable copies, because exec takes arrays of char*.
    std::vector<std::string> argv = command.argv;
    std::vector<std::string> environment = EnvironmentWith(command.environment);
    std::vector<char*> argvPointers = Pointers(argv);
    std::vector<char*> environmentPointers = Pointers(environment);
    pid_t pid = -1;
    const int error = ::posix_spawnp(&pid, argv[0].c_str(), &actions, &attributes,
                                     argvPointers.data(), environmentPointers.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    ::close(pipeFds[1]);
    if (error != 0) {
        ::close(pipeFds[0]);
        return NotStarted(error);
    }

    const auto start = Clock::now();
    bool timedOut = false;
    bool stopped = false;
    Clock::duration endingSince{};
    bool killed = false;
    bool pipeOpen = true;
    int status = 0;
    // A negative pid makes kill address the whole process group.
    const pid_t target = command.ownProcessGroup ? -pid : pid;
    const auto deliver = [&](const char* bytes, ssize_t n) {
        if (onOutput) {
            onOutput({bytes, size_t(n)});
        }
    };
    char buffer[4096];
    for (;;) {
        // Reaps without blocking each slice; once the child is reaped the loop ends even if the
        // pipe is still open.
        const pid_t waited = ::waitpid(pid, &status, WNOHANG);
        if (waited == pid) {
            break;
        }
        const auto elapsed = Clock::now() - start;
        const bool ending = timedOut || stopped;
        // The time limit is checked before the stop request, and neither is checked again once
        // ending has begun, so the first one decides the outcome.
        if (!ending && command.timeLimit.count() > 0 && elapsed >= command.timeLimit) {
            timedOut = true;
        } else if (!ending && command.stopRequested && command.stopRequested()) {
            stopped = true;
        }
        if (!ending && (timedOut || stopped)) {
            endingSince = elapsed;
            ::kill(target, SIGTERM);
        }
        // Worked example: with a 10 s limit, SIGTERM goes at about 10 s, and SIGKILL once 15 s
        // have passed if the child has not been reaped.
        if ((timedOut || stopped) && !killed && elapsed >= endingSince + kKillGrace) {
            killed = true;
            ::kill(target, SIGKILL);
        }
        // After end of file there is nothing to poll, so the loop sleeps one slice instead of
        // spinning.
        if (!pipeOpen) {
            ::usleep(std::chrono::microseconds(kSlice).count());
            continue;
        }
        pollfd readable{pipeFds[0], POLLIN, 0};
        if (::poll(&readable, 1, int(kSlice.count())) > 0) {
            const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
            if (n > 0) {
                deliver(buffer, n);
            } else if (n == 0 || errno != EINTR) {
                pipeOpen = false;
            }
        }
    }
    // What the program wrote before it ended; a background child may hold the pipe open,
    // so only what is already there is read.
    if (pipeOpen && ::fcntl(pipeFds[0], F_SETFL, O_NONBLOCK) == 0) {
        ssize_t n;
        while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) {
            deliver(buffer, n);
        }
    }
    ::close(pipeFds[0]);
    // A timed-out or stopped child reports that outcome rather than its exit status, even if it
    // ended on its own after SIGTERM.
    if (timedOut || stopped) {
        ChildOutcome outcome;
        outcome.end = timedOut ? ChildOutcome::End::TimedOut : ChildOutcome::End::Stopped;
        return outcome;
    }
    return OutcomeOf(status);
}

ChildOutcome RunChild(const ChildCommand& command,
                      const std::function<void(std::string_view line)>& onLine) {
    LineSplitter lines(onLine);
    const ChildOutcome outcome =
        RunChildRaw(command, [&](std::string_view bytes) { lines.feed(bytes); });
    // Delivers a last unterminated line once the child has ended and the pipe has been read.
    lines.finish();
    return outcome;
}

// Unlike RunChildRaw, standard output and error stay this process's own, and the environment
// passes unchanged.
std::string StartDetachedChild(const std::vector<std::string>& argv) {
    if (argv.empty() || argv.front().empty()) {
        return std::strerror(ENOENT);
    }
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
    std::vector<std::string> words = argv;
    std::vector<char*> pointers = Pointers(words);
    pid_t pid = -1;
    const int failure =
        ::posix_spawnp(&pid, words[0].c_str(), &actions, &attributes, pointers.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    if (failure != 0) {
        return std::strerror(failure);
    }
    // Reaped when it ends, so that no zombie stays behind while the program runs on.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return {};
}

}  // namespace vardex
