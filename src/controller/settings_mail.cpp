/*
 * Binds SendMailMessage to the settings, with no attachments. The lambda holds the store by
 * reference, so the store must outlive the returned function.
 */
#include "controller/settings_mail.h"

#include "delivery/mail_sender.h"

namespace vardex {

SendMailFunction MailThroughSettings(const SettingsStore& settings) {
    return [&settings](const std::string& recipients, const std::string& subject,
                       const std::string& body, std::string& errorText) {
        return SendMailMessage(settings, recipients, subject, body, {}, errorText);
    };
}

}  // namespace vardex
