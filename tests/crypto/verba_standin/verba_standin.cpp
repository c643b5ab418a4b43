// A stand-in for the Verba-OW libraries, so that the program's Verba manager can be
// tested where the vendor's libraries are not installed. It exports the calls of
// crypto/verba_abi.h and implements them with OpenSSL and its GOST engine over a folder
// of certificates: VARDEX_VERBA_STANDIN_DIR holds one subfolder per certificate
// (cert.pem, and key.pem when it is one's own), taken in name order; the subfolder's
// name is the name of its key. It signs as the vendor's library is asked to: a CMS
// signature over the given bytes, detached on request.
//
// Built once per library name (VARDEX_STANDIN_LIBRARY). The environment changes its
// behaviour at call time:
//   VARDEX_VERBA_STANDIN_<LIBRARY>_VERSION  the version it tells ("6.1.1.20")
//   VARDEX_VERBA_STANDIN_FAIL_SIGN          "first": a context's first signing fails with
//                                           the key-not-loaded code; "always": every one
//                                           does. A failed signing still hands out a
//                                           buffer, as some library versions do.
//                                           "empty": signing succeeds without a signature.
// A build with VARDEX_STANDIN_LACKS_HASHFILE lacks VCERT_HashFile.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "crypto/verba_abi.h"

#include <openssl/cms.h>
#include <openssl/crypto.h>
#include <openssl/engine.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// Gives each call C linkage and default visibility, so it stays visible outside the shared library
// even when symbols are hidden by default.
#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The library's own error codes; VCERT_GetErrorText knows these and the key-not-loaded code and
// refuses any other.
constexpr VerbaCode kNotSupported = 0xE07000F0;
constexpr VerbaCode kBadArgument = 0xE07000F1;
constexpr VerbaCode kNoFolder = 0xE07000F2;
constexpr VerbaCode kCryptoFailure = 0xE07000F3;
constexpr VerbaCode kNotSigned = 0xE07000F4;
constexpr VerbaCode kUnknownSigner = 0xE07000F5;

// Process-wide counters read through the standin_ exports. g_liveBuffers rises on each HandOut and
// falls on each VCERT_FreeMem of a non-null pointer, so a nonzero value after a test means a
// signature buffer was not given back.
std::atomic<int> g_liveBuffers{0};
std::atomic<std::uint32_t> g_lastOpenFlags{0};
std::atomic<std::uint32_t> g_lastSignFlags{0};
std::atomic<int> g_signCalls{0};
std::atomic<int> g_keyQueries{0};

// One certificate subfolder: name is the folder name, which serves as the key name; key stays null
// without key.pem, which marks a foreign certificate. The context owns cert and key until
// VCERT_Uninitialize or GetDrvInfo frees them.
struct Entry {
    std::string name;
    X509* cert = nullptr;
    EVP_PKEY* key = nullptr;
    std::string der;
};

// The opaque context VCERT_Initialize hands out; signCalls counts this context's signings for the
// "first" failure mode.
struct Context {
    std::vector<Entry> entries;
    int signCalls = 0;
};

// Makes the GOST engine the default for all OpenSSL methods once per process: first by its
// built-in id, else through the dynamic engine from OpenSSL's engines folder. A failure is silent,
// and the error queue is cleared so it does not show up in later error texts.
void LoadGostEngine() {
    static std::once_flag once;
    std::call_once(once, [] {
        ENGINE_load_builtin_engines();
        ENGINE* engine = ENGINE_by_id("gost");
        if (!engine) {
            // The vendor's library brings its own cryptography: it does not depend on
            // where OPENSSL_ENGINES points the program's OpenSSL.
            engine = ENGINE_by_id("dynamic");
            const std::string path =
                std::string(OPENSSL_info(OPENSSL_INFO_ENGINES_DIR)) + "/gost.so";
            // SO_PATH and then LOAD; if either fails, the dynamic engine is released and no engine
            // is set.
            if (engine && (!ENGINE_ctrl_cmd_string(engine, "SO_PATH", path.c_str(), 0) ||
                           !ENGINE_ctrl_cmd_string(engine, "LOAD", nullptr, 0))) {
                ENGINE_free(engine);
                engine = nullptr;
            }
        }
        if (engine) {
            if (ENGINE_init(engine)) {
                ENGINE_set_default(engine, ENGINE_METHOD_ALL);
            }
            // This frees only the reference from ENGINE_by_id; a successful ENGINE_init holds its
            // own reference, which keeps the engine in use.
            ENGINE_free(engine);
        }
        ERR_clear_error();
    });
}

// Reads the first PEM certificate; null when the file is missing or holds none.
X509* ReadCert(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file) {
        return nullptr;
    }
    X509* cert = PEM_read_X509(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    return cert;
}

// Null when key.pem is absent, which leaves the entry without a key.
EVP_PKEY* ReadKey(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file) {
        return nullptr;
    }
    EVP_PKEY* key = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    return key;
}

// The certificate's DER, which every lookup by certificate compares byte for byte; empty when
// encoding fails.
std::string DerOf(X509* cert) {
    unsigned char* der = nullptr;
    const int length = i2d_X509(cert, &der);
    if (length <= 0) {
        return {};
    }
    std::string bytes(reinterpret_cast<char*>(der), static_cast<size_t>(length));
    OPENSSL_free(der);
    return bytes;
}

// Collects only subfolders and sorts them by path, so entries come in name order and the first one
// with a key is the own certificate. A subfolder without a readable cert.pem is skipped.
void ReadFolder(const char* folder, Context& context) {
    std::vector<std::filesystem::path> names;
    std::error_code error;
    // The error_code form does not throw, so a missing folder simply yields no entries.
    for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
        if (item.is_directory()) {
            names.push_back(item.path());
        }
    }
    std::sort(names.begin(), names.end());
    for (const auto& path : names) {
        Entry entry;
        entry.name = path.filename().string();
        entry.cert = ReadCert((path / "cert.pem").string());
        if (!entry.cert) {
            continue;
        }
        entry.key = ReadKey((path / "key.pem").string());
        entry.der = DerOf(entry.cert);
        context.entries.push_back(entry);
    }
    // Failed reads, such as a missing key.pem, leave errors in OpenSSL's queue; they are cleared
    // here.
    ERR_clear_error();
}

// A malloc copy with its terminating zero; the VCERT_Free calls release it with free.
char* CopyText(const std::string& text) {
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

unsigned char* CopyBytes(const std::string& bytes) {
    // At least one byte is allocated, so empty input still gives a buffer.
    auto* copy = static_cast<unsigned char*>(std::malloc(std::max<size_t>(bytes.size(), 1)));
    std::memcpy(copy, bytes.data(), bytes.size());
    return copy;
}

// A buffer the caller gives back with VCERT_FreeMem.
unsigned char* HandOut(const std::string& bytes) {
    // Counted here and uncounted in VCERT_FreeMem, so standin_live_buffers shows the buffers not
    // yet given back.
    ++g_liveBuffers;
    return CopyBytes(bytes);
}

// Uppercase hex of the serial's content bytes joined by colons; for example, the bytes 0x0A and
// 0xFF give "0A:FF".
std::string SerialText(X509* cert) {
    const ASN1_INTEGER* serial = X509_get0_serialNumber(cert);
    std::string text;
    char hex[4];
    for (int i = 0; i < serial->length; ++i) {
        std::snprintf(hex, sizeof hex, "%02X", serial->data[i]);
        text += (i ? ":" : "") + std::string(hex);
    }
    return text;
}

// The library's own name text: short names where OpenSSL knows one, dotted identifiers
// otherwise, every byte outside printable ASCII as "\xHH".
std::string NameText(const X509_NAME* name) {
    std::string text;
    for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
        const ASN1_OBJECT* object = X509_NAME_ENTRY_get_object(entry);
        char key[128];
        const int nid = OBJ_obj2nid(object);
        // Short names that contain a space are not used, so such attributes appear as dotted
        // identifiers.
        if (nid != NID_undef && OBJ_nid2sn(nid) && std::strchr(OBJ_nid2sn(nid), ' ') == nullptr) {
            std::snprintf(key, sizeof key, "%s", OBJ_nid2sn(nid));
        } else {
            OBJ_obj2txt(key, sizeof key, object, 1);
        }
        unsigned char* utf8 = nullptr;
        // A negative length on failure leaves the value empty, and freeing the still-null pointer
        // does nothing.
        const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
        std::string value;
        for (int j = 0; j < length; ++j) {
            const unsigned char c = utf8[j];
            // A backslash is escaped too, so "\x" in the text always starts an escape; a Cyrillic
            // letter, which is two bytes in UTF-8, becomes two escapes.
            if (c >= 0x20 && c < 0x7F && c != '\\') {
                value += static_cast<char>(c);
            } else {
                char escape[5];
                std::snprintf(escape, sizeof escape, "\\x%02X", c);
                value += escape;
            }
        }
        OPENSSL_free(utf8);
        // Entries are joined with commas in the order they appear in the name.
        text += (text.empty() ? "" : ",") + std::string(key) + "=" + value;
    }
    return text;
}

// Seconds since 1970 in UTC through timegm; 0 for a null time or one OpenSSL cannot convert.
std::int64_t UnixTime(const ASN1_TIME* time) {
    std::tm parts{};
    return time && ASN1_TIME_to_tm(time, &parts) ? static_cast<std::int64_t>(timegm(&parts)) : 0;
}

// An unset variable reads as empty, the same as one set to an empty value.
std::string EnvText(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The first entry with a key, which after ReadFolder's sort is the first keyed folder in name
// order; null when no entry has a key.
const Entry* OwnEntry(const Context& context) {
    for (const Entry& entry : context.entries) {
        if (entry.key) {
            return &entry;
        }
    }
    return nullptr;
}

// The common body of both signing calls, with the signer chosen by the caller. The outputs are
// cleared first, so every failure leaves null and 0, except the simulated failure that hands out a
// buffer.
VerbaCode Sign(Context* context, std::uint32_t flags, const Entry* signer,
               const unsigned char* data, std::size_t dataLength, const unsigned char* existing,
               unsigned char** signature, std::size_t* signatureLength) {
    if (!context || !signature || !signatureLength || (!data && dataLength > 0)) {
        return kBadArgument;
    }
    *signature = nullptr;
    *signatureLength = 0;
    ++g_signCalls;
    g_lastSignFlags = flags;
    const std::string failing = EnvText("VARDEX_VERBA_STANDIN_FAIL_SIGN");
    // signCalls is raised only inside this test of "first", so only a context's first call fails;
    // the failed call still hands out a 7-byte buffer that must go back through VCERT_FreeMem.
    if ((failing == "first" && context->signCalls++ == 0) || failing == "always") {
        *signature = HandOut("partial");
        *signatureLength = 7;
        return verba_code::KeyNotLoaded;
    }
    // Success with a null signature and length 0.
    if (failing == "empty") {
        return 0;
    }
    // Adding to an existing signature is refused.
    if (existing) {
        return kNotSupported;
    }
    if (!signer || !signer->key) {
        return kUnknownSigner;
    }
    // CMS_PARTIAL leaves the structure open so the signer can be added before CMS_final;
    // CMS_BINARY keeps line ends unchanged; CMS_NOSMIMECAP leaves out the capabilities attribute.
    const int cmsFlags = CMS_BINARY | CMS_NOSMIMECAP | CMS_PARTIAL |
                         ((flags & verba_sign::Detached) ? CMS_DETACHED : 0);
    // A null pointer with zero length is replaced by an empty literal, so empty data still gives a
    // memory BIO.
    BIO* content = BIO_new_mem_buf(data ? data : reinterpret_cast<const unsigned char*>(""),
                                   static_cast<int>(dataLength));
    CMS_ContentInfo* cms = CMS_sign(nullptr, nullptr, nullptr, nullptr, cmsFlags);
    VerbaCode code = kCryptoFailure;
    // CMS_add1_signer takes its own references to the certificate and key, so the entry keeps
    // ownership of both.
    if (cms && CMS_add1_signer(cms, signer->cert, signer->key, nullptr, cmsFlags) &&
        CMS_final(cms, content, nullptr, cmsFlags)) {
        unsigned char* der = nullptr;
        const int length = i2d_CMS_ContentInfo(cms, &der);
        if (length > 0) {
            *signature = HandOut(std::string(reinterpret_cast<char*>(der), length));
            *signatureLength = static_cast<std::size_t>(length);
            OPENSSL_free(der);
            code = 0;
        }
    }
    // Reached on every path; both free calls accept null, as when CMS_sign failed.
    CMS_ContentInfo_free(cms);
    BIO_free(content);
    ERR_clear_error();
    return code;
}

}  // namespace

STANDIN_EXPORT const char* verba_library_version() {
    // Each text is kept for the life of the library, so that the pointer stays valid. No
    // thread_local: the leak checker of the sanitized tests misreads the dynamic TLS of a
    // library loaded at run time and crashes at exit.
    static std::mutex mutex;
    static std::set<std::string> texts;
    // The variable's name is fixed at build time by VARDEX_STANDIN_LIBRARY, so each built library
    // reads its own version; an empty value falls back to the built-in default.
    std::string version = EnvText("VARDEX_VERBA_STANDIN_" VARDEX_STANDIN_LIBRARY "_VERSION");
    if (version.empty()) {
        version = VARDEX_STANDIN_DEFAULT_VERSION;
    }
    std::lock_guard lock(mutex);
    // Equal texts share one set element, so repeated calls return the same pointer and the set
    // grows only when a new version text appears.
    return texts.insert(std::move(version)).first->c_str();
}

// What the tests look at.
STANDIN_EXPORT int standin_live_buffers() {
    return g_liveBuffers;
}
STANDIN_EXPORT std::uint32_t standin_last_open_flags() {
    return g_lastOpenFlags;
}
STANDIN_EXPORT std::uint32_t standin_last_sign_flags() {
    return g_lastSignFlags;
}
STANDIN_EXPORT int standin_sign_calls() {
    return g_signCalls;
}
STANDIN_EXPORT int standin_key_queries() {
    return g_keyQueries;
}

STANDIN_EXPORT VerbaCode VCERT_Initialize(const char* storeName, std::uint32_t flags,
                                          VerbaContext* context) {
    // Only the store named "My" is accepted.
    if (!storeName || std::strcmp(storeName, "My") != 0 || !context) {
        return kBadArgument;
    }
    const char* folder = std::getenv("VARDEX_VERBA_STANDIN_DIR");
    if (!folder || !*folder) {
        return kNoFolder;
    }
    LoadGostEngine();
    auto* made = new Context;
    // The folder is read once here, so later changes to it show only in a new context; the flags
    // are only recorded for standin_last_open_flags.
    ReadFolder(folder, *made);
    g_lastOpenFlags = flags;
    *context = made;
    return 0;
}

// Frees every entry's certificate and key and then the context; a null context gives kBadArgument.
STANDIN_EXPORT VerbaCode VCERT_Uninitialize(VerbaContext context) {
    auto* own = static_cast<Context*>(context);
    if (!own) {
        return kBadArgument;
    }
    for (Entry& entry : own->entries) {
        X509_free(entry.cert);
        EVP_PKEY_free(entry.key);
    }
    delete own;
    return 0;
}

// Supports only the own-certificate search and returns every entry with a key, not just the first,
// filling only the fields whose mask bits are set. With no keyed entry it succeeds with found null
// and count 0.
STANDIN_EXPORT VerbaCode VCERT_FindCert(VerbaContext context, const VerbaFindParams* params,
                                        VerbaFoundCert** found, std::uint32_t* count) {
    auto* own = static_cast<Context*>(context);
    if (!own || !params || !found || !count) {
        return kBadArgument;
    }
    *found = nullptr;
    *count = 0;
    if (params->kind != kVerbaFindOwn) {
        return kNotSupported;
    }
    std::vector<VerbaFoundCert> result;
    for (const Entry& entry : own->entries) {
        if (!entry.key) {
            continue;
        }
        VerbaFoundCert cert{};
        // The same mask bits as VCERT_ParseCert: 0x1 for the serial, 0x8000 for the key name,
        // 0x10000 for the DER.
        if (params->mask & 0x1) {
            cert.serial = CopyText(SerialText(entry.cert));
        }
        if (params->mask & 0x8000) {
            cert.keyText = CopyText(entry.name);
        }
        if (params->mask & 0x10000) {
            cert.der = CopyBytes(entry.der);
            cert.derLength = entry.der.size();
        }
        result.push_back(cert);
    }
    if (!result.empty()) {
        *found = static_cast<VerbaFoundCert*>(std::malloc(result.size() * sizeof result[0]));
        std::copy(result.begin(), result.end(), *found);
        *count = static_cast<std::uint32_t>(result.size());
    }
    return 0;
}

STANDIN_EXPORT VerbaCode VCERT_FreeFindResult(VerbaContext, VerbaFoundCert* found,
                                              std::uint32_t count) {
    // Freeing a null field does nothing, so fields left out by the mask need no check.
    for (std::uint32_t i = 0; found && i < count; ++i) {
        std::free(const_cast<char*>(found[i].serial));
        std::free(const_cast<char*>(found[i].keyText));
        std::free(const_cast<unsigned char*>(found[i].der));
    }
    std::free(found);
    return 0;
}

// Decodes the given DER itself, not a stored entry, and fills fields by mask bit; the record is
// cleared first so VCERT_FreeCert can free every pointer. Bytes that are not a certificate give
// kBadArgument.
STANDIN_EXPORT VerbaCode VCERT_ParseCert(VerbaContext context, const unsigned char* der,
                                         std::size_t derLength, std::uint32_t mask,
                                         VerbaCertInfo* info) {
    auto* own = static_cast<Context*>(context);
    if (!own || !info || !der) {
        return kBadArgument;
    }
    *info = VerbaCertInfo{};
    const unsigned char* cursor = der;
    X509* cert = d2i_X509(nullptr, &cursor, static_cast<long>(derLength));
    if (!cert) {
        ERR_clear_error();
        return kBadArgument;
    }
    info->mask = mask;
    if (mask & 0x1) {
        info->serial = CopyText(SerialText(cert));
    }
    if (mask & 0x2) {
        info->issuer = CopyText(NameText(X509_get_issuer_name(cert)));
    }
    if (mask & 0x4) {
        info->subject = CopyText(NameText(X509_get_subject_name(cert)));
    }
    if (mask & 0x20) {
        info->notBefore = UnixTime(X509_get0_notBefore(cert));
    }
    if (mask & 0x40) {
        info->notAfter = UnixTime(X509_get0_notAfter(cert));
    }
    // Either key-period bit fills both ends from the private-key usage period extension; both stay
    // 0 when the certificate has none.
    if (mask & 0x6000) {
        auto* period = static_cast<PKEY_USAGE_PERIOD*>(
            X509_get_ext_d2i(cert, NID_private_key_usage_period, nullptr, nullptr));
        if (period) {
            info->keyNotBefore = UnixTime(period->notBefore);
            info->keyNotAfter = UnixTime(period->notAfter);
            PKEY_USAGE_PERIOD_free(period);
        }
    }
    // The key name comes from a stored entry with the same DER, even one without a key; when
    // several match, the last one wins.
    if (mask & 0x8000) {
        const std::string bytes(reinterpret_cast<const char*>(der), derLength);
        for (const Entry& entry : own->entries) {
            if (entry.der == bytes) {
                info->vendorKeyText = CopyText(entry.name);
            }
        }
    }
    if (mask & 0x10000) {
        info->encoded = CopyBytes(std::string(reinterpret_cast<const char*>(der), derLength));
        info->encodedLength = derLength;
    }
    // The thumbprint is the 20-byte SHA-1 of the DER.
    if (mask & 0x20000) {
        unsigned char digest[SHA_DIGEST_LENGTH];
        SHA1(der, derLength, digest);
        info->thumbprint = CopyBytes(std::string(reinterpret_cast<char*>(digest), sizeof digest));
        info->thumbprintLength = sizeof digest;
    }
    X509_free(cert);
    ERR_clear_error();
    return 0;
}

STANDIN_EXPORT VerbaCode VCERT_FreeCert(VerbaContext, VerbaCertInfo* info) {
    if (!info) {
        return kBadArgument;
    }
    // Every pointer field is freed whatever the mask was, and the record is then cleared, so a
    // second call frees nothing.
    for (const void* pointer :
         {static_cast<const void*>(info->issuer), static_cast<const void*>(info->serial),
          static_cast<const void*>(info->subject),
          static_cast<const void*>(info->signatureAlgorithm),
          static_cast<const void*>(info->vendorKeyText), static_cast<const void*>(info->encoded),
          static_cast<const void*>(info->thumbprint)}) {
        std::free(const_cast<void*>(pointer));
    }
    *info = VerbaCertInfo{};
    return 0;
}

STANDIN_EXPORT VerbaCode VCERT_SignMem(VerbaContext context, std::uint32_t flags,
                                       const unsigned char* data, std::size_t dataLength,
                                       const unsigned char* existing, std::size_t,
                                       unsigned char** signature, std::size_t* signatureLength) {
    auto* own = static_cast<Context*>(context);
    // Signs with the first entry that has a key; the length of an existing signature is ignored.
    return Sign(own, flags, own ? OwnEntry(*own) : nullptr, data, dataLength, existing, signature,
                signatureLength);
}

STANDIN_EXPORT VerbaCode VCERT_SignMem_ex(VerbaContext context, std::uint32_t flags,
                                          const unsigned char* signerDer, std::size_t signerLength,
                                          const unsigned char* data, std::size_t dataLength,
                                          const unsigned char* existing, std::size_t,
                                          unsigned char** signature, std::size_t* signatureLength) {
    auto* own = static_cast<Context*>(context);
    const Entry* signer = nullptr;
    // Looks for the signer by DER among all entries. An unmatched or keyless certificate ends in
    // kUnknownSigner from Sign, but only after the simulated failures have had their turn.
    if (own && signerDer) {
        const std::string wanted(reinterpret_cast<const char*>(signerDer), signerLength);
        for (const Entry& entry : own->entries) {
            if (entry.der == wanted) {
                signer = &entry;
            }
        }
    }
    return Sign(own, flags, signer, data, dataLength, existing, signature, signatureLength);
}

// Reports only the number of signers of a DER CMS SignedData; anything else gives kNotSigned. The
// result is allocated with new and freed by VCERT_FreeSignedInfoResult.
STANDIN_EXPORT VerbaCode VCERT_SignedInfoMem(VerbaContext, const unsigned char* data,
                                             std::size_t dataLength, VerbaSignedInfo** info) {
    if (!data || !info) {
        return kBadArgument;
    }
    *info = nullptr;
    const unsigned char* cursor = data;
    CMS_ContentInfo* cms = d2i_CMS_ContentInfo(nullptr, &cursor, static_cast<long>(dataLength));
    if (!cms || OBJ_obj2nid(CMS_get0_type(cms)) != NID_pkcs7_signed) {
        CMS_ContentInfo_free(cms);
        ERR_clear_error();
        return kNotSigned;
    }
    *info = new VerbaSignedInfo{
        static_cast<std::uint32_t>(sk_CMS_SignerInfo_num(CMS_get0_SignerInfos(cms)))};
    CMS_ContentInfo_free(cms);
    return 0;
}

STANDIN_EXPORT VerbaCode VCERT_FreeSignedInfoResult(VerbaContext, VerbaSignedInfo* info) {
    delete info;
    return 0;
}

STANDIN_EXPORT VerbaCode VCERT_FreeMem(void* buffer) {
    // A null pointer leaves the counter unchanged.
    if (buffer) {
        --g_liveBuffers;
        std::free(buffer);
    }
    return 0;
}

STANDIN_EXPORT VerbaCode VCERT_GetErrorText(VerbaCode code, char* buffer, std::size_t size) {
    const char* text = nullptr;
    // An unknown code returns kBadArgument before the buffer is looked at; a known text is cut by
    // snprintf to fit the buffer.
    switch (code) {
        case verba_code::KeyNotLoaded:
            text = "  Ключ не загружен  ";
            break;
        case kNotSupported:
            text = "Операция не поддерживается";
            break;
        case kBadArgument:
            text = "Неверный параметр";
            break;
        case kNoFolder:
            text = "Не задан справочник сертификатов";
            break;
        case kCryptoFailure:
            text = "Ошибка криптографической операции";
            break;
        case kNotSigned:
            text = "Данные не подписаны";
            break;
        case kUnknownSigner:
            text = "Не найден ключ сертификата подписи";
            break;
        default:
            return kBadArgument;
    }
    if (!buffer || size == 0) {
        return kBadArgument;
    }
    std::snprintf(buffer, size, "%s", text);
    return 0;
}

// The key library: the keys present are the own certificates' keys.
STANDIN_EXPORT int GetDrvInfo(VerbaKeyName* names) {
    // Reads the folder afresh on each call and frees the entries at once; returns how many key
    // names were written, at most kVerbaMaxKeysReported, and 0 without a folder variable or an
    // array.
    ++g_keyQueries;
    LoadGostEngine();
    const char* folder = std::getenv("VARDEX_VERBA_STANDIN_DIR");
    if (!folder || !names) {
        return 0;
    }
    Context context;
    ReadFolder(folder, context);
    int count = 0;
    for (const Entry& entry : context.entries) {
        if (entry.key && count < kVerbaMaxKeysReported) {
            std::snprintf(names[count++].name, sizeof names[0].name, "%s", entry.name.c_str());
        }
        X509_free(entry.cert);
        EVP_PKEY_free(entry.key);
    }
    return count;
}

// Reports success with 1 whatever its two arguments are.
STANDIN_EXPORT int InitKey(const char*, const char*) {
    return 1;
}

// The calls the program does not make.
#define STANDIN_UNSUPPORTED(name)                \
    STANDIN_EXPORT VerbaCode VCERT_##name(...) { \
        return kNotSupported;                    \
    }
// Each definition is variadic, so one body fits whatever parameters the call has; every one
// returns kNotSupported.
STANDIN_UNSUPPORTED(AddCRL)
STANDIN_UNSUPPORTED(AddCertificate)
STANDIN_UNSUPPORTED(AllocMem)
STANDIN_UNSUPPORTED(DecryptAndVerifyFile)
STANDIN_UNSUPPORTED(DecryptAndVerifyMem)
STANDIN_UNSUPPORTED(DecryptFile)
STANDIN_UNSUPPORTED(DecryptMem)
STANDIN_UNSUPPORTED(EncryptFile)
STANDIN_UNSUPPORTED(EncryptMem)
STANDIN_UNSUPPORTED(EncryptedInfoFile)
STANDIN_UNSUPPORTED(EncryptedInfoMem)
STANDIN_UNSUPPORTED(FreeCertId)
STANDIN_UNSUPPORTED(FreeDecryptResult)
STANDIN_UNSUPPORTED(FreeEncryptedInfoResult)
STANDIN_UNSUPPORTED(FreeVerifyResult)
STANDIN_UNSUPPORTED(GenRandom)
#ifndef VARDEX_STANDIN_LACKS_HASHFILE
STANDIN_UNSUPPORTED(HashFile)
#endif
STANDIN_UNSUPPORTED(HashMem)
STANDIN_UNSUPPORTED(InitializeEx)
STANDIN_UNSUPPORTED(Match)
STANDIN_UNSUPPORTED(SetAuthData)
STANDIN_UNSUPPORTED(ShowCertificate)
STANDIN_UNSUPPORTED(SignAndEncryptFile)
STANDIN_UNSUPPORTED(SignAndEncryptMem)
STANDIN_UNSUPPORTED(SignFile)
STANDIN_UNSUPPORTED(SignedInfoFile)
STANDIN_UNSUPPORTED(VerifyAndSignFile)
STANDIN_UNSUPPORTED(VerifyAndSignMem)
STANDIN_UNSUPPORTED(VerifyFile)
STANDIN_UNSUPPORTED(VerifyMem)
STANDIN_UNSUPPORTED(UpdateCRLs)
STANDIN_UNSUPPORTED(VerifyCert)
STANDIN_UNSUPPORTED(ImportMem)
STANDIN_UNSUPPORTED(ImportFile)
STANDIN_UNSUPPORTED(ExportMem)
STANDIN_UNSUPPORTED(ExportFile)
STANDIN_UNSUPPORTED(DetachSignMem)
STANDIN_UNSUPPORTED(DetachSignFile)
STANDIN_UNSUPPORTED(AttachSignMem)
STANDIN_UNSUPPORTED(AttachSignFile)
