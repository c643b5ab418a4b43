/*
 * Brings the system's service in line with the chosen run type through the ServiceManager
 * interface, and turns a failed install or start into a wrapped error text for the window. The
 * calls that install and start the service run silently, so their failure texts come back through
 * lastError() or errorText and are never reported on their own. Stopping and removing run with
 * silent set to false, so their failures go to the manager's report callback.
 */
#include "service/run_type_switch.h"

#include "common/text.h"
#include "service/service_identity.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace vardex {
namespace {

// The line width that Stay wraps each error text to.
constexpr size_t kErrorBoxWidth = 60;

// A service that never became ready: it timed out or ended during its start. Its most
// likely cause is a certificate missing from the computer's store, which the service
// reads and the user's application does not.
bool IsFailedStart(const std::string& reason) {
    static constexpr const char* kTimeoutTexts[] = {
        "Служба не ответила на запрос своевременно",
        "timeout",
        "timed out",
        "control process exited",
    };
    for (const char* text : kTimeoutTexts) {
        const std::string_view wanted(text);
        // Compares byte by byte and folds case with tolower on each byte; any of the listed texts
        // found anywhere in the reason is enough.
        const auto found = std::search(reason.begin(), reason.end(), wanted.begin(), wanted.end(),
                                       [](char a, char b) {
                                           return std::tolower(static_cast<unsigned char>(a)) ==
                                                  std::tolower(static_cast<unsigned char>(b));
                                       });
        if (found != reason.end()) {
            return true;
        }
    }
    return false;
}

RunTypeSwitch Stay(std::string error) {
    return {RunTypeSwitch::Next::Stay, WrapText(error, kErrorBoxWidth)};
}

}  // namespace

RunTypeSwitch SwitchRunType(ServiceManager& manager, bool runAsService,
                            const std::string& executablePath) {
    const ServiceState state = manager.QueryProgramService(kServiceName);
    if (!runAsService) {
        if (state.exists) {
            if (state.running) {
                manager.StopProgramService(kServiceName, false);
            }
            // The state is asked for again after the stop, so removal is tried only on a service
            // that still exists.
            if (manager.QueryProgramService(kServiceName).exists) {
                manager.RemoveProgramService(kServiceName, false);
            }
        }
        // StartHere is returned even when stopping or removing failed.
        return {RunTypeSwitch::Next::StartHere, {}};
    }
    // The install is silent, so its reason is taken from lastError() for the error box.
    if (!state.exists &&
        !manager.InstallProgramService(executablePath, kServiceName, kServiceDisplayName, true)) {
        return Stay(std::string("Внимание! Не смог создать сервис ") + kServiceName + ": " +
                    manager.lastError());
    }
    // A running service is stopped first, so the start below is a restart that picks up the
    // current executable and settings.
    if (state.exists && state.running) {
        manager.StopProgramService(kServiceName, false);
    }
    std::string errorText;
    if (manager.StartProgramService(kServiceName, errorText, true)) {
        return {RunTypeSwitch::Next::ServiceRuns, {}};
    }
    std::string error =
        std::string("Внимание! Не смог запустить сервис ") + kServiceName + ": " + errorText;
    if (IsFailedStart(errorText)) {
        // For example, "... timed out." loses its final period, so that the appended hint leaves
        // the text with a single period.
        if (error.ends_with('.')) {
            error.pop_back();
        }
        error += ". Возможно, сертификат не установлен в системное хранилище.";
    }
    return Stay(error);
}

}  // namespace vardex
