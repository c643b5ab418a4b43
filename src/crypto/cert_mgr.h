#pragma once

#include "crypto/cert_info.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vardex {

// Certificates cross this interface as their DER bytes; an empty DER means the active
// certificate.
using CertList = std::vector<std::string>;

struct SignerEntry {
    std::string certDer;
    std::int64_t signingTime = 0;  // seconds since 1970 UTC; 0 when the signature has none
};
using SignerList = std::vector<SignerEntry>;

// Asked for a signer's certificate that neither the message nor a store provides:
// (serial text, flag, out certificate DER) -> found.
using CertResolver = std::function<bool(const std::string& serial, bool flag, std::string& der)>;

// Result codes of the verification operations.
namespace verify_code {
inline constexpr std::uint32_t Ok = 0;
inline constexpr std::uint32_t Failure = 0xE0700001;
inline constexpr std::uint32_t CertTime = 0xE0700036;
inline constexpr std::uint32_t BadSignature = 0xE0700042;
}  // namespace verify_code

// The one interface through which the program signs and reads certificates; one
// subclass per kind of cryptographic provider. Operations a manager does not offer
// throw VCERT_Error naming the operation.
class TVCertMgr {
public:
    explicit TVCertMgr(std::uint8_t mode = 0) : m_mode(mode) {}
    virtual ~TVCertMgr() = default;
    TVCertMgr(const TVCertMgr&) = delete;
    TVCertMgr& operator=(const TVCertMgr&) = delete;

    const std::string& ActiveCert() const { return m_activeCert; }
    std::uint8_t Mode() const { return m_mode; }

    virtual void SetActiveCert(const std::string& der);
    virtual std::uint8_t ProviderKind() const;
    virtual void SetCertResolver(CertResolver resolver);
    virtual void ReopenContext();
    virtual std::unique_ptr<TVCertMgr> Clone() const;
    virtual void SignData(std::string_view data, const std::string& der, bool detached,
                          bool addToSigned, std::string& signature);
    virtual void SignFile(const std::string& inputPath, const std::string& outputPath,
                          bool detached, const std::string& der);
    virtual void SignStream(std::istream& input, std::ostream& output, bool detached,
                            const std::string& der);
    virtual void HashData(std::string_view data, std::string& digest);
    virtual void EncryptData(std::string_view data, const CertList& recipients,
                             std::string& enveloped);
    virtual void DecryptData(std::string_view enveloped, const std::string& der,
                             std::string& plain);
    virtual void DecryptFile(const std::string& inputPath, const std::string& outputPath,
                             const std::string& der);
    virtual void DecryptStream(std::istream& input, std::ostream& output, const std::string& der);
    virtual void GetSignedContent(std::string_view signedBytes, std::string& content);
    virtual std::uint32_t VerifySignedData(std::string_view signedBytes, std::string& errorText,
                                           CertList* signers, std::int64_t moment);
    // Checks a detached signature over the data; the moment (seconds since 1970 UTC, 0 for
    // now) is what the certificates' validity is checked against. Returns a verify_code.
    virtual std::uint32_t VerifyDetachedData(std::string_view data, std::string_view signature,
                                             SignerList* signers, std::int64_t moment,
                                             std::string& errorText);
    virtual std::uint32_t VerifyDetachedFile(const std::string& dataPath,
                                             const std::string& signaturePath, SignerList* signers,
                                             std::int64_t moment, std::string& errorText);
    virtual std::uint32_t VerifyDetachedStream(std::istream& data, std::istream& signature,
                                               SignerList* signers, std::int64_t moment,
                                               std::string& errorText);
    virtual bool ListSigners(std::string_view signature, SignerList& signers);
    virtual std::uint32_t VerifyCertChain(const std::string& der, std::int64_t moment);
    virtual void OpenStore(const std::string& name);
    virtual void CloseStore();
    virtual void ShowCert(const std::string& der);
    virtual void AddCert(const std::string& der, const std::string& storeName);
    virtual void AddOwnCert(const std::string& der);
    virtual void AddCRL(const std::string& crlDer);
    virtual bool ExportCertObject(const std::string& der, std::string& bytes);
    virtual int CheckCRLTime(const std::string& crlDer);
    virtual int CheckCertForImport(const std::string& der, bool issuer);
    virtual bool HasPrivateKey(const std::string& der);
    virtual bool InstallKeyContainer(const std::string& container, const std::string& der,
                                     std::string& errorText);
    virtual bool LoadCertKey(const std::string& der);
    virtual void UnloadCertKey(const std::string& der);
    virtual bool IsProviderInstalled();
    virtual void GetCertInfo(const std::string& der, std::uint32_t mask, CertInfoRecord& record);
    virtual void FreeCertInfo(CertInfoRecord& record);
    virtual void ListOwnCerts(CertList& certs);
    virtual bool ListRecipients(std::string_view enveloped, CertList& recipients);

    // Signs a text's bytes; the registry exchange calls it with the request document,
    // an empty DER (the active certificate), detached and not add-to-signed.
    void SignText(std::string_view text, const std::string& der, bool detached, bool addToSigned,
                  std::string& signature);

protected:
    [[noreturn]] static void NotSupported(const char* operation);

    std::string m_activeCert;
    std::uint8_t m_mode;
    CertResolver m_certResolver;
};

// Settings values of the provider type.
namespace provider_type {
inline constexpr int CryptoPro = 1;
inline constexpr int Verba = 2;
inline constexpr int DomainK = 3;
}  // namespace provider_type

// The manager of a provider type: 1 and 3 give the store-based GOST manager; 2 the
// Verba-OW manager, which throws VCERT_Error when its libraries are missing; any other
// value gives nullptr.
std::unique_ptr<TVCertMgr> CreateCertMgr(int providerType, std::uint8_t mode);

}  // namespace vardex
