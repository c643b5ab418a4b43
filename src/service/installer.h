#pragma once

#include "service/service_manager.h"
#include "service/switches.h"

#include <iosfwd>
#include <string>

namespace vardex {

// The run mode chosen by INSTALL or UNINSTALL: registers and starts the service, or
// stops and removes it. INSTALL wins when both are given. A failure's details go to the
// manager's report; the result line goes to out or err unless SILENT is given. When
// the registration does not recognise the switch (as with "\INSTALL") nothing is done.
// Returns kExitOk or kExitFailure.
int RunInstaller(const Switches& switches, ServiceManager& manager, const std::string& exePath,
                 std::ostream& out, std::ostream& err);

}  // namespace vardex
