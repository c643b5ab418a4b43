/*
 * Implements the certificate manager over the local certificate stores read by ReadStore, with
 * signing, hashing and verification handed to the GOST-capable message classes. Certificates are
 * matched by DER, by serial or by public key. Locate searches the user store and then the machine
 * store, and SetActiveCert caches its result in m_active so that a later empty DER means that
 * certificate. OpenStore only records a name, which AddCert then prefers over its own argument.
 */
#include "crypto/cert_mgr_csp.h"

#include "common/clock.h"
#include "common/date_time.h"
#include "common/text.h"
#include "crypto/crypt_error.h"
#include "crypto/dn_names.h"
#include "crypto/gost_engine.h"
#include "crypto/ucrypt.h"

#include <openssl/err.h>

#include <algorithm>
#include <chrono>

namespace vardex {
namespace {

std::string WithoutBlanks(const std::string& text) {
    std::string result;
    for (const char c : text) {
        if (c != ' ' && c != '\t') {
            // Dropping spaces and tabs lets a serial typed as "01 0a ff" compare as "010aff", with
            // case ignored by the caller.
            result += c;
        }
    }
    return result;
}

bool SamePublicKey(std::string_view derA, std::string_view derB) {
    X509Ptr a = CertFromDer(derA);
    X509Ptr b = CertFromDer(derB);
    const bool same = a && b && X509_get0_pubkey(a.get()) && X509_get0_pubkey(b.get()) &&
                      EVP_PKEY_eq(X509_get0_pubkey(a.get()), X509_get0_pubkey(b.get())) == 1;
    // Clears OpenSSL's error queue so that a failed decode or comparison here does not surface in
    // a later error report.
    ERR_clear_error();
    return same;
}

std::string StoreFolderByName(const std::string& name) {
    // An empty name and "MY" both mean the user store and "MACHINE" means the machine store,
    // ignoring case; any other name throws.
    if (name.empty() || EqualsIgnoreCase(name, "MY")) {
        return StorePath(StoreKind::User);
    }
    if (EqualsIgnoreCase(name, "MACHINE")) {
        return StorePath(StoreKind::Machine);
    }
    throw VCERT_Error("Неизвестное хранилище сертификатов: " + name);
}

}  // namespace

std::optional<StoredCert> FindCertBySerial(const std::string& serial, bool userStore) {
    const std::string wanted = WithoutBlanks(serial);
    for (StoredCert& cert : ReadStore(userStore ? StoreKind::User : StoreKind::Machine)) {
        X509Ptr x = CertFromDer(cert.der);
        if (x && EqualsIgnoreCase(SerialToHex(CertSerialBytes(x.get())), wanted)) {
            // The first match wins; the store vector is a temporary, so its entry can be moved
            // out.
            return std::move(cert);
        }
    }
    return std::nullopt;
}

std::optional<StoredCert> LookupCert(const std::string& der, bool userStore) {
    if (!CertFromDer(der)) {
        return std::nullopt;
    }
    std::vector<StoredCert> store = ReadStore(userStore ? StoreKind::User : StoreKind::Machine);
    for (StoredCert& cert : store) {
        if (cert.der == der) {
            return std::move(cert);
        }
    }
    // The user store matches only on identical DER.
    if (userStore) {
        return std::nullopt;
    }
    for (StoredCert& cert : store) {
        // In the machine store, a certificate that shares its public key with an entry holding a
        // key borrows that entry's path and key, keeping the caller's DER.
        if (cert.key && SamePublicKey(cert.der, der)) {
            return StoredCert{der, cert.path, cert.key};
        }
    }
    // Falls back to the DER with no path and no key, so a decodable DER never gives nullopt from
    // the machine store; callers recognise a missing key by the null key.
    return StoredCert{der, {}, nullptr};
}

std::vector<StoredCert> ChooseCertSerialCandidates() {
    std::vector<StoredCert> candidates;
    for (StoreKind kind : {StoreKind::User, StoreKind::Machine}) {
        for (StoredCert& cert : ReadStore(kind)) {
            if (cert.key) {
                candidates.push_back(std::move(cert));
            }
        }
    }
    return candidates;
}

std::optional<StoredCert> TVCertMgrCSP::Locate(const std::string& der) const {
    if (der.empty()) {
        // An empty DER means the certificate cached by SetActiveCert, which may itself be empty.
        return m_active;
    }
    if (auto cert = LookupCert(der, true)) {
        return cert;
    }
    return LookupCert(der, false);
}

void TVCertMgrCSP::SetActiveCert(const std::string& der) {
    TVCertMgr::SetActiveCert(der);
    // Reset before locating, so an empty DER clears the cached certificate instead of keeping the
    // old one.
    m_active.reset();
    if (!der.empty()) {
        m_active = Locate(der);
    }
}

std::uint8_t TVCertMgrCSP::ProviderKind() const {
    return 1;
}

void TVCertMgrCSP::SignData(std::string_view data, const std::string& der, bool detached, bool,
                            std::string& signature) {
    // Locate gives nullopt only for an undecodable DER, or for an empty DER with no active
    // certificate; a located certificate without a key reaches the second check. The add-to-signed
    // flag is not used here.
    const std::optional<StoredCert> cert = Locate(der);
    if (!cert) {
        throw CertNotInStoreError("Не найден сертификат для подписи");
    }
    if (!cert->key) {
        throw CertNotInStoreError("Не найден закрытый ключ сертификата в хранилище сертификатов");
    }
    X509Ptr x = CertFromDer(cert->der);
    if (!x) {
        throw ECryptError("Ошибка декодирования сертификата");
    }
    signature = TEncodedSignedMessage(data, x.get(), cert->key.get(), detached).encoded();
}

void TVCertMgrCSP::HashData(std::string_view data, std::string& digest) {
    digest = TCPHashMsg(data).digest();
}

std::uint32_t TVCertMgrCSP::VerifyDetachedData(std::string_view data, std::string_view signature,
                                               SignerList* signers, std::int64_t moment,
                                               std::string& errorText) {
    errorText.clear();
    const TDecodedDetachedSignature message(signature);
    const std::vector<std::string> certs = message.certificates();
    // The first signer's signing time is attached to every certificate reported below.
    const std::int64_t signingTime = message.signerCount() > 0 ? message.signingTime(0) : 0;
    std::uint32_t result = verify_code::Ok;

    // On a broken signature every certificate in the message is reported and validity times are
    // not checked.
    if (!message.verify(data)) {
        if (signers) {
            for (const std::string& der : certs) {
                signers->push_back({der, signingTime});
            }
        }
        errorText = "Нарушена целостность ЭП !";
        return verify_code::BadSignature;
    }

    if (moment == 0) {
        moment =
            std::chrono::duration_cast<std::chrono::seconds>(ToSystem(Now()).time_since_epoch())
                .count();
    }
    std::vector<std::string> checked;
    // With one signer only the last certificate in the message is checked; with any other count
    // all of them are.
    if (message.signerCount() == 1) {
        if (!certs.empty()) {
            checked.push_back(certs.back());
        }
    } else {
        checked = certs;
    }
    time_t when = static_cast<time_t>(moment);
    for (const std::string& der : checked) {
        X509Ptr cert = CertFromDer(der);
        if (!cert) {
            // A certificate that does not decode is neither checked nor reported.
            continue;
        }
        std::string problem;
        // X509_cmp_time is positive when the certificate time is later than the moment, negative
        // when earlier, and 0 on error, which raises no problem here.
        if (X509_cmp_time(X509_get0_notBefore(cert.get()), &when) > 0) {
            problem = "Время действия сертификата еще не наступило !";
        } else if (X509_cmp_time(X509_get0_notAfter(cert.get()), &when) < 0) {
            problem = "Время действия сертификата уже завершилось !";
        }
        if (!problem.empty()) {
            // Problems from several certificates are joined by CRLF and all give CertTime; the
            // certificates are still reported.
            errorText += (errorText.empty() ? "" : "\r\n") + problem;
            result = verify_code::CertTime;
        }
        if (signers) {
            signers->push_back({der, signingTime});
        }
    }
    return result;
}

void TVCertMgrCSP::OpenStore(const std::string& name) {
    // An empty name opens the user store under the name MY.
    m_openStore = name.empty() ? "MY" : name;
}

void TVCertMgrCSP::CloseStore() {
    m_openStore.clear();
}

void TVCertMgrCSP::AddCert(const std::string& der, const std::string& storeName) {
    X509Ptr cert = CertFromDer(der);
    if (!cert) {
        return;
    }
    // A store opened by OpenStore overrides the storeName argument. An undecodable DER returns
    // silently, and a DER already in the store is not imported again.
    const std::string folder = StoreFolderByName(m_openStore.empty() ? storeName : m_openStore);
    for (const StoredCert& stored : ReadStore(folder)) {
        if (stored.der == der) {
            return;
        }
    }
    ImportCertificate(folder, der, std::nullopt, {});
}

void TVCertMgrCSP::AddOwnCert(const std::string&) {}

bool TVCertMgrCSP::HasPrivateKey(const std::string& der) {
    const std::optional<StoredCert> cert = Locate(der);
    // True only when a certificate is located and it carries a key.
    return cert && cert->key;
}

bool TVCertMgrCSP::LoadCertKey(const std::string&) {
    return true;
}

void TVCertMgrCSP::UnloadCertKey(const std::string&) {}

bool TVCertMgrCSP::IsProviderInstalled() {
    return LoadGostEngine().loaded;
}

void TVCertMgrCSP::GetCertInfo(const std::string& der, std::uint32_t mask, CertInfoRecord& record) {
    // An empty DER reads the DER stored by the base SetActiveCert, not the located m_active.
    FillCertInfo(der.empty() ? m_activeCert : der, mask, record);
}

void TVCertMgrCSP::FreeCertInfo(CertInfoRecord& record) {
    ReleaseCertInfo(record);
}

void TVCertMgrCSP::ListOwnCerts(CertList& certs) {
    certs.clear();
    // Lists every certificate that has a key, user store first and then machine store.
    for (const StoredCert& cert : ChooseCertSerialCandidates()) {
        certs.push_back(cert.der);
    }
}

}  // namespace vardex
