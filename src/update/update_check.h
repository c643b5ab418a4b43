#pragma once

#include "crypto/cert_expiry.h"
#include "delivery/curl_session.h"
#include "settings/settings_store.h"

#include <string>

namespace vardex {

// What the update server offers, against the running program.
struct UpdateOffer {
    std::string latestVersion;
    std::string runningVersion;
    bool newer = false;  // the server's version is greater than the running one
};

// Asks the update server of UPDATEURL for its latest version and compares the two as
// version values. Throws UpdateNotConfigured without UPDATEURL, and std::runtime_error
// for a failed query, the answer "NOT_FOUND" (its message is that word) and a version
// text that does not convert.
UpdateOffer CheckForUpdate(const SettingsStore& settings, const CurlTimeouts& timeouts = {});

// Downloads the package into the folder (made when missing) and keeps it only when its
// SHA-256 matches the digest the server publishes beside it; returns its path. Nothing
// is run. Throws as CheckForUpdate does, and when the digests differ (nothing is kept
// then, and a file of that name already there stays as it was).
std::string DownloadUpdatePackage(const SettingsStore& settings, const std::string& folder,
                                  const CurlTimeouts& timeouts = {});

std::string UpdateNoticeBody(const UpdateOffer& offer);

// Mails the notice of a newer version to EMAIL, whatever the other mail settings say,
// and logs the outcome.
void MailUpdateNotice(const SettingsStore& settings, const UpdateOffer& offer,
                      const SendMailFunction& sendMail);

inline constexpr const char* kUpdateNoticeSubject =
    "Новая версия ПП \"ОВАК - Обмен данными по запрещенным сайтам\"!";

}  // namespace vardex
