/*
 * Runs an external program found by PATH lookup and captures its stdout and stderr together: the
 * child reads /dev/null and writes both streams into one pipe, which the parent drains to end of
 * file before it waits for the exit status. A program that cannot be started gives exit code 127
 * and a message in place of output.
 */
#include "app/command_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace vardex {
namespace {

// Owns the file-actions object of one spawn and destroys it on every return path; copying is
// disabled so it is destroyed exactly once.
class SpawnActions {
public:
    SpawnActions() { ::posix_spawn_file_actions_init(&m_actions); }
    ~SpawnActions() { ::posix_spawn_file_actions_destroy(&m_actions); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
};

std::string ReadAll(int fd) {
    std::string data;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // An interrupted read is retried; any other error ends like end of file, returning what
        // was read so far.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return data;
        }
        data.append(buffer, size_t(n));
    }
}

// Gives a shell-like code: a normal exit gives its status, death by a signal gives 128 plus the
// signal number (SIGKILL, 9, gives 137), and a failed wait gives 127.
int WaitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return 127;
        }
    }
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 127;
}

CommandResult NotStarted(const std::string& program, int error) {
    return {127, "Не удалось запустить " + program + ": " + std::strerror(error)};
}

}  // namespace

CommandResult ProcessCommandRunner::run(const std::vector<std::string>& argv) {
    if (argv.empty()) {
        return NotStarted("", EINVAL);
    }
    int pipeFds[2];
    // O_CLOEXEC keeps both pipe ends out of the child except where dup2 copies the write end onto
    // its stdout and stderr.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return NotStarted(argv[0], errno);
    }
    SpawnActions actions;
    ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(actions.get(), pipeFds[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(actions.get(), pipeFds[1], STDERR_FILENO);

    // posix_spawnp takes a null-terminated char* array; the pointers stay valid while argv is
    // unchanged.
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);

    pid_t pid = -1;
    const int error =
        ::posix_spawnp(&pid, argv[0].c_str(), actions.get(), nullptr, args.data(), environ);
    ::close(pipeFds[1]);
    if (error != 0) {
        ::close(pipeFds[0]);
        return NotStarted(argv[0], error);
    }
    CommandResult result;
    // Output is drained before waiting, so a child that fills the pipe is not left blocked while
    // the parent waits for it to exit.
    result.output = ReadAll(pipeFds[0]);
    ::close(pipeFds[0]);
    result.exitCode = WaitFor(pid);
    return result;
}

}  // namespace vardex
