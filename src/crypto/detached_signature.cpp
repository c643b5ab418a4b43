/*
 * Checks a detached CMS signature over content that is streamed through a custom source BIO, then
 * applies the caller's trust rules. VerifyDetachedSignature parses the DER, insists on exactly one
 * signer and collects SignerFacts from that signer's certificate. CMS_verify then digests the
 * content through the BIO from ReaderMethod, whose read callback calls the ContentReader and
 * stores any exception in ReaderState to be rethrown afterwards. The OGRN, the validity window
 * and, with a roots file, the chain are checked after that in this order. Each failure becomes a
 * Russian problem text in the verdict and is not thrown.
 */
#include "crypto/detached_signature.h"

#include "common/date_time.h"
#include "crypto/cert_info.h"
#include "crypto/crypt_error.h"
#include "crypto/dn_names.h"
#include "crypto/gost_engine.h"
#include "crypto/openssl_ptr.h"

#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509_vfy.h>

#include <exception>
#include <memory>

namespace vardex {
namespace {

constexpr const char* kOgrnOid = "1.2.643.100.1";
constexpr const char* kInnLegalEntityOid = "1.2.643.100.4";
constexpr const char* kInnOid = "1.2.643.3.131.1.1";

using StorePtr = std::unique_ptr<X509_STORE, OpenSslDeleter<X509_STORE_free>>;
using StoreCtxPtr = std::unique_ptr<X509_STORE_CTX, OpenSslDeleter<X509_STORE_CTX_free>>;

// A source BIO over the reader, so that CMS_verify digests the content as it comes.
struct ReaderState {
    const ContentReader* reader = nullptr;
    std::exception_ptr failure;
};

// Read callback of the content BIO. An exception must not cross OpenSSL's C frames, so it is
// stored here. Returns 1 only when the reader produced bytes. A 0 means either the end of the
// content or a stored exception, and VerifyDetachedSignature tells the two apart by checking
// state.failure after CMS_verify.
int ReadFromReader(BIO* bio, char* buffer, size_t size, size_t* done) {
    auto* state = static_cast<ReaderState*>(BIO_get_data(bio));
    *done = 0;
    try {
        *done = (*state->reader)(buffer, size);
    } catch (...) {
        state->failure = std::current_exception();
        return 0;
    }
    return *done > 0 ? 1 : 0;
}

// A flush succeeds as a no-op; every other control command reports 0.
long ControlReader(BIO*, int command, long, void*) {
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

// Marks the BIO initialised at creation; its data pointer is attached separately with BIO_set_data
// before any read.
int CreateReader(BIO* bio) {
    BIO_set_init(bio, 1);
    return 1;
}

// A function-local static builds the BIO_METHOD once per process, on first use, and it is never
// freed. Its type combines a fresh index with the source/sink flag.
const BIO_METHOD* ReaderMethod() {
    static BIO_METHOD* method = [] {
        BIO_METHOD* made =
            BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "vardex content reader");
        BIO_meth_set_read_ex(made, ReadFromReader);
        BIO_meth_set_ctrl(made, ControlReader);
        BIO_meth_set_create(made, CreateReader);
        return made;
    }();
    return method;
}

// Gives the long name of a known object. Otherwise it gives the dotted identifier, or "?" when
// OBJ_obj2txt fails or the full text would not fit in the 128-byte buffer.
std::string ObjectName(const ASN1_OBJECT* object) {
    const int nid = OBJ_obj2nid(object);
    if (nid != NID_undef) {
        return OBJ_nid2ln(nid);
    }
    char buffer[128];
    const int length = OBJ_obj2txt(buffer, sizeof buffer, object, 1);
    return length > 0 && length < int(sizeof buffer) ? std::string(buffer) : std::string("?");
}

// Only a UTC or generalized time value counts. A conversion result of 0 is treated as absent, so
// fallbackTime is used in its place.
std::optional<std::int64_t> SigningTimeOf(CMS_SignerInfo* info) {
    const int index = CMS_signed_get_attr_by_NID(info, NID_pkcs9_signingTime, -1);
    if (index < 0) {
        return std::nullopt;
    }
    X509_ATTRIBUTE* attribute = CMS_signed_get_attr(info, index);
    ASN1_TYPE* value = attribute ? X509_ATTRIBUTE_get0_type(attribute, 0) : nullptr;
    if (!value || (value->type != V_ASN1_UTCTIME && value->type != V_ASN1_GENERALIZEDTIME)) {
        return std::nullopt;
    }
    const std::int64_t seconds = AsnTimeToUnix(value->value.asn1_string);
    return seconds != 0 ? std::optional<std::int64_t>(seconds) : std::nullopt;
}

// The algorithm text is the signature algorithm's name, then ", " and the digest algorithm's name.
// When one of the two is missing, only the other is given.
SignerFacts FactsOf(X509* cert, CMS_SignerInfo* info) {
    SignerFacts facts;
    facts.commonName = SubjectAttribute(cert, "CN");
    facts.organisation = SubjectAttribute(cert, "O");
    if (facts.organisation.empty()) {
        facts.organisation = facts.commonName;
    }
    facts.ogrn = SubjectAttribute(cert, kOgrnOid);
    facts.inn = SubjectAttribute(cert, kInnLegalEntityOid);
    if (facts.inn.empty()) {
        facts.inn = SubjectAttribute(cert, kInnOid);
    }
    facts.serial = SerialToHex(CertSerialBytes(cert));
    facts.notBefore = AsnTimeToUnix(X509_get0_notBefore(cert));
    facts.notAfter = AsnTimeToUnix(X509_get0_notAfter(cert));
    facts.signingTime = SigningTimeOf(info);
    X509_ALGOR* digest = nullptr;
    X509_ALGOR* signature = nullptr;
    CMS_SignerInfo_get0_algs(info, nullptr, nullptr, &digest, &signature);
    if (signature) {
        facts.algorithm = ObjectName(signature->algorithm);
    }
    if (digest) {
        facts.algorithm += (facts.algorithm.empty() ? "" : ", ") + ObjectName(digest->algorithm);
    }
    return facts;
}

// Local display time, used only inside the Russian problem texts.
std::string MomentText(std::int64_t seconds) {
    return FormatDisplayTime(UnixSecondsToLocal(seconds));
}

// The signer's chain to the roots of the file, at the moment.
std::string ChainProblem(X509* signer, STACK_OF(X509) * carried, const std::string& rootsFile,
                         std::optional<std::int64_t> moment) {
    // Returns empty when the chain verifies, else a Russian problem text. The store is rebuilt
    // from the roots file on each call. OpenSSL's queue is drained on every failing path, so later
    // calls start with an empty queue.
    StorePtr store(X509_STORE_new());
    if (!store || X509_STORE_load_file(store.get(), rootsFile.c_str()) != 1) {
        TakeOpenSslErrors();
        return "не удалось прочитать доверенные корневые сертификаты из файла " + rootsFile;
    }
    StoreCtxPtr context(X509_STORE_CTX_new());
    if (!context || X509_STORE_CTX_init(context.get(), store.get(), signer, carried) != 1) {
        return "не удалось проверить цепочку сертификатов: " + TakeOpenSslErrors();
    }
    X509_VERIFY_PARAM* parameters = X509_STORE_CTX_get0_param(context.get());
    if (moment) {
        // With a moment, validity is judged at that time instead of the clock. Without one, time
        // checks are switched off entirely, so expired certificates still pass.
        X509_VERIFY_PARAM_set_time(parameters, time_t(*moment));
    } else {
        X509_VERIFY_PARAM_set_flags(parameters, X509_V_FLAG_NO_CHECK_TIME);
    }
    if (X509_verify_cert(context.get()) == 1) {
        return {};
    }
    // The verification error comes from the context, not from the error queue; the queue is
    // drained separately.
    const int error = X509_STORE_CTX_get_error(context.get());
    TakeOpenSslErrors();
    return std::string(
               "цепочка сертификатов подписавшего не ведет к доверенным корневым "
               "сертификатам") +
           (moment ? " на момент " + MomentText(*moment) : std::string()) + ": " +
           X509_verify_cert_error_string(error);
}

}  // namespace

// Each early return leaves verified false. verified is set only after every check has passed.
SignatureVerdict VerifyDetachedSignature(std::string_view signatureDer,
                                         const ContentReader& content,
                                         const SignatureTrust& trust) {
    // The returned status is ignored here, unlike in RequireGostEngine.
    LoadGostEngine();
    SignatureVerdict verdict;
    // Returns a copy of verdict as it stands, so whatever was set earlier (signer, judgedAt)
    // travels with the refusal.
    const auto refuse = [&](std::string problem) {
        verdict.problem = std::move(problem);
        return verdict;
    };
    BioPtr signatureBio = MemoryBio(signatureDer);
    CmsPtr cms(d2i_CMS_bio(signatureBio.get(), nullptr));
    // Only SignedData is accepted. Unreadable DER and any other CMS content type get the same
    // message.
    if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed) {
        TakeOpenSslErrors();
        return refuse("подпись не читается: это не подпись CMS в кодировке DER");
    }
    STACK_OF(CMS_SignerInfo)* infos = CMS_get0_SignerInfos(cms.get());
    // Zero or several signers are refused, and the count goes into the message.
    if (!infos || sk_CMS_SignerInfo_num(infos) != 1) {
        return refuse("в подписи " + std::to_string(infos ? sk_CMS_SignerInfo_num(infos) : 0) +
                      " подписавших, ожидается один");
    }
    // Matches the certificates carried in the signature to their signer infos, so that get0_algs
    // below can return the signer's certificate; without this call, signer stays null.
    CMS_set1_signers_certs(cms.get(), nullptr, 0);
    CMS_SignerInfo* info = sk_CMS_SignerInfo_value(infos, 0);
    X509* signer = nullptr;
    CMS_SignerInfo_get0_algs(info, nullptr, &signer, nullptr, nullptr);
    if (!signer) {
        TakeOpenSslErrors();
        return refuse("в подписи нет сертификата подписавшего");
    }
    // The facts are recorded before the content check, so a refused verdict still names the
    // signer.
    verdict.signer = FactsOf(signer, info);
    const SignerFacts& facts = *verdict.signer;

    // state lives on this stack frame; the BIO only borrows its address for the duration of
    // CMS_verify.
    ReaderState state{&content, nullptr};
    BioPtr contentBio(BIO_new(ReaderMethod()));
    BIO_set_data(contentBio.get(), &state);
    // CMS_BINARY passes the content bytes to the digest unchanged. CMS_NO_SIGNER_CERT_VERIFY skips
    // OpenSSL's own chain check against the current clock; ChainProblem checks the chain instead,
    // at the chosen moment.
    const int verified = CMS_verify(cms.get(), nullptr, nullptr, contentBio.get(), nullptr,
                                    CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY);
    // A failed read also makes CMS_verify fail, so the reader's exception is rethrown before
    // verified is looked at. Otherwise it would read as a bad signature.
    if (state.failure) {
        TakeOpenSslErrors();
        std::rethrow_exception(state.failure);
    }
    if (verified != 1) {
        const std::string reasons = TakeOpenSslErrors();
        return refuse(
            "подпись не соответствует реестру: файл изменен после подписания или "
            "подпись сделана для другого файла" +
            (reasons.empty() ? std::string() : " (" + reasons + ")"));
    }
    // The OGRNs are compared as exact strings, so a certificate without an OGRN fails whenever one
    // is required.
    if (!trust.requiredOgrn.empty() && facts.ogrn != trust.requiredOgrn) {
        return refuse("реестр подписан не оператором реестра: ОГРН подписавшего " +
                      (facts.ogrn.empty() ? std::string("не указан") : facts.ogrn) +
                      ", ожидается " + trust.requiredOgrn);
    }
    // The signed signing time takes precedence over fallbackTime. With neither, judgedAt stays
    // empty and the validity window is not checked.
    verdict.judgedAt = facts.signingTime ? facts.signingTime : trust.fallbackTime;
    // Both bounds are inclusive. Example: with notBefore 1000 and notAfter 2000, a judgedAt of
    // 2000 passes and 2500 is refused.
    if (verdict.judgedAt &&
        (*verdict.judgedAt < facts.notBefore || *verdict.judgedAt > facts.notAfter)) {
        return refuse("сертификат подписавшего не действовал на момент " +
                      MomentText(*verdict.judgedAt) + " (действует с " +
                      MomentText(facts.notBefore) + " по " + MomentText(facts.notAfter) + ")");
    }
    if (!trust.rootsFile.empty()) {
        // The certificates carried in the signature serve as intermediates; carried owns this copy
        // of the stack and frees it at the end of the scope.
        X509StackPtr carried(CMS_get1_certs(cms.get()));
        if (std::string problem =
                ChainProblem(signer, carried.get(), trust.rootsFile, verdict.judgedAt);
            !problem.empty()) {
            return refuse(std::move(problem));
        }
    }
    verdict.verified = true;
    return verdict;
}

}  // namespace vardex
