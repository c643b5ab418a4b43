#pragma once

#include "delivery/curl_session.h"
#include "settings/settings_store.h"

#include <string>
#include <vector>

namespace vardex {

// Mails a notice through the SMTP server of the settings (SMTPHost, SMTPPort, SMTPTLS,
// SMTPAccount, SMTPPassword, FROMMAIL, CAFILE), read anew on every call. `recipients` is
// one address or several separated by ";". Every text is UTF-8; the attachments are file
// paths, each sent under its own file name.
// Returns true when the server accepted the message, leaving errorText as it was;
// otherwise false with errorText saying what went wrong. Never throws, and never puts
// the password into errorText.
bool SendMailMessage(const SettingsStore& settings, const std::string& recipients,
                     const std::string& subject, const std::string& body,
                     const std::vector<std::string>& attachments, std::string& errorText);

bool SendMailMessage(const SettingsStore& settings, const std::string& recipients,
                     const std::string& subject, const std::string& body,
                     const std::vector<std::string>& attachments, std::string& errorText,
                     const CurlTimeouts& timeouts);

}  // namespace vardex
