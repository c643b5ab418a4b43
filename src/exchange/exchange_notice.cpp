/*
 * Shared helpers for the work log and the notice mails: the time stamp they show, the MAILERR
 * switch, the cutting of service text to one bounded line, and the sending and logging of one
 * mail. SendReport passes SendNotice's result to LogMailOutcome, so a mail failure shows up only
 * as a log line.
 */
#include "exchange/exchange_notice.h"

#include "common/clock.h"
#include "common/date_time.h"
#include "common/text.h"
#include "delivery/mail_sender.h"
#include "log/work_log.h"
#include "settings/settings_keys.h"

#include <cstdio>

namespace vardex {

std::string NoticeTime() {
    const DateParts parts = SplitLocal(Now());
    char text[32];
    std::snprintf(text, sizeof text, "%04d.%02d.%02d %02d:%02d:%02d", parts.year, parts.month,
                  parts.day, parts.hour, parts.minute, parts.second);
    return text;
}

bool ErrorMailsWanted(const SettingsStore& settings) {
    // Any value other than "0", the empty one included, keeps failure mails on.
    return settings.get(keys::MailErr) != "0";
}

std::string ServiceText(std::string_view text) {
    return Shortened(SingleLine(text), 2 * 1024);
}

std::string FailureText(const std::exception& failure) {
    const std::string_view text = failure.what();
    // An exception with an empty message still gets a readable text.
    return text.empty() ? "неизвестная ошибка" : ServiceText(text);
}

std::string SendNotice(const SettingsStore& settings, const std::string& recipients,
                       const std::string& subject, const std::string& body,
                       const std::vector<std::string>& attachments) {
    std::string errorText;
    try {
        // Both ways a send can fail end below: a false result with the error text it filled in, or
        // an exception, whose text is taken instead.
        if (SendMailMessage(settings, recipients, subject, body, attachments, errorText)) {
            return {};
        }
    } catch (const std::exception& e) {
        errorText = FailureText(e);
    }
    // A failure that left no text still returns a non-empty one, because the empty text is what
    // means sent.
    return errorText.empty() ? "письмо не отправлено" : errorText;
}

void LogMailOutcome(const std::string& recipients, const std::string& what,
                    const std::string& failureJoint, const std::string& error) {
    if (error.empty()) {
        WriteWorkLog("На email " + recipients + " отправлено " + what);
    } else {
        WriteWorkLog("На email " + recipients + " НЕ отправлено " + what + failureJoint + error);
    }
}

void SendReport(const SettingsStore& settings, const std::string& subject, const std::string& body,
                const std::string& what, const std::string& failureJoint) {
    const std::string recipient = settings.get(keys::Email);
    LogMailOutcome(recipient, what, failureJoint, SendNotice(settings, recipient, subject, body));
}

}  // namespace vardex
