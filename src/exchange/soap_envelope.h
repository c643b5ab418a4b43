#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vardex {

// The SOAP 1.1 frame around an operation's body lines: lines joined by CR LF, none after
// the last. The lines are placed as given, indentation included.
std::string BuildEnvelope(const std::vector<std::string>& bodyLines);

std::string GetLastDumpDateEnvelope();
std::string GetLastDumpDateExEnvelope();
// Both texts are Base64 already.
std::string SendRequestEnvelope(std::string_view requestBase64, std::string_view signatureBase64);
std::string GetResultEnvelope(std::string_view code);

}  // namespace vardex
