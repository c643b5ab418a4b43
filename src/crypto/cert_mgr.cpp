/*
 * Supplies the base behaviour of the certificate manager interface and the factory that picks a
 * subclass by provider type. Most base operations throw through NotSupported, so a subclass offers
 * an operation by overriding it. A few are harmless defaults instead: ReopenContext, OpenStore and
 * CloseStore do nothing, ProviderKind returns 0 and the two check methods return 1. SignText is
 * not virtual and goes through SignData, so it works for any subclass that overrides SignData.
 */
#include "crypto/cert_mgr.h"

#include "crypto/cert_mgr_csp.h"
#include "crypto/cert_mgr_verba.h"
#include "crypto/crypt_error.h"

namespace vardex {

// Declared [[noreturn]], which lets the value-returning stubs below end without a return
// statement.
void TVCertMgr::NotSupported(const char* operation) {
    throw VCERT_Error(std::string("Операция ") + operation +
                      " не поддерживается менеджером сертификатов");
}

void TVCertMgr::SetActiveCert(const std::string& der) {
    // Only stores the DER. A subclass that keeps more state about the active certificate overrides
    // this and calls it first, as the store-based manager does.
    m_activeCert = der;
}

std::uint8_t TVCertMgr::ProviderKind() const {
    return 0;
}

void TVCertMgr::SetCertResolver(CertResolver resolver) {
    // Replaces any earlier resolver.
    m_certResolver = std::move(resolver);
}

void TVCertMgr::ReopenContext() {}

std::unique_ptr<TVCertMgr> TVCertMgr::Clone() const {
    NotSupported("Clone");
}

void TVCertMgr::SignData(std::string_view, const std::string&, bool, bool, std::string&) {
    NotSupported("SignData");
}

void TVCertMgr::SignFile(const std::string&, const std::string&, bool, const std::string&) {
    NotSupported("SignFile");
}

void TVCertMgr::SignStream(std::istream&, std::ostream&, bool, const std::string&) {
    NotSupported("SignStream");
}

void TVCertMgr::HashData(std::string_view, std::string&) {
    NotSupported("HashData");
}

void TVCertMgr::EncryptData(std::string_view, const CertList&, std::string&) {
    NotSupported("EncryptData");
}

void TVCertMgr::DecryptData(std::string_view, const std::string&, std::string&) {
    NotSupported("DecryptData");
}

void TVCertMgr::DecryptFile(const std::string&, const std::string&, const std::string&) {
    NotSupported("DecryptFile");
}

void TVCertMgr::DecryptStream(std::istream&, std::ostream&, const std::string&) {
    NotSupported("DecryptStream");
}

void TVCertMgr::GetSignedContent(std::string_view, std::string&) {
    NotSupported("GetSignedContent");
}

std::uint32_t TVCertMgr::VerifySignedData(std::string_view, std::string&, CertList*, std::int64_t) {
    NotSupported("VerifySignedData");
}

std::uint32_t TVCertMgr::VerifyDetachedData(std::string_view, std::string_view, SignerList*,
                                            std::int64_t, std::string&) {
    NotSupported("VerifyDetachedData");
}

std::uint32_t TVCertMgr::VerifyDetachedFile(const std::string&, const std::string&, SignerList*,
                                            std::int64_t, std::string&) {
    NotSupported("VerifyDetachedFile");
}

std::uint32_t TVCertMgr::VerifyDetachedStream(std::istream&, std::istream&, SignerList*,
                                              std::int64_t, std::string&) {
    NotSupported("VerifyDetachedStream");
}

bool TVCertMgr::ListSigners(std::string_view, SignerList&) {
    NotSupported("ListSigners");
}

std::uint32_t TVCertMgr::VerifyCertChain(const std::string&, std::int64_t) {
    NotSupported("VerifyCertChain");
}

void TVCertMgr::OpenStore(const std::string&) {}

void TVCertMgr::CloseStore() {}

void TVCertMgr::ShowCert(const std::string&) {
    NotSupported("ShowCert");
}

void TVCertMgr::AddCert(const std::string&, const std::string&) {
    NotSupported("AddCert");
}

void TVCertMgr::AddOwnCert(const std::string&) {
    NotSupported("AddOwnCert");
}

void TVCertMgr::AddCRL(const std::string&) {
    NotSupported("AddCRL");
}

bool TVCertMgr::ExportCertObject(const std::string&, std::string&) {
    NotSupported("ExportCertObject");
}

int TVCertMgr::CheckCRLTime(const std::string&) {
    // Returns 1 for any input without decoding the CRL.
    return 1;
}

int TVCertMgr::CheckCertForImport(const std::string&, bool) {
    // Returns 1 for any input without decoding the certificate.
    return 1;
}

bool TVCertMgr::HasPrivateKey(const std::string&) {
    NotSupported("HasPrivateKey");
}

bool TVCertMgr::InstallKeyContainer(const std::string&, const std::string&, std::string&) {
    NotSupported("InstallKeyContainer");
}

bool TVCertMgr::LoadCertKey(const std::string&) {
    NotSupported("LoadCertKey");
}

void TVCertMgr::UnloadCertKey(const std::string&) {
    NotSupported("UnloadCertKey");
}

bool TVCertMgr::IsProviderInstalled() {
    NotSupported("IsProviderInstalled");
}

void TVCertMgr::GetCertInfo(const std::string&, std::uint32_t, CertInfoRecord&) {
    NotSupported("GetCertInfo");
}

void TVCertMgr::FreeCertInfo(CertInfoRecord&) {
    NotSupported("FreeCertInfo");
}

void TVCertMgr::ListOwnCerts(CertList&) {
    NotSupported("ListOwnCerts");
}

bool TVCertMgr::ListRecipients(std::string_view, CertList&) {
    NotSupported("ListRecipients");
}

void TVCertMgr::SignText(std::string_view text, const std::string& der, bool detached,
                         bool addToSigned, std::string& signature) {
    // Forwards every argument unchanged, so the text's bytes are signed exactly as SignData signs
    // any other data.
    SignData(text, der, detached, addToSigned, signature);
}

std::unique_ptr<TVCertMgr> CreateCertMgr(int providerType, std::uint8_t mode) {
    // Types 1 and 3 share the store-based manager and both receive the same mode. An unknown type
    // returns nullptr rather than throwing, so callers must check the result.
    switch (providerType) {
        case provider_type::CryptoPro:
        case provider_type::DomainK:
            return std::make_unique<TVCertMgrCSP>(mode);
        case provider_type::Verba:
            return std::make_unique<TVCertMgrVerba>(mode);
        default:
            return nullptr;
    }
}

}  // namespace vardex
