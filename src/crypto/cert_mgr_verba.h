#pragma once

#include "crypto/cert_mgr.h"
#include "crypto/verba_abi.h"
#include "crypto/verba_library.h"

#include <string>

namespace vardex {

// The manager of the Verba-OW provider: everything goes to its libraries, loaded at run
// time. The library keeps its own certificate directory; the user's own certificate
// found there at creation becomes the active one, so no serial number is needed.
class TVCertMgrVerba : public TVCertMgr {
public:
    // Throws VCERT_Error "Не установлено СКЗИ Верба OW !" when the libraries are missing
    // or too old, and the library's error when its context cannot be opened.
    explicit TVCertMgrVerba(std::uint8_t mode, VerbaLibraries& libraries = ProcessVerbaLibraries());
    ~TVCertMgrVerba() override;

    std::uint8_t ProviderKind() const override;
    void ReopenContext() override;
    // Signs with the active certificate (empty DER) or the given one; a key that is not
    // loaded yet is loaded and the signing tried once more.
    void SignData(std::string_view data, const std::string& der, bool detached, bool addToSigned,
                  std::string& signature) override;
    bool LoadCertKey(const std::string& der) override;
    // The key library is at least 6.1.1.26 (an older one is warned about) and the PKI
    // library is there.
    bool IsProviderInstalled() override;
    void GetCertInfo(const std::string& der, std::uint32_t mask, CertInfoRecord& record) override;
    void FreeCertInfo(CertInfoRecord& record) override;
    void ListOwnCerts(CertList& certs) override;

    const std::string& ActiveSerial() const { return m_activeSerial; }
    const std::string& ActiveKeyText() const { return m_activeKeyText; }

private:
    void Open();
    void Close();
    void FindOwnCert();
    void LoadEntryPoints();
    [[noreturn]] void Raise(VerbaCode code);
    void Check(VerbaCode code);
    VerbaCode CallSign(std::uint32_t flags, const std::string& der, std::string_view data,
                       std::string_view existing, std::string& signature);
    std::uint32_t SignaturesIn(std::string_view data);
    bool KeyPresent(const std::string& keyText);

    VerbaLibraries& m_libraries;
    VerbaContext m_context = nullptr;
    std::string m_activeSerial;
    std::string m_activeKeyText;
    std::string m_keyFolder;  // keys kept on disk; empty unless set
    GetDrvInfoFn m_getDrvInfo = nullptr;
    InitKeyFn m_initKey = nullptr;
    VerbaD2iX509Fn m_d2iX509 = nullptr;
    VerbaFindPrivateKeyFn m_findPrivateKey = nullptr;
    VerbaX509FreeFn m_x509Free = nullptr;
    VCERT_SignMemExFn m_signMemEx = nullptr;
};

}  // namespace vardex
