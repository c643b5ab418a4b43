#include "service/state_folder_owner.h"

#include "service/service_identity.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vardex {
namespace {

std::string UserName(uid_t uid) {
    if (const passwd* entry = ::getpwuid(uid)) {
        return entry->pw_name;
    }
    return std::to_string(uid);
}

}  // namespace

std::optional<std::string> LoopRefusalForStateFolder(const ProgramFolders& folders) {
    struct stat st {};
    if (!folders.system || ::stat(folders.state.c_str(), &st) != 0 || st.st_uid == ::geteuid()) {
        return std::nullopt;
    }
    const std::string owner = UserName(st.st_uid);
    return "Папка состояния " + folders.state + " принадлежит пользователю " + owner +
           ": расписание на этом компьютере выполняет служба (systemctl start " + kServiceName +
           "); чтобы запустить его в терминале, остановите службу и выполните sudo -u " + owner +
           " vardex";
}

}  // namespace vardex
