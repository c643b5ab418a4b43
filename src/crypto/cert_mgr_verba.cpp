/*
 * Implements TVCertMgrVerba on top of the Verba-OW libraries, which are loaded at run time through
 * VerbaLibraries. Construction checks library versions, opens a library context, takes the first
 * own certificate as the active one and resolves optional entry points. If construction fails, or
 * when the object is destroyed, the context is closed. Signing, certificate parsing and listing
 * all go through that context, and every nonzero library code becomes a VCERT_Error carrying the
 * library's own error text. Loading a key tries three sources in turn: the driver's list of
 * present keys, the key folder, and the PKI library's private-key lookup.
 */
#include "crypto/cert_mgr_verba.h"

#include "crypto/crypt_error.h"

#include <climits>

namespace vardex {
namespace {

// Packs four 16-bit parts into one number so that versions compare as plain integers; a part above
// 16 bits would spill into the next one. Example: Version(6, 1, 1, 26) is 6<<48 | 1<<32 | 1<<16 |
// 26. That is larger than Version(6, 1, 0, 999) because the build part outranks the revision.
constexpr std::uint64_t Version(std::uint64_t major, std::uint64_t minor, std::uint64_t build,
                                std::uint64_t revision) {
    return major << 48 | minor << 32 | build << 16 | revision;
}

// Oldest key library accepted; IsProviderInstalled rejects anything older after showing
// kOldKeyLibraryWarning.
constexpr std::uint64_t kLeastKeyLibrary = Version(6, 1, 1, 26);
// From this version on the PKI library signs with a given certificate itself.
constexpr std::uint64_t kPkiWithExtensions = Version(3, 2, 218, 0);

constexpr const char* kOldKeyLibraryWarning =
    "Библиотека шифрования и подписи СКЗИ Верба-OW, установленная на Вашем компъютере более "
    "ранней версии, чем необходимо !\r\nНастоятельно рекомендуется установить версию 6.1.1.26 "
    "или более позднюю !";

constexpr std::uint32_t kOwnCertFields = 0x18001;  // serial, vendor key text, DER

// Null-tolerant copy of text owned by the library, taken before the library frees its result.
std::string Text(const char* text) {
    return text ? std::string(text) : std::string();
}

std::string Bytes(const unsigned char* bytes, std::size_t length) {
    return bytes ? std::string(reinterpret_cast<const char*>(bytes), length) : std::string();
}

// Reinterprets the view's bytes for the library's unsigned-char parameters without copying, so the
// view must outlive the call.
const unsigned char* Data(std::string_view bytes) {
    return reinterpret_cast<const unsigned char*>(bytes.data());
}

// Maps the manager mode to the library's open flags; any mode other than 1 or 2 opens with Mode0.
std::uint32_t OpenFlags(std::uint8_t mode) {
    switch (mode) {
        case 1:
            return verba_open::Mode1;
        case 2:
            return verba_open::Mode2;
        default:
            return verba_open::Mode0;
    }
}

// A buffer the library handed out, given back to it whatever happens to the call.
class LibraryBuffer {
public:
    // Keeps the library's own free function, so memory goes back to the allocator that produced
    // it.
    explicit LibraryBuffer(VCERT_FreeMemFn freeMem) : m_freeMem(freeMem) {}
    ~LibraryBuffer() { release(); }
    LibraryBuffer(const LibraryBuffer&) = delete;
    LibraryBuffer& operator=(const LibraryBuffer&) = delete;

    // Can be called twice: the pointer and length are reset after freeing, and the destructor
    // calls it again.
    void release() {
        if (m_bytes) {
            m_freeMem(m_bytes);
        }
        m_bytes = nullptr;
        m_length = 0;
    }
    std::string bytes() const { return Bytes(m_bytes, m_length); }
    // out and outLength give the library the addresses to fill; bytes copies the result into a
    // std::string before the destructor frees it.
    unsigned char** out() { return &m_bytes; }
    std::size_t* outLength() { return &m_length; }

private:
    VCERT_FreeMemFn m_freeMem;
    unsigned char* m_bytes = nullptr;
    std::size_t m_length = 0;
};

}  // namespace

TVCertMgrVerba::TVCertMgrVerba(std::uint8_t mode, VerbaLibraries& libraries)
    : TVCertMgr(mode), m_libraries(libraries) {
    // Either a PKI version was already recorded in the shared libraries object, or
    // IsProviderInstalled succeeds now and records one. Otherwise creation fails before any
    // library call.
    if (!m_libraries.CheckedPkiVersion() && !IsProviderInstalled()) {
        throw VCERT_Error("Не установлено СКЗИ Верба OW !");
    }
    // Open sits outside the try: if it throws, no context exists, so there is nothing to close.
    // After it succeeds, a failure in a later step must close the context itself, because the
    // destructor of a half-built object never runs.
    Open();
    try {
        FindOwnCert();
        LoadEntryPoints();
    } catch (...) {
        Close();
        throw;
    }
}

TVCertMgrVerba::~TVCertMgrVerba() {
    Close();
}

// Raise never returns; Check lets zero pass and turns any other code into that exception.
void TVCertMgrVerba::Raise(VerbaCode code) {
    throw VCERT_Error(m_libraries.ErrorText(code), code);
}

void TVCertMgrVerba::Check(VerbaCode code) {
    if (code != 0) {
        Raise(code);
    }
}

// EnsurePki loads the PKI library, and only on success is the initialize call made, which fills
// m_context. Check raises whichever call failed.
void TVCertMgrVerba::Open() {
    VerbaCode code = m_libraries.EnsurePki();
    if (code == 0) {
        code = m_libraries.Pki<VCERT_InitializeFn>(TDLLProcs::fnInitialize)("My", OpenFlags(m_mode),
                                                                            &m_context);
    }
    Check(code);
}

// The null check makes Close idempotent, so the destructor does not uninitialize again after
// ReopenContext or an earlier Close.
void TVCertMgrVerba::Close() {
    if (m_context) {
        m_libraries.Pki<VCERT_UninitializeFn>(TDLLProcs::fnUninitialize)(m_context);
        m_context = nullptr;
    }
}

// Asks for own certificates with serial, vendor key text and DER, and keeps only the first as
// active. With none found the active fields stay empty, so LoadCertKey with an empty DER then
// returns false.
void TVCertMgrVerba::FindOwnCert() {
    VerbaFindParams params{};
    params.kind = kVerbaFindOwn;
    params.mask = kOwnCertFields;
    VerbaFoundCert* found = nullptr;
    std::uint32_t count = 0;
    Check(m_libraries.Pki<VCERT_FindCertFn>(TDLLProcs::fnFindCert)(m_context, &params, &found,
                                                                   &count));
    if (found && count > 0) {
        m_activeSerial = Text(found[0].serial);
        m_activeKeyText = Text(found[0].keyText);
        m_activeCert = Bytes(found[0].der, found[0].derLength);
    }
    // The search result is freed even when count is zero, and only after the fields were copied
    // out.
    if (found) {
        m_libraries.Pki<VCERT_FreeFindResultFn>(TDLLProcs::fnFreeFindResult)(m_context, found,
                                                                             count);
    }
}

// Any of these symbols may be missing. A null pointer switches off only the feature that needs it
// (KeyPresent, loading from the key folder, the private-key lookup, signing with a given
// certificate); creation does not fail.
void TVCertMgrVerba::LoadEntryPoints() {
    m_getDrvInfo = reinterpret_cast<GetDrvInfoFn>(m_libraries.Symbol("WBOTHO.DLL", "GetDrvInfo"));
    m_initKey = reinterpret_cast<InitKeyFn>(m_libraries.Symbol("WBOTHO.DLL", "InitKey"));
    m_d2iX509 = reinterpret_cast<VerbaD2iX509Fn>(m_libraries.Symbol("VPKI.DLL", "d2i_X509"));
    m_findPrivateKey = reinterpret_cast<VerbaFindPrivateKeyFn>(
        m_libraries.Symbol("VPKI.DLL", "VCERT_cert_find_private_key"));
    m_x509Free = reinterpret_cast<VerbaX509FreeFn>(m_libraries.Symbol("VPKI.DLL", "X509_free"));
    // Mode 2 never gets the extended signing entry, so there SignData with a DER throws. From
    // kPkiWithExtensions on, the entry comes from VPKI1.DLL; with an older or unknown version
    // (value_or(0)) it comes from SIGDECR_EX.DLL.
    if (m_mode != 2) {
        const std::uint64_t pkiVersion = m_libraries.CheckedPkiVersion().value_or(0);
        const char* library = pkiVersion >= kPkiWithExtensions ? "VPKI1.DLL" : "SIGDECR_EX.DLL";
        m_signMemEx =
            reinterpret_cast<VCERT_SignMemExFn>(m_libraries.Symbol(library, "VCERT_SignMem_ex"));
    }
}

std::uint8_t TVCertMgrVerba::ProviderKind() const {
    return 2;
}

// Drops and recreates the library context; the active certificate fields found at creation are
// kept unchanged.
void TVCertMgrVerba::ReopenContext() {
    Close();
    Open();
}

bool TVCertMgrVerba::IsProviderInstalled() {
    // A missing key library or PKI library gives false silently; only a key library that is
    // present but too old shows a warning. On success the PKI version is stored for the
    // constructor and LoadEntryPoints.
    const std::optional<std::uint64_t> keyLibrary = m_libraries.Version("WBOTHO.DLL");
    if (!keyLibrary) {
        return false;
    }
    if (*keyLibrary < kLeastKeyLibrary) {
        ShowVerbaWarning(kOldKeyLibraryWarning);
        return false;
    }
    const std::optional<std::uint64_t> pki = m_libraries.Version("VPKI1.DLL");
    if (!pki) {
        return false;
    }
    m_libraries.SetCheckedPkiVersion(*pki);
    return true;
}

// Counts the signatures already in the data, or 0 when the library fails or returns no info. The
// info block is freed whatever the code was.
std::uint32_t TVCertMgrVerba::SignaturesIn(std::string_view data) {
    VerbaSignedInfo* info = nullptr;
    const VerbaCode code = m_libraries.Pki<VCERT_SignedInfoMemFn>(TDLLProcs::fnSignedInfoMem)(
        m_context, Data(data), data.size(), &info);
    const std::uint32_t count = code == 0 && info ? info->signatureCount : 0;
    if (info) {
        m_libraries.Pki<VCERT_FreeSignedInfoResultFn>(TDLLProcs::fnFreeSignedInfoResult)(m_context,
                                                                                         info);
    }
    return count;
}

// With an empty DER, signs through the basic entry using the context's own certificate; with a
// DER, goes through m_signMemEx, whose presence SignData has checked. A nonempty existing view is
// the signed message to add to; an empty one is passed as a null pointer.
VerbaCode TVCertMgrVerba::CallSign(std::uint32_t flags, const std::string& der,
                                   std::string_view data, std::string_view existing,
                                   std::string& signature) {
    LibraryBuffer buffer(m_libraries.Pki<VCERT_FreeMemFn>(TDLLProcs::fnFreeMem));
    const unsigned char* existingBytes = existing.empty() ? nullptr : Data(existing);
    const VerbaCode code =
        der.empty() ? m_libraries.Pki<VCERT_SignMemFn>(TDLLProcs::fnSignMem)(
                          m_context, flags, Data(data), data.size(), existingBytes, existing.size(),
                          buffer.out(), buffer.outLength())
                    : m_signMemEx(m_context, flags, Data(der), der.size(), Data(data), data.size(),
                                  existingBytes, existing.size(), buffer.out(), buffer.outLength());
    // On failure signature is left untouched, so the value from an earlier attempt survives.
    if (code == 0) {
        signature = buffer.bytes();
    }
    return code;
}

void TVCertMgrVerba::SignData(std::string_view data, const std::string& der, bool detached,
                              bool addToSigned, std::string& signature) {
    if (!der.empty() && !m_signMemEx) {
        throw VCERT_Error("Отсутствует библиотека sigdecr_ex.dll");
    }
    // Detached wins over addToSigned. Adding to signed data happens only when the data already
    // holds at least one signature; otherwise the data is signed as a new attached message.
    std::uint32_t flags = verba_sign::Always;
    std::string_view existing;
    if (detached) {
        flags |= verba_sign::Detached;
    } else if (addToSigned && SignaturesIn(data) > 0) {
        existing = data;
    }
    VerbaCode code = CallSign(flags, der, data, existing, signature);
    // Only this code triggers a key load and a single retry. LoadCertKey's result is ignored and
    // the retry's code decides; any other failure is raised at once.
    if (code == verba_code::KeyNotLoaded) {
        LoadCertKey(der);
        code = CallSign(flags, der, data, existing, signature);
    }
    Check(code);
    if (signature.empty()) {
        // A request sent without a signature would only be refused by the service, with a
        // reason that no longer points here.
        throw VCERT_Error("Библиотека СКЗИ Верба OW не вернула электронную подпись");
    }
}

// Compares against the key names the driver reports. A count outside 1..kVerbaMaxKeysReported
// counts as no key, so nothing past the array is read.
bool TVCertMgrVerba::KeyPresent(const std::string& keyText) {
    if (!m_getDrvInfo) {
        return false;
    }
    VerbaKeyName names[kVerbaMaxKeysReported] = {};
    const int count = m_getDrvInfo(names);
    if (count <= 0 || count > kVerbaMaxKeysReported) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        // Terminates each fixed-size name so that the comparison stays inside its buffer.
        names[i].name[sizeof names[i].name - 1] = '\0';
        if (keyText == names[i].name) {
            return true;
        }
    }
    return false;
}

bool TVCertMgrVerba::LoadCertKey(const std::string& der) {
    // Uses the active certificate's key text for an empty DER or for the active DER itself. Any
    // other DER is parsed for its vendor key text, and that parse can throw.
    std::string keyText = m_activeKeyText;
    if (!der.empty() && der != m_activeCert) {
        CertInfoRecord info;
        GetCertInfo(der, cert_info::VendorKey, info);
        keyText = info.vendorKeyText;
    }
    if (keyText.empty()) {
        return false;
    }
    // Three attempts, cheapest first. First, the key may already be in the driver. Second, it may
    // be initialized from m_keyFolder, when that folder is set. Last, the PKI library searches for
    // the parsed certificate's private key, after which the driver must list the key.
    if (KeyPresent(keyText)) {
        return true;
    }
    if (!m_keyFolder.empty() && m_initKey && m_initKey(m_keyFolder.c_str(), keyText.c_str()) == 0) {
        return true;
    }
    const std::string& certDer = der.empty() ? m_activeCert : der;
    // The size check keeps the cast to long for d2i_X509 from overflowing.
    if (!m_d2iX509 || !m_findPrivateKey || !m_x509Free || certDer.size() > LONG_MAX) {
        return false;
    }
    const unsigned char* cursor = Data(certDer);
    void* cert = m_d2iX509(nullptr, &cursor, static_cast<long>(certDer.size()));
    if (!cert) {
        return false;
    }
    // The parsed certificate is freed before returning, whatever the lookup found.
    const bool found = m_findPrivateKey(cert) == 0;
    m_x509Free(cert);
    return found && KeyPresent(keyText);
}

void TVCertMgrVerba::GetCertInfo(const std::string& der, std::uint32_t mask,
                                 CertInfoRecord& record) {
    // An empty DER means the active certificate. On a parse failure the partly filled info is
    // freed before the error is raised; on success every field is copied out, because the
    // library's memory is released at the end.
    const std::string& certDer = der.empty() ? m_activeCert : der;
    VerbaCertInfo info{};
    const auto freeCert = m_libraries.Pki<VCERT_FreeCertFn>(TDLLProcs::fnFreeCert);
    const VerbaCode code = m_libraries.Pki<VCERT_ParseCertFn>(TDLLProcs::fnParseCert)(
        m_context, Data(certDer), certDer.size(), mask, &info);
    if (code != 0) {
        freeCert(m_context, &info);
        Raise(code);
    }
    // The record is reset first, so fields outside the mask do not keep values from an earlier
    // call.
    record = CertInfoRecord{};
    record.mask = info.mask;
    record.issuer = Text(info.issuer);
    record.serial = Text(info.serial);
    record.subject = Text(info.subject);
    record.signatureAlgorithm = Text(info.signatureAlgorithm);
    record.notBefore = info.notBefore;
    record.notAfter = info.notAfter;
    record.keyUsage = info.keyUsage;
    record.keyNotBefore = info.keyNotBefore;
    record.keyNotAfter = info.keyNotAfter;
    record.vendorKeyText = Text(info.vendorKeyText);
    record.encoded = Bytes(info.encoded, info.encodedLength);
    record.thumbprint = Bytes(info.thumbprint, info.thumbprintLength);
    freeCert(m_context, &info);
}

void TVCertMgrVerba::FreeCertInfo(CertInfoRecord& record) {
    ReleaseCertInfo(record);
}

// certs is cleared before the search, so a thrown library error leaves the caller with an empty
// list. Only the DER of each own certificate is requested.
void TVCertMgrVerba::ListOwnCerts(CertList& certs) {
    certs.clear();
    VerbaFindParams params{};
    params.kind = kVerbaFindOwn;
    params.mask = cert_info::Encoded;
    VerbaFoundCert* found = nullptr;
    std::uint32_t count = 0;
    Check(m_libraries.Pki<VCERT_FindCertFn>(TDLLProcs::fnFindCert)(m_context, &params, &found,
                                                                   &count));
    for (std::uint32_t i = 0; found && i < count; ++i) {
        certs.push_back(Bytes(found[i].der, found[i].derLength));
    }
    if (found) {
        m_libraries.Pki<VCERT_FreeFindResultFn>(TDLLProcs::fnFreeFindResult)(m_context, found,
                                                                             count);
    }
}

}  // namespace vardex
