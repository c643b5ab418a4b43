#pragma once

#include "service/service_manager.h"

#include <string>
#include <vector>

namespace vardex::test {

// Stands in for the system's service manager: records each call as a line and answers
// as told. A failing operation reports "<operation> failed" through the report, as the
// real managers do, unless it is silent.
class RecordingServiceManager : public ServiceManager {
public:
    ServiceState QueryProgramService(const std::string& name) override;
    bool InstallProgramService(const std::string& exePath, const std::string& name,
                               const std::string& displayName, bool silent) override;
    bool RemoveProgramService(const std::string& name, bool silent) override;
    bool StopProgramService(const std::string& name, bool silent) override;
    bool StartProgramService(const std::string& name, std::string& errorText, bool silent) override;

    // The answers.
    ServiceState state;
    bool installs = true;
    bool removes = true;
    bool stops = true;
    bool starts = true;
    std::string startError = "start failed";

    // "query NAME", "install EXE NAME DISPLAY [silent]", "remove NAME [silent]",
    // "stop NAME [silent]", "start NAME [silent]".
    std::vector<std::string> calls;

private:
    bool record(const std::string& call, bool silent, bool result);
};

}  // namespace vardex::test
