/*
 * Builds a ready signing identity from the settings. It makes the certificate manager for the
 * configured provider type, points it at the signing certificate, and reads the operator's details
 * and validity dates from that certificate. The manager's active certificate must be set before
 * GetCertInfo is asked about it. CheckCertValidity runs last, so an expired certificate still
 * leaves every field filled.
 */
#include "crypto/operator_identity.h"

#include "common/clock.h"
#include "common/date_time.h"
#include "common/text.h"
#include "crypto/cert_mgr_csp.h"
#include "crypto/dn_names.h"
#include "crypto/openssl_ptr.h"
#include "crypto/verba_library.h"
#include "log/work_log.h"
#include "settings/settings_keys.h"

#include <climits>
#include <initializer_list>

namespace vardex {
namespace {

// The subject text has no escaping, so a value with a comma (an organisation named
// "Ромашка, Лютик") would come out cut at the comma; the certificate itself, when at
// hand, gives the whole value.
std::string FirstField(X509* cert, const std::string& subject,
                       std::initializer_list<const char*> keys) {
    // Keys are tried in order and the first non-empty value wins: {"O", "CN"} gives O when the
    // subject has one and CN otherwise. When a certificate is given, the subject text is never
    // read.
    for (const char* key : keys) {
        std::string value = cert ? SubjectAttribute(cert, key) : GetDNField(subject, key);
        if (!value.empty()) {
            return value;
        }
    }
    return {};
}

int ProviderTypeOf(const SettingsStore& settings) {
    const std::string text(Trim(settings.get(keys::SkziType)));
    // Blank, non-numeric or negative text gives 0, which ReadOperatorIdentity rejects as no type
    // set.
    return static_cast<int>(ParseInteger(text, 0, INT_MAX).value_or(0));
}

}  // namespace

void ReadOperatorIdentity(const SettingsStore& settings, RunMode mode, OperatorIdentity& identity) {
    const int type = ProviderTypeOf(settings);
    if (type == 0) {
        throw std::runtime_error("Не указан тип СКЗИ !");
    }
    // The old manager is released before the Verba folder is set and the new one is made, so the
    // two never exist at once.
    identity.certMgr.reset();
    if (type == provider_type::Verba) {
        SetVerbaFolderSetting(settings.get(keys::VerbaDir));
    }
    identity.certMgr = CreateCertMgr(type, 0);
    if (!identity.certMgr) {
        throw std::runtime_error("Неизвестный тип СКЗИ: " + std::to_string(type) + " !");
    }
    TVCertMgr& manager = *identity.certMgr;

    if (type == provider_type::CryptoPro) {
        const std::string serial = settings.get(keys::CertSn);
        if (serial.empty()) {
            throw std::runtime_error("Не указан  S/N сертификата !");
        }
        std::optional<StoredCert> cert;
        // Application mode tries the user's store first, and every mode falls back to the
        // computer's store.
        if (mode == RunMode::Application) {
            cert = FindCertBySerial(serial, true);
        }
        if (!cert) {
            cert = FindCertBySerial(serial, false);
        }
        if (!cert) {
            throw std::runtime_error("Не найден сертификат с S/N " + serial);
        }
        manager.SetActiveCert(cert->der);
    } else if (manager.ActiveCert().empty()) {
        throw std::runtime_error("В справочнике сертификатов не найден активный сертификат");
    }

    CertInfoRecord info;
    manager.GetCertInfo(manager.ActiveCert(), cert_info::ForSigning, info);
    const std::string& subject = info.subject;
    // This is null when the active DER does not decode, and FirstField then falls back to the
    // subject text from GetCertInfo.
    const X509Ptr cert = CertFromDer(manager.ActiveCert());
    X509* x = cert.get();
    identity.operatorName = FirstField(x, subject, {"O", "CN"});
    identity.operatorInn = FirstField(x, subject, {"INNLE", "INN", "1.2.643.3.131.1.1"});
    identity.operatorOgrn =
        FirstField(x, subject, {"OGRN", "1.2.643.100.1", "OGRNIP", "1.2.643.100.5"});
    identity.operatorEmail = FirstField(x, subject, {"Email", "E"});
    identity.signingCertInfo = std::move(info);

    try {
        CheckCertValidity(identity.signingCertInfo);
    } catch (const CertExpiredError& e) {
        if (mode == RunMode::Application) {
            throw;
        }
        WriteWorkLog(std::string("Ошибка проверки сертификата:") + e.what());
    }
}

void CheckCertValidity(const CertInfoRecord& signingCertInfo) {
    const LocalTime now = Now();
    // A keyNotAfter of 0 skips the key check. The certificate's notAfter is always compared, so a
    // zero there counts as expired.
    if (signingCertInfo.keyNotAfter != 0 && now > UnixSecondsToLocal(signingCertInfo.keyNotAfter)) {
        throw CertExpiredError("Истек срок действия закрытого ключа !");
    }
    if (now > UnixSecondsToLocal(signingCertInfo.notAfter)) {
        throw CertExpiredError("Истек срок действия сертификата !");
    }
}

}  // namespace vardex
