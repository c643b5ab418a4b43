#pragma once

#include <sys/types.h>

#include <string>

namespace vardex {

// The user's name from the account database, else the number itself.
std::string UserNameOf(uid_t uid);

}  // namespace vardex
