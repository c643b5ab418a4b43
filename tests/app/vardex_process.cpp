/*
 * Starts child processes through posix_spawnp with this process's environment. SpawnVardex runs
 * the built program, behind an optional launcher, with both output streams sent to one file.
 * LauncherFailure tests whether a launcher can run `true` at all. Both build an argument list of
 * the launcher words followed by the target and pass their file actions to Spawn, which consumes
 * them, so callers never destroy or reuse them afterwards.
 */
#include "vardex_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

extern char** environ;

namespace vardex::test {
namespace {

// Starts words[0] (looked up in PATH) with the rest as its arguments and the actions,
// which it destroys; returns posix_spawnp's answer.
int Spawn(std::vector<std::string> words, posix_spawn_file_actions_t& actions, pid_t& pid) {
    // argv points into this call's own copy of the words, so the pointers stay valid until
    // posix_spawnp returns; the closing null pointer ends the argument list.
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    // The actions are destroyed whether or not the spawn worked.
    posix_spawn_file_actions_destroy(&actions);
    return spawned;
}

}  // namespace

pid_t SpawnVardex(const std::vector<std::string>& arguments, const std::string& outputPath,
                  const std::vector<std::string>& launcher) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child opens the output file as its standard output and truncates earlier contents; the
    // dup2 below makes standard error share that descriptor, so both streams land in one file.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::vector<std::string> words = launcher;
    words.push_back(VARDEX_BINARY);
    words.insert(words.end(), arguments.begin(), arguments.end());
    pid_t pid = 0;
    const int spawned = Spawn(words, actions, pid);
    // A failed start is a test failure but does not stop the test; returning 0 tells the caller
    // there is no child to wait for.
    EXPECT_EQ(spawned, 0) << "cannot start vardex";
    return spawned == 0 ? pid : 0;
}

std::string LauncherFailure(const std::vector<std::string>& launcher) {
    int output[2];
    // O_CLOEXEC keeps the original pipe descriptors out of the child; the dup2 actions give it
    // inheritable copies as standard output and error.
    if (::pipe2(output, O_CLOEXEC) != 0) {
        return "no pipe";
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
    std::vector<std::string> words = launcher;
    words.push_back("true");
    pid_t pid = 0;
    const int spawned = Spawn(words, actions, pid);
    ::close(output[1]);
    std::string printed;
    char buffer[4096];
    // Reads until end of file. End of file comes only after every holder of the write end has
    // closed it, which is why this process closes its own copy first. Nothing is read if the spawn
    // failed.
    for (ssize_t n; spawned == 0 && (n = ::read(output[0], buffer, sizeof buffer)) > 0;) {
        printed.append(buffer, size_t(n));
    }
    ::close(output[0]);
    if (spawned != 0) {
        return "cannot start " + words.front() + ": " + std::strerror(spawned);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Only a normal exit with code 0 counts as working. Otherwise the result is what the launcher
    // printed, or the raw wait status when it printed nothing (for example 256 for exit code 1).
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return {};
    }
    return printed.empty() ? "exit status " + std::to_string(status) : printed;
}

}  // namespace vardex::test
