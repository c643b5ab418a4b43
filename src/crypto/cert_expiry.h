#pragma once

#include "crypto/cert_info.h"
#include "settings/settings_file.h"
#include "settings/settings_store.h"

#include <functional>
#include <string>

namespace vardex {

// Sends one mail: (recipients, subject, body, out error text) -> sent.
using SendMailFunction =
    std::function<bool(const std::string& recipients, const std::string& subject,
                       const std::string& body, std::string& errorText)>;

// At most once a calendar day (DATPROVCERT): when the private key or the certificate
// ends within CERTTIME days, mails a warning to EMAIL and logs the outcome. Then notes
// today in DATPROVCERT and saves the settings, whether or not anything was due.
// Throws std::invalid_argument when CERTTIME is not a whole number of days from 0 to
// 36500.
void WarnCertExpiry(SettingsStore& settings, const CertInfoRecord& signingCertInfo,
                    const SendMailFunction& sendMail,
                    const std::string& settingsPath = SettingsFilePath());

// The warning's text for the certificate and the phrase of what expires.
std::string CertExpiryMailBody(const CertInfoRecord& signingCertInfo, const std::string& phrase);

inline constexpr const char* kCertExpirySubject =
    "Внимание! Истекает срок действия Вашего сертификата!";
// What the warning says of a certificate that sets no usage period for its private key.
inline constexpr const char* kNoKeyPeriodText = "не указана в сертификате";

}  // namespace vardex
