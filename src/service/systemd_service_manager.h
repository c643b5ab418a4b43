#pragma once

#include "service/command_runner.h"
#include "service/service_manager.h"

#include <string>
#include <vector>

namespace vardex {

inline constexpr const char* kSystemUnitsFolder = "/etc/systemd/system";
// Where packages put their units (the second for systems whose /lib is not /usr/lib).
inline constexpr const char* kPackageUnitsFolders[] = {"/usr/lib/systemd/system",
                                                       "/lib/systemd/system"};

// The service as a systemd unit "<name>.service" in the units folder, driven through
// systemctl. The unit is written from ServiceUnitText with the given writable folders.
class SystemdServiceManager : public ServiceManager {
public:
    SystemdServiceManager(CommandRunner& runner, std::vector<std::string> writableFolders,
                          std::string unitsFolder = kSystemUnitsFolder);

    // On a packaged system the package ships the unit in one of these folders: then the
    // installer enables and starts that unit instead of writing its own, and removal
    // only stops and disables it.
    void useShippedUnits(std::vector<std::string> folders) {
        m_shippedFolders = std::move(folders);
    }

    ServiceState QueryProgramService(const std::string& name) override;
    // Writes the unit atomically with mode 0644, reloads systemd and enables the unit.
    bool InstallProgramService(const std::string& exePath, const std::string& name,
                               const std::string& displayName, bool silent) override;
    // Stops and disables the unit, deletes its file and reloads systemd.
    bool RemoveProgramService(const std::string& name, bool silent) override;
    bool StopProgramService(const std::string& name, bool silent) override;
    bool StartProgramService(const std::string& name, std::string& errorText, bool silent) override;

private:
    std::string unitPath(const std::string& name) const;
    // The shipped unit of that name, or empty.
    std::string shippedUnit(const std::string& name) const;
    // Runs systemctl with the arguments; on failure the text names the action and
    // carries what systemctl said.
    bool systemctl(const std::vector<std::string>& args, const std::string& failure,
                   std::string& errorText);
    bool systemctl(const std::vector<std::string>& args, const std::string& failure, bool silent);

    CommandRunner& m_runner;
    std::vector<std::string> m_writableFolders;
    std::string m_unitsFolder;
    std::vector<std::string> m_shippedFolders;
};

}  // namespace vardex
