/*
 * Decides, on the file-system layout, whether this process must act as the state folder's owner.
 * LoopRefusalForStateFolder refuses a loop started by another user, naming the owner.
 * ServiceUserForRoot picks that owner for root's commands, and BecomeUser switches to it for good.
 * A portable install or a folder that cannot be stat'ed imposes nothing.
 */
#include "service/state_folder_owner.h"

#include "common/user_account.h"
#include "service/service_identity.h"

#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace vardex {

std::optional<std::string> LoopRefusalForStateFolder(const ProgramFolders& folders) {
    struct stat st {};
    // Any stat failure counts as no folder and so gives no refusal; stat follows links, so a link
    // to the folder counts by its target's owner.
    if (!folders.system || ::stat(folders.state.c_str(), &st) != 0 || st.st_uid == ::geteuid()) {
        return std::nullopt;
    }
    const std::string owner = UserNameOf(st.st_uid);
    return "Папка состояния " + folders.state + " принадлежит пользователю " + owner +
           ": расписание на этом компьютере выполняет служба (systemctl start " + kServiceName +
           "); чтобы запустить его в терминале, остановите службу и выполните sudo -u " + owner +
           " vardex";
}

std::optional<uid_t> ServiceUserForRoot(const ProgramFolders& folders, uid_t caller) {
    struct stat st {};
    // Only root is redirected, and a folder root owns itself leaves no other user to switch to.
    if (!folders.system || caller != 0 || ::stat(folders.state.c_str(), &st) != 0 ||
        st.st_uid == 0) {
        return std::nullopt;
    }
    return st.st_uid;
}

void BecomeUser(uid_t user) {
    const passwd* entry = ::getpwuid(user);
    if (!entry) {
        throw std::runtime_error("Пользователь с номером " + std::to_string(user) +
                                 " не найден в системе");
    }
    const std::string name = entry->pw_name;
    // A home without a path falls back to "/", so HOME is never built from a null pointer.
    const std::string home = entry->pw_dir ? entry->pw_dir : "/";
    const gid_t group = entry->pw_gid;
    // Groups and group are set first, while still root, because after setuid the process may no
    // longer change them; the getuid and geteuid checks confirm that no root identity is left
    // over.
    if (::initgroups(name.c_str(), group) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0 ||
        ::getuid() != user || ::geteuid() != user) {
        throw std::runtime_error("Не удалось выполнить команду от имени пользователя " + name +
                                 ": " + std::strerror(errno));
    }
    // Dumpable again, as any process of that user: it holds nothing of root's, and core
    // dumps and the sanitizers' own tracing work as for the service.
    ::prctl(PR_SET_DUMPABLE, 1);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("USER", name.c_str(), 1);
    ::setenv("LOGNAME", name.c_str(), 1);
    ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace vardex
