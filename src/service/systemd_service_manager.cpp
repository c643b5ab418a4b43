/*
 * Manages the program's service as a systemd unit, running systemctl through the injected
 * CommandRunner and writing or deleting the unit file in the units folder. Install and removal act
 * either on a package's unit, found in the folders given to useShippedUnits when the units folder
 * has no file of that name, or on the unit written here. Names are checked before any path is
 * built. Failures are reported through fail with the caller's silent flag; one systemctl overload
 * hands back the error text instead of reporting it.
 */
#include "service/systemd_service_manager.h"

#include "common/files.h"
#include "common/text.h"
#include "service/service_unit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace vardex {
namespace {

// Letters, digits, "_", "-" and "."; nothing that could leave the units folder or make
// a template unit.
bool IsPlainUnitName(const std::string& name) {
    // A leading "." refuses "." and "..", which would name the folder itself or its parent. "@" is
    // not allowed, so no name can make a template instance.
    return !name.empty() && name[0] != '.' && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum((unsigned char)c) || c == '_' || c == '-' || c == '.';
    });
}

std::string UnitName(const std::string& name) {
    if (!IsPlainUnitName(name)) {
        throw std::invalid_argument("Недопустимое имя службы: " + name);
    }
    // Throws std::invalid_argument for any other name; callers that must not throw test
    // IsPlainUnitName first.
    return name + ".service";
}

// A link counts even when it leads nowhere: systemd still sees the unit.
bool UnitFileExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::string PropertyOf(const std::string& showOutput, const std::string& property) {
    // systemctl show prints one "Property=value" per line. The name must be followed by "=", so
    // "LoadState" does not match "LoadStateX=…". "ActiveState=active" gives "active"; a missing
    // property gives empty.
    for (const std::string& line : Split(showOutput, '\n')) {
        if (line.size() > property.size() && line.compare(0, property.size(), property) == 0 &&
            line[property.size()] == '=') {
            return std::string(Trim(std::string_view(line).substr(property.size() + 1)));
        }
    }
    return {};
}

}  // namespace

SystemdServiceManager::SystemdServiceManager(CommandRunner& runner,
                                             std::vector<std::string> writableFolders,
                                             std::string unitsFolder)
    : m_runner(runner),
      m_writableFolders(std::move(writableFolders)),
      m_unitsFolder(std::move(unitsFolder)) {}

std::string SystemdServiceManager::unitPath(const std::string& name) const {
    return WithTrailingSeparator(m_unitsFolder) + UnitName(name);
}

std::string SystemdServiceManager::shippedUnit(const std::string& name) const {
    for (const std::string& folder : m_shippedFolders) {
        const std::string path = WithTrailingSeparator(folder) + UnitName(name);
        if (UnitFileExists(path)) {
            return path;
        }
    }
    return {};
}

bool SystemdServiceManager::systemctl(const std::vector<std::string>& args,
                                      const std::string& failure, std::string& errorText) {
    // --no-ask-password makes systemctl fail at once instead of waiting at a password prompt when
    // the caller lacks the rights.
    std::vector<std::string> argv{"systemctl", "--no-ask-password"};
    argv.insert(argv.end(), args.begin(), args.end());
    const CommandResult result = m_runner.run(argv);
    if (result.exitCode == 0) {
        return true;
    }
    // An empty output falls back to the exit code, as in "<failure>: systemctl завершилась с кодом
    // 1".
    const std::string_view said = Trim(result.output);
    errorText = failure + ": " +
                (said.empty() ? "systemctl завершилась с кодом " + std::to_string(result.exitCode)
                              : std::string(said));
    return false;
}

bool SystemdServiceManager::systemctl(const std::vector<std::string>& args,
                                      const std::string& failure, bool silent) {
    std::string errorText;
    return systemctl(args, failure, errorText) || fail(errorText, silent);
}

ServiceState SystemdServiceManager::QueryProgramService(const std::string& name) {
    if (!IsPlainUnitName(name)) {
        return {};
    }
    const CommandResult result = m_runner.run(
        {"systemctl", "show", "--property=LoadState", "--property=ActiveState", UnitName(name)});
    ServiceState state;
    // The file alone marks the unit as existing even when systemctl fails. A loaded unit found
    // elsewhere, with any LoadState but "not-found", counts too, and "reloading" counts as
    // running.
    state.exists = UnitFileExists(unitPath(name));
    if (result.exitCode == 0) {
        const std::string load = PropertyOf(result.output, "LoadState");
        const std::string active = PropertyOf(result.output, "ActiveState");
        state.exists = state.exists || (!load.empty() && load != "not-found");
        state.running = active == "active" || active == "reloading";
    }
    return state;
}

bool SystemdServiceManager::InstallProgramService(const std::string& exePath,
                                                  const std::string& name,
                                                  const std::string& displayName, bool silent) {
    const std::string failure = "Не удалось установить службу " + name;
    // A unit file in the units folder takes precedence in systemd over a packaged one. So the
    // shipped unit is used only when none is there, and it is only enabled, with no file written
    // and no reload.
    if (IsPlainUnitName(name) && !shippedUnit(name).empty() && !UnitFileExists(unitPath(name))) {
        return systemctl({"enable", UnitName(name)}, failure, silent);
    }
    std::string path;
    try {
        // Inside the try because unitPath throws for a bad name, which turns that case into an
        // ordinary reported failure.
        path = unitPath(name);
        WriteFileAtomically(path, ServiceUnitText(exePath, displayName, m_writableFolders), 0644);
    } catch (const std::exception& e) {
        return fail(failure + ": " + e.what(), silent);
    }
    // The reload comes first so that systemd has read the new or changed file before enable; &&
    // stops at the first failed step.
    return systemctl({"daemon-reload"}, failure, silent) &&
           systemctl({"enable", UnitName(name)}, failure, silent);
}

bool SystemdServiceManager::RemoveProgramService(const std::string& name, bool silent) {
    const std::string failure = "Не удалось удалить службу " + name;
    const bool shipped =
        IsPlainUnitName(name) && !shippedUnit(name).empty() && !UnitFileExists(unitPath(name));
    if (shipped) {
        // The package's unit stays with the package: it is only stopped and disabled.
        return (!QueryProgramService(name).running || StopProgramService(name, silent)) &&
               systemctl({"disable", UnitName(name)}, failure, silent);
    }
    if (!IsPlainUnitName(name) || !UnitFileExists(unitPath(name))) {
        return fail(failure + ": служба не установлена", silent);
    }
    // Stops before disabling. A failed stop has already been reported by StopProgramService, so it
    // only returns false here.
    if (QueryProgramService(name).running && !StopProgramService(name, silent)) {
        return false;
    }
    if (!systemctl({"disable", UnitName(name)}, failure, silent)) {
        return false;
    }
    const std::string path = unitPath(name);
    // A file that is already gone counts as removed. errno is saved before any text is built from
    // it.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        const int error = errno;
        return fail(failure + ": " + path + ": " + std::strerror(error), silent);
    }
    // Reloads so that systemd drops the deleted unit.
    return systemctl({"daemon-reload"}, failure, silent);
}

bool SystemdServiceManager::StopProgramService(const std::string& name, bool silent) {
    const std::string failure = "Не удалось остановить службу " + name;
    if (!IsPlainUnitName(name)) {
        return fail(failure + ": недопустимое имя", silent);
    }
    return systemctl({"stop", UnitName(name)}, failure, silent);
}

bool SystemdServiceManager::StartProgramService(const std::string& name, std::string& errorText,
                                                bool silent) {
    // Cleared first so a success leaves no earlier text behind. On failure the text is both handed
    // back and passed to fail.
    errorText.clear();
    const std::string failure = "Не удалось запустить службу " + name;
    if (!IsPlainUnitName(name)) {
        errorText = failure + ": недопустимое имя";
        return fail(errorText, silent);
    }
    return systemctl({"start", UnitName(name)}, failure, errorText) || fail(errorText, silent);
}

}  // namespace vardex
