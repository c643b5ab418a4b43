/*
 * Builds the service's addresses. Only the posting endpoint follows environment variables; the
 * namespace and the manual page always name the fixed host.
 */
#include "exchange/service_endpoint.h"

#include <cstdlib>

namespace vardex {
namespace {

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

std::string ServiceHost() {
    return kServiceHost;
}

// Example: with only VARDEX_SERVICE_HOST set, both schemes use that host. An empty variable counts
// as unset, and then the fixed host is used.
std::string EndpointAddress(std::string_view scheme) {
    std::string host = EnvironmentValue("VARDEX_SERVICE_HOST");
    if (scheme == "https") {
        const std::string httpsHost = EnvironmentValue("VARDEX_SERVICE_HTTPS_HOST");
        if (!httpsHost.empty()) {
            host = httpsHost;
        }
    }
    if (host.empty()) {
        host = ServiceHost();
    }
    return std::string(scheme) + "://" + host + kServicePath;
}

std::string ServiceNamespace() {
    return "http://" + ServiceHost() + "/OperatorRequest/";
}

std::string ManualSubmissionPage() {
    return "http://" + ServiceHost() + "/tooperators_form/";
}

}  // namespace vardex
