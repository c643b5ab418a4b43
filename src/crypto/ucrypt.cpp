/*
 * Implements GOST signing, signature checking and hashing over OpenSSL CMS. Signing reads the
 * algorithm that signed the signer's certificate and maps it to a digest identifier and then to an
 * OpenSSL digest. It then builds a partial CMS that receives its signer before the content is fed
 * in. TDecodedDetachedSignature keeps the decoded CMS and answers questions about its signers, its
 * certificates and whether given data matches.
 */
#include "crypto/ucrypt.h"

#include "crypto/crypt_error.h"
#include "crypto/gost_engine.h"

#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/objects.h>

#include <climits>
#include <ctime>

namespace vardex {
namespace {

constexpr const char* kGost2012Sign256 = "1.2.643.7.1.1.3.2";
constexpr const char* kGost2012Sign512 = "1.2.643.7.1.1.3.3";
constexpr const char* kGost2012Digest256 = "1.2.643.7.1.1.2.2";
constexpr const char* kGost2012Digest512 = "1.2.643.7.1.1.2.3";
constexpr const char* kGost94Digest = "1.2.643.2.2.9";

std::string CertSignatureOid(X509* cert) {
    const ASN1_OBJECT* oid = nullptr;
    X509_ALGOR_get0(&oid, nullptr, nullptr, X509_get0_tbs_sigalg(cert));
    char buffer[128];
    const int length = OBJ_obj2txt(buffer, sizeof buffer, oid, 1);
    // OBJ_obj2txt reports the full length even when it truncates, so a length of 128 or more
    // yields "". DigestOidForCertSignature then falls back to the 94 digest.
    return length > 0 && length < static_cast<int>(sizeof buffer) ? buffer : "";
}

const EVP_MD* DigestByOid(const std::string& oid) {
    // The second argument 1 accepts only dotted numbers. An identifier OpenSSL does not know gives
    // NID_undef and therefore nullptr.
    ASN1_OBJECT* object = OBJ_txt2obj(oid.c_str(), 1);
    const int nid = object ? OBJ_obj2nid(object) : NID_undef;
    ASN1_OBJECT_free(object);
    return nid == NID_undef ? nullptr : EVP_get_digestbynid(nid);
}

// The content is signed byte for byte with no line-ending conversion, and no signed attributes are
// added, so the result carries no signing time.
constexpr int kSignFlags = CMS_BINARY | CMS_NOATTR | CMS_NOSMIMECAP;

}  // namespace

std::string DigestOidForCertSignature(std::string_view certSignatureOid) {
    if (certSignatureOid == kGost2012Sign256) {
        return kGost2012Digest256;
    }
    if (certSignatureOid == kGost2012Sign512) {
        return kGost2012Digest512;
    }
    return kGost94Digest;
}

TEncodedSignedMessage::TEncodedSignedMessage(std::string_view data, X509* cert, EVP_PKEY* key,
                                             bool detached) {
    RequireGostEngine();
    if (!cert || !key) {
        throw ECryptError("Не задан сертификат или закрытый ключ для подписи");
    }
    const std::string digestOid = DigestOidForCertSignature(CertSignatureOid(cert));
    const EVP_MD* digest = DigestByOid(digestOid);
    if (!digest) {
        ThrowCryptError("Алгоритм хэширования " + digestOid + " недоступен");
    }
    // CMS_PARTIAL makes CMS_sign return an unsigned structure, so the signer can be added before
    // CMS_final processes the content. CMS_DETACHED leaves the content out of the result.
    const int flags = kSignFlags | CMS_PARTIAL | (detached ? CMS_DETACHED : 0);
    CmsPtr cms(CMS_sign(nullptr, nullptr, nullptr, nullptr, flags));
    if (!cms) {
        ThrowCryptError("Ошибка создания подписанного сообщения");
    }
    // The certificate goes into the message because CMS_NOCERTS is not among kSignFlags.
    if (!CMS_add1_signer(cms.get(), cert, key, digest, kSignFlags)) {
        ThrowCryptError("Ошибка добавления подписи");
    }
    BioPtr content = MemoryBio(data);
    if (!content) {
        throw ECryptError("Слишком большие данные для подписи");
    }
    if (!CMS_final(cms.get(), content.get(), nullptr, flags)) {
        ThrowCryptError("Ошибка формирования подписи");
    }
    unsigned char* der = nullptr;
    const int length = i2d_CMS_ContentInfo(cms.get(), &der);
    if (length <= 0) {
        ThrowCryptError("Ошибка кодирования подписи");
    }
    // i2d allocated der, so it is copied into m_encoded and then released with OPENSSL_free.
    m_encoded.assign(reinterpret_cast<char*>(der), static_cast<size_t>(length));
    OPENSSL_free(der);
}

TDecodedDetachedSignature::TDecodedDetachedSignature(std::string_view signature) {
    RequireGostEngine();
    const auto* p = reinterpret_cast<const unsigned char*>(signature.data());
    // d2i advances p, and bytes after the first structure are not checked. A CMS of any type other
    // than SignedData is refused.
    m_cms.reset(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(signature.size())));
    if (!m_cms || OBJ_obj2nid(CMS_get0_type(m_cms.get())) != NID_pkcs7_signed) {
        ThrowCryptError("Ошибка декодирования подписи");
    }
}

int TDecodedDetachedSignature::signerCount() const {
    return sk_CMS_SignerInfo_num(CMS_get0_SignerInfos(m_cms.get()));
}

std::vector<std::string> TDecodedDetachedSignature::certificates() const {
    std::vector<std::string> ders;
    // The returned stack holds its own references and is freed together with them. A message
    // without certificates gives null and an empty list.
    X509StackPtr certs(CMS_get1_certs(m_cms.get()));
    for (int i = 0; certs && i < sk_X509_num(certs.get()); ++i) {
        ders.push_back(CertToDer(sk_X509_value(certs.get(), i)));
    }
    return ders;
}

std::int64_t TDecodedDetachedSignature::signingTime(int signer) const {
    CMS_SignerInfo* info = sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(m_cms.get()), signer);
    // An out-of-range signer index gives 0. So do messages from TEncodedSignedMessage, since they
    // carry no signed attributes.
    if (!info) {
        return 0;
    }
    const int index = CMS_signed_get_attr_by_NID(info, NID_pkcs9_signingTime, -1);
    if (index < 0) {
        return 0;
    }
    ASN1_TYPE* value = X509_ATTRIBUTE_get0_type(CMS_signed_get_attr(info, index), 0);
    if (!value || (value->type != V_ASN1_UTCTIME && value->type != V_ASN1_GENERALIZEDTIME)) {
        return 0;
    }
    std::tm parts{};
    if (!ASN1_TIME_to_tm(value->value.utctime, &parts)) {
        return 0;
    }
    // timegm reads the parts as UTC.
    return static_cast<std::int64_t>(timegm(&parts));
}

std::string TDecodedDetachedSignature::digestOid(int signer) const {
    CMS_SignerInfo* info = sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(m_cms.get()), signer);
    if (!info) {
        return {};
    }
    X509_ALGOR* digest = nullptr;
    CMS_SignerInfo_get0_algs(info, nullptr, nullptr, &digest, nullptr);
    const ASN1_OBJECT* oid = nullptr;
    X509_ALGOR_get0(&oid, nullptr, nullptr, digest);
    char buffer[128];
    const int length = OBJ_obj2txt(buffer, sizeof buffer, oid, 1);
    return length > 0 && length < static_cast<int>(sizeof buffer) ? buffer : "";
}

bool TDecodedDetachedSignature::verify(std::string_view data) const {
    BioPtr content = MemoryBio(data);
    if (!content) {
        throw ECryptError("Слишком большие данные для проверки подписи");
    }
    // Clearing the queue first makes ERR_peek_last_error see only errors from this CMS_verify.
    ERR_clear_error();
    // CMS_NO_SIGNER_CERT_VERIFY checks the signature only, not the signer certificate's chain.
    if (CMS_verify(m_cms.get(), nullptr, nullptr, content.get(), nullptr,
                   CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) == 1) {
        return true;
    }
    const unsigned long error = ERR_peek_last_error();
    // Only a mismatch reported by CMS gives false, and clearing the queue keeps that reason from
    // lingering. Any other failure throws.
    if (ERR_GET_LIB(error) == ERR_LIB_CMS &&
        (ERR_GET_REASON(error) == CMS_R_VERIFICATION_FAILURE ||
         ERR_GET_REASON(error) == CMS_R_CONTENT_VERIFY_ERROR)) {
        ERR_clear_error();
        return false;
    }
    ThrowCryptError("Ошибка проверки подписи");
}

TCPHashMsg::TCPHashMsg(std::string_view data) {
    RequireGostEngine();
    const EVP_MD* digest = EVP_get_digestbynid(NID_id_GostR3411_94);
    if (!digest) {
        ThrowCryptError("Ошибка создания хэша");
    }
    MdCtxPtr context(EVP_MD_CTX_new());
    if (!context || !EVP_DigestInit_ex(context.get(), digest, nullptr)) {
        ThrowCryptError("Ошибка создания хэша");
    }
    if (!EVP_DigestUpdate(context.get(), data.data(), data.size())) {
        ThrowCryptError("Ошибка хэширования данных");
    }
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!EVP_DigestFinal_ex(context.get(), value, &length)) {
        ThrowCryptError("Ошибка получения значения хэша");
    }
    m_digest.assign(reinterpret_cast<char*>(value), length);
}

}  // namespace vardex
