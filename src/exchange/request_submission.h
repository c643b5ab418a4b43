#pragma once

#include "exchange/exchange_context.h"

#include <string>

namespace vardex {

inline constexpr int kLastSubmitAttempt = 5;

// One submission of a freshly built and signed request (sendRequest). Returns the request
// code the service handed out, or the empty text when none was obtained. Never throws:
// every failure is logged; at the last attempt (5) it is also reported by mail unless
// MAILERR is "0", with the request and its signature attached for submission by hand.
std::string SubmitRequest(ExchangeContext& context, int submitAttempt);

// Where the attachments of the failure report are written: a folder of this user's own
// under the temporary folder, so that nobody else can place a file or link there.
std::string ReportFilesFolder();

}  // namespace vardex
