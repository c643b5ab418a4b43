#pragma once

#include "crypto/cert_expiry.h"

#include <string>

namespace vardex {

// Sends one mail through the caller's function; the empty text when it went out, else
// why not. A function that throws counts as a failed mail.
std::string SendCheckMail(const SendMailFunction& sendMail, const std::string& recipients,
                          const std::string& subject, const std::string& body);

}  // namespace vardex
