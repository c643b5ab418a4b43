#pragma once

#include "crypto/cert_expiry.h"
#include "exchange/service_http_client.h"
#include "settings/settings_file.h"
#include "settings/settings_store.h"

#include <string>
#include <string_view>

namespace vardex {

// The registry operator's memo to telecom operators, and the version of it that the
// service announces in getLastDumpDateEx.

inline constexpr int kMemoQueryAttempts = 5;
// Real versions look like "4.12"; a longer answer is no version, and must not reach the
// settings file or a mail.
inline constexpr size_t kMemoVersionLimit = 64;

// The memo document on the registry operator's real host, wherever the program connects.
std::string MemoDocumentAddress();

// Asks the service over https (its certificate verified, CAFILE and the proxy of the
// settings in use) up to five times in a row; the first answer wins. An answer whose
// version is longer than kMemoVersionLimit characters fails its attempt. Throws the last
// attempt's failure.
std::string AskMemoVersion(const SettingsStore& settings, ServiceHttpClient& http);

// Logs a failed query and, unless MAILERR is "0", mails it to EMAIL and logs the mail's
// outcome. An empty sendMail sends nothing.
void ReportMemoQueryFailure(const SettingsStore& settings, const std::string& message,
                            const SendMailFunction& sendMail);

// AskMemoVersion with its failure reported; the empty text when every attempt failed.
std::string QueryMemoVersion(const SettingsStore& settings, ServiceHttpClient& http,
                             const SendMailFunction& sendMail);

// Whether the service's version sorts after the accepted one, byte by byte ("10" comes
// before "9"); an empty service version is never newer.
bool IsNewerMemo(std::string_view serviceVersion, std::string_view acceptedVersion);

std::string MemoNoticeBody(const std::string& acceptedVersion, const std::string& serviceVersion);

// Mails the notice of a new memo to EMAIL, whatever MAILERR says, and logs the outcome.
void MailMemoNotice(const SettingsStore& settings, const std::string& serviceVersion,
                    const SendMailFunction& sendMail);

// The user has seen this version: JOTTINGCURRVERSION := version, in the store and the file.
void StoreAcceptedMemoVersion(SettingsStore& settings, const std::string& version,
                              const std::string& settingsPath = SettingsFilePath());

inline constexpr const char* kMemoNoticeSubject = "Обновление памятки оператору связи!";
inline constexpr const char* kMemoErrorSubject =
    "Ошибка при запросе версии памятки оператору связи";

}  // namespace vardex
