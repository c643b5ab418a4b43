#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace vardex::test {

// nobody and nogroup: a user and group that own nothing of the test's.
inline constexpr uid_t kOtherUser = 65534;
inline constexpr gid_t kOtherGroup = 65534;

// Whether the test may take on other users' identities: it runs as root, and a child
// process of it can become nobody.
bool CanSwitchUsers();

// Runs the function in a child process that has become the user, with the group as its
// only group, and returns what the function returned, or "exception: " and the message
// of what it threw. The test's own process keeps its identity.
std::string RunAsUser(uid_t user, gid_t group, const std::function<std::string()>& work);

}  // namespace vardex::test
