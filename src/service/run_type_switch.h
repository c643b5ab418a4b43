#pragma once

#include "service/service_manager.h"

#include <string>

namespace vardex {

struct RunTypeSwitch {
    enum class Next {
        StartHere,    // run the schedule in this program
        ServiceRuns,  // the service took over: this program ends
        Stay,         // the service could not be set up: the window stays open
    };
    Next next = Next::StartHere;
    // For Stay: the text of the error box, wrapped.
    std::string error;
};

// Makes the system's service match the chosen run type. As an application, a service
// that exists is stopped and removed (a failure is reported through the manager and the
// program starts here anyway). As a service, it is installed when missing, restarted
// and left to do the work. May take seconds: systemctl waits for the service.
RunTypeSwitch SwitchRunType(ServiceManager& manager, bool runAsService,
                            const std::string& executablePath);

}  // namespace vardex
