/*
 * Finds vardex-desktop in the folder of the running executable and replaces this process with it,
 * adding /hide when asked. The program counts as installed only if this process may execute it.
 * Otherwise, or when execv fails, an explanation is printed and 1 is returned.
 */
#include "cli/desktop_handover.h"

#include "common/files.h"
#include "common/program_folder.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

namespace vardex {

std::string DesktopProgramPath() {
    const std::string path =
        WithTrailingSeparator(FolderOf(ExecutablePath())) + kDesktopProgramName;
    return ::access(path.c_str(), X_OK) == 0 ? path : std::string();
}

int HandOverToDesktopProgram(bool hidden) {
    const std::string path = DesktopProgramPath();
    if (path.empty()) {
        std::cerr << "Оконное приложение не установлено: установите пакет vardex-desktop (apt "
                     "install vardex-desktop). Без окон программа работает в терминале вне "
                     "графического сеанса или службой (vardex /INSTALL)\n";
        return 1;
    }
    std::string hide = "/hide";
    // The argument list ends at the first null, so when not hidden it holds just the path.
    char* arguments[] = {const_cast<char*>(path.c_str()), hidden ? hide.data() : nullptr, nullptr};
    ::execv(path.c_str(), arguments);
    // Reached only when execv failed, because a successful execv never returns.
    std::cerr << "Не удалось запустить " << path << ": " << std::strerror(errno) << "\n";
    return 1;
}

}  // namespace vardex
