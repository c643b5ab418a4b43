/*
 * Runs test code under another user's identity in a forked child and hands its string result back
 * through a pipe, so the test process itself never changes identity.
 */
#include "support/as_user.h"

#include "common/files.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>

namespace vardex::test {

bool CanSwitchUsers() {
    // Root in a container may lack the capability, or the user may not exist in its
    // namespace: only a try tells.
    static const bool can = ::geteuid() == 0 && RunAsUser(kOtherUser, kOtherGroup,
                                                          [] { return std::string("ok"); }) == "ok";
    // The static keeps the first answer, so the probe fork happens once per test process.
    return can;
}

std::string RunAsUser(uid_t user, gid_t group, const std::function<std::string()>& work) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return "exception: pipe";
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        std::string result;
        // Groups are changed before setuid, because a process that has given up root can no longer
        // change them.
        if (::setgroups(1, &group) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0) {
            result = "exception: could not switch the user";
        } else {
            try {
                result = work();
            } catch (const std::exception& e) {
                result = std::string("exception: ") + e.what();
            }
        }
        WriteAll(pipeFds[1], result);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string result;
    char buffer[4096];
    // Reading stops at end of file, which comes once the child exits. The parent closed its own
    // write end first; otherwise read would wait forever.
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
        result.append(buffer, size_t(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return result;
}

}  // namespace vardex::test
