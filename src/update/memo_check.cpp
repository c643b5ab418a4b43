/*
 * Asks the registry service for the current operator memo version by posting a getLastDumpDateEx
 * SOAP envelope over https, retrying and rejecting overlong answers. QueryMemoVersion wraps
 * AskMemoVersion so that any failure is logged, optionally mailed through ReportMemoQueryFailure,
 * and turned into the empty text. IsNewerMemo compares a fetched version with the accepted one.
 * MailMemoNotice reads the accepted version from JOTTINGCURRVERSION, so its notice names the
 * previous version only if it runs before StoreAcceptedMemoVersion overwrites that key.
 */
#include "update/memo_check.h"

#include "common/text.h"
#include "exchange/exchange_notice.h"
#include "exchange/service_endpoint.h"
#include "exchange/soap_envelope.h"
#include "exchange/soap_response.h"
#include "log/work_log.h"
#include "settings/settings_keys.h"
#include "update/check_mail.h"

#include <exception>
#include <stdexcept>

namespace vardex {
namespace {

// Element path of the version inside the SOAP response; ResponseValue receives it together with
// the raw response.
constexpr const char* kVersionPath = "SOAP-ENV:Body/ns1:getLastDumpDateExResponse/docVersion";

std::string CheckedMemoVersion(std::string version) {
    // The length is counted with Utf8Length, in the same unit as the limit: a 64-character answer
    // passes and a 65-character one throws.
    if (Utf8Length(version) > kMemoVersionLimit) {
        throw std::runtime_error("Сервер прислал версию памятки оператору связи длиной " +
                                 std::to_string(Utf8Length(version)) +
                                 " символов: версия не может быть длиннее " +
                                 std::to_string(kMemoVersionLimit) + " символов");
    }
    return version;
}

}  // namespace

std::string MemoDocumentAddress() {
    return "http://" + ServiceHost() + "/docs/description_for_operators_actual.pdf";
}

std::string AskMemoVersion(const SettingsStore& settings, ServiceHttpClient& http) {
    const std::string envelope = GetLastDumpDateExEnvelope();
    // Proxy and CA file are set once, before the loop, so every attempt uses the same connection
    // settings.
    http.setProxy(ReadProxySettings(settings));
    http.setCaFile(settings.get(keys::CaFile));
    std::exception_ptr lastFailure;
    // With kMemoQueryAttempts at 5, attempts 1 to 4 may throw and a "4.12" answer on attempt 5 is
    // still returned; the earlier failures are dropped.
    for (int attempt = 1; attempt <= kMemoQueryAttempts; ++attempt) {
        try {
            return CheckedMemoVersion(
                ResponseValue(http.PostEnvelope("https", envelope), kVersionPath));
        } catch (const std::exception&) {
            lastFailure = std::current_exception();
        }
    }
    // Reached only after every attempt threw; since kMemoQueryAttempts is positive, lastFailure
    // holds the last attempt's exception.
    std::rethrow_exception(lastFailure);
}

void ReportMemoQueryFailure(const SettingsStore& settings, const std::string& message,
                            const SendMailFunction& sendMail) {
    WriteWorkLog("Ошибка при запросе версии памятки оператору связи с сервера Роскомнадзора:" +
                 message);
    // The log line above is written first, so the failure reaches the work log even when no mail
    // goes out.
    if (!sendMail || !ErrorMailsWanted(settings)) {
        return;
    }
    const std::string recipient = settings.get(keys::Email);
    // The body repeats the subject, then adds NoticeTime and the failure message.
    const std::string body = std::string(kMemoErrorSubject) + " " + NoticeTime() + ". " + message;
    LogMailOutcome(recipient, "сообщение об ошибке",
                   " по причине: ", SendCheckMail(sendMail, recipient, kMemoErrorSubject, body));
}

std::string QueryMemoVersion(const SettingsStore& settings, ServiceHttpClient& http,
                             const SendMailFunction& sendMail) {
    try {
        return AskMemoVersion(settings, http);
    } catch (const std::exception& e) {
        ReportMemoQueryFailure(settings, FailureText(e), sendMail);
        // The empty text doubles as "no version", and IsNewerMemo never treats an empty service
        // version as newer, so a failed query cannot produce a memo notice.
        return {};
    }
}

// Plain lexicographic comparison: "4.2" sorts after "4.10" because '2' > '1', and an equal or
// smaller text is never newer.
bool IsNewerMemo(std::string_view serviceVersion, std::string_view acceptedVersion) {
    // char_traits<char> compares as unsigned bytes, as memcmp does.
    return !serviceVersion.empty() && serviceVersion > acceptedVersion;
}

std::string MemoNoticeBody(const std::string& acceptedVersion, const std::string& serviceVersion) {
    return "Обновление памятки оператору связи!\r\n"
           "\r\n"
           "Предыдущая версия памятки оператору связи: " +
           acceptedVersion +
           "\r\n"
           "Текущая версия памятки оператору связи: " +
           serviceVersion +
           "\r\n"
           "\r\n"
           "Ознакомиться с текущей версией можно по ссылке:\r\n" +
           MemoDocumentAddress();
}

void MailMemoNotice(const SettingsStore& settings, const std::string& serviceVersion,
                    const SendMailFunction& sendMail) {
    const std::string recipient = settings.get(keys::Email);
    // The accepted version is read from the store at call time, so it is still the old value only
    // before StoreAcceptedMemoVersion runs.
    const std::string body = MemoNoticeBody(settings.get(keys::JottingCurrVersion), serviceVersion);
    LogMailOutcome(recipient, "сообщение об обновлении памятки оператору связи",
                   " по причине: ", SendCheckMail(sendMail, recipient, kMemoNoticeSubject, body));
}

void StoreAcceptedMemoVersion(SettingsStore& settings, const std::string& version,
                              const std::string& settingsPath) {
    // Writes this single key through SaveSettingsValues to the given path; the header defaults the
    // path to SettingsFilePath().
    SaveSettingsValues(settings, {{keys::JottingCurrVersion, version}}, settingsPath);
}

}  // namespace vardex
