/*
 * Builds and sends the certificate expiry warning. WarnCertExpiry decides, from the lead in
 * CERTTIME, whether the private key, the certificate or both end soon. It passes the text from
 * CertExpiryMailBody to the caller's mail function. It then saves a day stamp, which stops later
 * calls on the same day from repeating the check.
 */
#include "crypto/cert_expiry.h"

#include "common/clock.h"
#include "common/date_time.h"
#include "common/text.h"
#include "crypto/dn_names.h"
#include "log/work_log.h"
#include "settings/settings_keys.h"

#include <chrono>
#include <stdexcept>

namespace vardex {
namespace {

// A hundred years: any real certificate's life, and `now` plus the lead stays far inside
// the clock's range.
constexpr long long kMaxLeadDays = 36'500;

}  // namespace

std::string CertExpiryMailBody(const CertInfoRecord& info, const std::string& phrase) {
    // A zero keyNotAfter means the certificate sets no private-key usage period, so the body
    // prints kNoKeyPeriodText in place of a date.
    const std::string keyEnd = info.keyNotAfter != 0
                                   ? FormatDisplayDate(UnixSecondsToLocal(info.keyNotAfter))
                                   : std::string(kNoKeyPeriodText);
    return "Обращаем Ваше внимание, что " + phrase +
           ".\r\n"
           "\r\n"
           "Рекомендуем обратиться в удостоверяющий центр для перевыпуска сертификата.\r\n"
           "После окончания срока действия сертификата, возможность скачивания реестров из "
           "Информационной системы взаимодействия Роскомнадзора с операторами связи будет "
           "невозможна.\r\n"
           "\r\n"
           "Сертификат № " +
           info.serial +
           "\r\n"
           "Дата окончания действия закрытого ключа: " +
           keyEnd +
           "\r\n"
           "Дата окончания действия сертификата: " +
           FormatDisplayDate(UnixSecondsToLocal(info.notAfter)) +
           "\r\n"
           "Владелец сертификата: " +
           GetDNField(info.subject, "CN");
}

void WarnCertExpiry(SettingsStore& settings, const CertInfoRecord& info,
                    const SendMailFunction& sendMail, const std::string& settingsPath) {
    const LocalTime now = Now();
    const std::string today = FormatCompactTime(now).substr(0, 8);
    const std::string lastRun = settings.get(keys::DatProvCert);
    // The stamps compare as text. A stored stamp equal to or later than today's skips everything,
    // including the save, while an empty stamp always goes on.
    if (!lastRun.empty() && !(today > lastRun)) {
        return;
    }
    const std::string leadText = settings.get(keys::CertTime);
    const auto leadDays = ParseInteger(Trim(leadText), 0, kMaxLeadDays);
    // Thrown before the stamp is saved, so a bad lead leaves DATPROVCERT as it was and the next
    // call checks again.
    if (!leadDays) {
        throw std::invalid_argument("'" + leadText + "' не является целым числом от 0 до " +
                                    std::to_string(kMaxLeadDays));
    }
    const LocalTime limit = now + std::chrono::days(*leadDays);

    std::string phrase;
    // With a lead of 30 days, a key ending in 10 days and a certificate ending in 200 gives only
    // the key phrase; both within 30 joins the two phrases; a lead of 0 warns only for ends
    // already past.
    if (info.keyNotAfter != 0 && UnixSecondsToLocal(info.keyNotAfter) < limit) {
        phrase = "истекает срок действия закрытого ключа";
    }
    if (UnixSecondsToLocal(info.notAfter) < limit) {
        phrase +=
            phrase.empty() ? "истекает срок действия сертификата" : " и срок действия сертификата";
    }
    if (!phrase.empty()) {
        const std::string recipients = settings.get(keys::Email);
        std::string errorText;
        const bool sent =
            sendMail(recipients, kCertExpirySubject, CertExpiryMailBody(info, phrase), errorText);
        // Success needs both a true result and an empty error text; anything else is logged as not
        // sent, with the error text that came back.
        if (sent && errorText.empty()) {
            WriteWorkLog("На email " + recipients +
                         " отправлено сообщение об окончании срока действия сертификата");
        } else {
            WriteWorkLog("На email " + recipients +
                         " НЕ отправлено сообщение об окончании срока действия сертификата по "
                         "причине: " +
                         errorText);
        }
    }
    // Saved even when the mail failed, so a failed send is not retried until the day changes.
    SaveSettingsValues(settings, {{keys::DatProvCert, today}}, settingsPath);
}

}  // namespace vardex
