/*
 * Runs the caller's mail function and reduces its outcome to one text, empty only when the
 * function returned true and left no error text.
 */
#include "update/check_mail.h"

#include "exchange/exchange_notice.h"

#include <exception>

namespace vardex {

std::string SendCheckMail(const SendMailFunction& sendMail, const std::string& recipients,
                          const std::string& subject, const std::string& body) {
    std::string errorText;
    try {
        if (sendMail(recipients, subject, body, errorText) && errorText.empty()) {
            return {};
        }
    } catch (const std::exception& e) {
        errorText = FailureText(e);
    }
    // A false return with empty error text still gives a non-empty fixed message, so callers can
    // treat any non-empty result as failure.
    return errorText.empty() ? "письмо не отправлено" : errorText;
}

}  // namespace vardex
