/*
 * Sends a mail through libcurl's SMTP. SendMailMessage reads the settings. Send checks the sender
 * and every recipient, builds the MailMessageStream, then runs one CurlSession that pulls the
 * message through ReadMessage. Every failure ends as text: checks return it, SendMailMessage
 * catches exceptions, and a read error inside the transfer is carried out in Upload.
 */
#include "delivery/mail_sender.h"

#include "common/product.h"
#include "common/token.h"
#include "delivery/delivery_settings.h"
#include "delivery/mail_headers.h"
#include "delivery/mail_message.h"

#include <unistd.h>

#include <exception>

namespace vardex {
namespace {

constexpr long long kImplicitTlsPort = 465;

struct Upload {
    MailMessageStream& stream;
    std::string failure;
};

// libcurl read callback. An exception must not pass through libcurl's C frames, so it is stored in
// the Upload and the transfer is aborted; Send then reports that text instead of libcurl's own.
size_t ReadMessage(char* buffer, size_t size, size_t count, void* data) {
    auto* upload = static_cast<Upload*>(data);
    try {
        return upload->stream.read(buffer, size * count);
    } catch (const std::exception& e) {
        upload->failure = e.what();
        return CURL_READFUNC_ABORT;
    }
}

// The name this machine greets the server with: its own when it is a full domain name
// (strict servers refuse others), else libcurl's "localhost".
std::string GreetingPath() {
    char name[256] = {};
    // The zeroed buffer and the byte held back keep the name NUL-terminated even when it is cut.
    // "host.example.org" gives "/host.example.org", and "WORKSTATION" gives "/".
    if (::gethostname(name, sizeof name - 1) != 0) {
        return "/";
    }
    const std::string host = name;
    const bool domainLike =
        host.find('.') != std::string::npos &&
        host.find_first_not_of(
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-") ==
            std::string::npos;
    return domainLike ? "/" + host : "/";
}

std::string MessageIdDomain(const std::string& fromAddress) {
    const std::string domain = fromAddress.substr(fromAddress.rfind('@') + 1);
    return domain.empty() ? "localhost" : domain;
}

MailMessage ComposeMessage(const SmtpSettings& smtp, std::vector<std::string> recipients,
                           const std::string& subject, const std::string& body,
                           const std::vector<std::string>& attachments) {
    MailMessage message;
    message.fromName = kProductTitle;
    message.fromAddress = smtp.fromAddress;
    message.recipients = std::move(recipients);
    message.subject = subject;
    message.body = body;
    message.attachments = attachments;
    message.date = Now();
    message.messageId = NewToken() + "@" + MessageIdDomain(smtp.fromAddress);
    // "_" never occurs in Base64, and every part body is Base64, so the boundary cannot turn up
    // inside a part.
    message.boundary = "=_" + NewToken();
    return message;
}

// Empty when the message went out; otherwise why not.
std::string Send(const SmtpSettings& smtp, const std::string& recipientList,
                 const std::string& subject, const std::string& body,
                 const std::vector<std::string>& attachments, const CurlTimeouts& timeouts) {
    if (smtp.host.empty()) {
        return "Не указан сервер SMTP (параметр SMTPHost)";
    }
    if (!IsAcceptableAddress(smtp.fromAddress)) {
        return "Неверный адрес отправителя (параметр FROMMAIL): \"" +
               WithoutControlCharacters(smtp.fromAddress) + "\"";
    }
    std::vector<std::string> recipients = SplitRecipients(recipientList);
    if (recipients.empty()) {
        return "Не указан адрес получателя";
    }
    // Each recipient is checked before anything connects. The envelope wraps each one in angle
    // brackets for RCPT TO, while the To header gets them bare.
    CurlList envelopeRecipients;
    for (const std::string& address : recipients) {
        if (!IsAcceptableAddress(address)) {
            return "Неверный адрес получателя: \"" + WithoutControlCharacters(address) + "\"";
        }
        envelopeRecipients.append("<" + address + ">");
    }

    // Built before the session, so an attachment that cannot be opened throws before any
    // connection; the exception reaches SendMailMessage.
    MailMessageStream stream(
        ComposeMessage(smtp, std::move(recipients), subject, body, attachments));
    Upload upload{stream, {}};

    // TLS on port 465 uses TLS from the start (smtps). TLS on any other port, such as 587,
    // connects plain and then requires STARTTLS. Without TLS the mail goes unencrypted.
    const bool implicitTls = smtp.tls && smtp.port == kImplicitTlsPort;
    CurlSession session(timeouts);
    session.set(
        CURLOPT_URL,
        BuildUrl(implicitTls ? "smtps" : "smtp", smtp.host, smtp.port, GreetingPath()).c_str());
    session.set(CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    if (smtp.tls && !implicitTls) {
        session.set(CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    }
    session.addCaFile(smtp.caFile);
    if (!smtp.account.empty()) {
        session.set(CURLOPT_USERNAME, smtp.account.c_str());
        session.set(CURLOPT_PASSWORD, smtp.password.c_str());
    }
    session.set(CURLOPT_MAIL_FROM, ("<" + smtp.fromAddress + ">").c_str());
    session.set(CURLOPT_MAIL_RCPT, envelopeRecipients.get());
    session.set(CURLOPT_UPLOAD, 1L);
    session.set(CURLOPT_READFUNCTION, &ReadMessage);
    session.set(CURLOPT_READDATA, &upload);

    const std::string failure = session.perform();
    if (failure.empty()) {
        return {};
    }
    return "Ошибка отправки письма через " + WithoutControlCharacters(smtp.host) + ":" +
           std::to_string(smtp.port) + ": " + (upload.failure.empty() ? failure : upload.failure);
}

}  // namespace

bool SendMailMessage(const SettingsStore& settings, const std::string& recipients,
                     const std::string& subject, const std::string& body,
                     const std::vector<std::string>& attachments, std::string& errorText) {
    return SendMailMessage(settings, recipients, subject, body, attachments, errorText, {});
}

bool SendMailMessage(const SettingsStore& settings, const std::string& recipients,
                     const std::string& subject, const std::string& body,
                     const std::vector<std::string>& attachments, std::string& errorText,
                     const CurlTimeouts& timeouts) {
    const SmtpSettings smtp = ReadSmtpSettings(settings);
    std::string failure;
    // Catches every std::exception, such as FileError from the stream, so nothing thrown leaves
    // this call; errorText is written only on failure.
    try {
        failure = Send(smtp, recipients, subject, body, attachments, timeouts);
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (failure.empty()) {
        return true;
    }
    errorText = WithoutSecret(failure, smtp.password);
    return false;
}

}  // namespace vardex
