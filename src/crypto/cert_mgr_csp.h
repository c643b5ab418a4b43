#pragma once

#include "crypto/cert_mgr.h"
#include "crypto/cert_store.h"

#include <optional>
#include <string>
#include <vector>

namespace vardex {

// The certificate of a store whose serial (SerialToHex) equals the text, blanks removed
// and letter case ignored; the user's store or the computer's. First in store order.
std::optional<StoredCert> FindCertBySerial(const std::string& serial, bool userStore);

// The store's entry for a certificate DER. Not in the user's store: none. Not in the
// computer's store: the entry with the same public key, else the certificate on its own
// (without a key). An undecodable DER gives none.
std::optional<StoredCert> LookupCert(const std::string& der, bool userStore);

// What the certificate chooser offers: every certificate of the user's store and then
// the computer's store that has its private key.
std::vector<StoredCert> ChooseCertSerialCandidates();

// The GOST manager over the two store folders, signing through OpenSSL and its GOST
// engine.
class TVCertMgrCSP : public TVCertMgr {
public:
    using TVCertMgr::TVCertMgr;

    void SetActiveCert(const std::string& der) override;
    std::uint8_t ProviderKind() const override;
    void SignData(std::string_view data, const std::string& der, bool detached, bool addToSigned,
                  std::string& signature) override;
    void HashData(std::string_view data, std::string& digest) override;
    std::uint32_t VerifyDetachedData(std::string_view data, std::string_view signature,
                                     SignerList* signers, std::int64_t moment,
                                     std::string& errorText) override;
    void OpenStore(const std::string& name) override;
    void CloseStore() override;
    // Adds the certificate (without a key) to the open store, else to the named one:
    // "MY" or empty for the user's store, "MACHINE" for the computer's.
    void AddCert(const std::string& der, const std::string& storeName) override;
    void AddOwnCert(const std::string& der) override;
    bool HasPrivateKey(const std::string& der) override;
    bool LoadCertKey(const std::string& der) override;
    void UnloadCertKey(const std::string& der) override;
    // Whether the GOST engine of OpenSSL is usable.
    bool IsProviderInstalled() override;
    void GetCertInfo(const std::string& der, std::uint32_t mask, CertInfoRecord& record) override;
    void FreeCertInfo(CertInfoRecord& record) override;
    void ListOwnCerts(CertList& certs) override;

private:
    std::optional<StoredCert> Locate(const std::string& der) const;

    std::optional<StoredCert> m_active;
    std::string m_openStore;
};

}  // namespace vardex
