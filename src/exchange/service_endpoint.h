#pragma once

#include <string>
#include <string_view>

namespace vardex {

// The registry operator's host. The service namespace and the addresses quoted to the
// operator always name it; only where the program connects can be changed.
inline constexpr const char* kServiceHost = "vigruzki.rkn.gov.ru";
inline constexpr const char* kServicePath = "/services/OperatorRequest/";

std::string ServiceHost();

// Where the posts of a scheme go: "http://<host>/services/OperatorRequest/". The
// environment variable VARDEX_SERVICE_HOST (host or host:port) replaces the host for
// "http", and VARDEX_SERVICE_HTTPS_HOST for "https" (falling back to the first).
std::string EndpointAddress(std::string_view scheme);

// "http://vigruzki.rkn.gov.ru/OperatorRequest/", for every operation and either scheme.
std::string ServiceNamespace();

// The page for submitting a request by hand, quoted in the error mails.
std::string ManualSubmissionPage();

}  // namespace vardex
