/*
 * Gives a uid's account name, or its decimal number when no entry exists.
 */
#include "common/user_account.h"

#include <pwd.h>

namespace vardex {

std::string UserNameOf(uid_t uid) {
    if (const passwd* entry = ::getpwuid(uid)) {
        return entry->pw_name;
    }
    return std::to_string(uid);
}

}  // namespace vardex
