/*
 * Proves at start-up that GOST signing works end to end. It makes a throw-away GOST R 34.10-2012
 * key and a self-signed certificate, then signs a fixed text through TEncodedSignedMessage and
 * checks it with TDecodedDetachedSignature. Run turns any exception into the operator's message,
 * and RunCryptoSelfTest keeps that outcome for the process.
 */
#include "crypto/self_test.h"

#include "crypto/crypt_error.h"
#include "crypto/gost_engine.h"
#include "crypto/openssl_ptr.h"
#include "crypto/ucrypt.h"

#include <openssl/objects.h>

namespace vardex {
namespace {

constexpr char kFixedText[] = "<request>Проверка подписи ГОСТ Р 34.10-2012</request>";

PKeyPtr MakeKey() {
    PKeyCtxPtr context(EVP_PKEY_CTX_new_id(NID_id_GostR3410_2012_256, nullptr));
    EVP_PKEY* key = nullptr;
    // Evaluation stops at the first failing step, and that step throws.
    if (!context || EVP_PKEY_keygen_init(context.get()) <= 0 ||
        EVP_PKEY_CTX_ctrl_str(context.get(), "paramset", "A") <= 0 ||
        EVP_PKEY_keygen(context.get(), &key) <= 0) {
        ThrowCryptError("Ошибка создания ключа ГОСТ Р 34.10-2012");
    }
    return PKeyPtr(key);
}

X509Ptr MakeCertificate(EVP_PKEY* key) {
    X509Ptr cert(X509_new());
    X509_NAME* name = cert ? X509_get_subject_name(cert.get()) : nullptr;
    // Version value 2 means X.509 v3. The certificate is self-signed, with issuer equal to subject
    // "CN=vardex", and is valid from now for 3600 seconds.
    if (!name || !X509_set_version(cert.get(), 2) ||
        !ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1) ||
        !X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                    reinterpret_cast<const unsigned char*>("vardex"), -1, -1, 0) ||
        !X509_set_issuer_name(cert.get(), name) ||
        !X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0) ||
        !X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600) ||
        !X509_set_pubkey(cert.get(), key) ||
        !X509_sign(cert.get(), key, EVP_get_digestbynid(NID_id_GostR3411_2012_256))) {
        ThrowCryptError("Ошибка создания сертификата ГОСТ Р 34.10-2012");
    }
    return cert;
}

CryptoSelfTest Run() {
    CryptoSelfTest result;
    try {
        RequireGostEngine();
        PKeyPtr key = MakeKey();
        X509Ptr cert = MakeCertificate(key.get());
        const std::string signature =
            TEncodedSignedMessage(kFixedText, cert.get(), key.get(), true).encoded();
        const TDecodedDetachedSignature decoded(signature);
        // Both directions are tested: the exact text must verify and the text with one trailing
        // space must not. A verify that accepts anything therefore fails the test too.
        if (!decoded.verify(kFixedText) || decoded.verify(std::string(kFixedText) + " ")) {
            throw ECryptError("подпись не прошла проверку");
        }
        result.passed = true;
    } catch (const std::exception& e) {
        result.message = std::string(
                             "Самопроверка подписи ГОСТ не пройдена, подписание "
                             "запросов невозможно. ") +
                         e.what();
    }
    return result;
}

}  // namespace

const CryptoSelfTest& RunCryptoSelfTest() {
    static const CryptoSelfTest result = Run();
    return result;
}

}  // namespace vardex
