/*
 * Tests the certificate manager for provider types. The factory picks a manager by provider type,
 * and operations the manager does not offer throw VCERT_Error naming themselves. Signing,
 * verification, store handling, certificate info and hashing run against temporary certificate
 * stores from the fixture. Signatures are checked by the manager and also by OpenSSL's detached
 * verify.
 */
#include "crypto/cert_mgr.h"

#include "common/files.h"
#include "crypto/cert_mgr_csp.h"
#include "crypto/crypt_error.h"
#include "gost_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vardex {
namespace {

using test::TestCerts;

// stores is declared first, so it is built before dir, which is a reference into it.
class CertManager : public testing::Test {
protected:
    test::TempStores stores;
    const test::TempDir& dir = stores.dir();
};

TEST_F(CertManager, FactoryMakesTheManagerOfTheProviderType) {
    // The first two types give a manager of kind 1 with no active certificate. The third type
    // throws because its provider is not installed. Types 0, 4 and -1 return null instead of
    // throwing.
    for (const int type : {provider_type::CryptoPro, provider_type::DomainK}) {
        const auto manager = CreateCertMgr(type, 0);
        ASSERT_TRUE(manager) << type;
        EXPECT_EQ(manager->ProviderKind(), 1);
        EXPECT_TRUE(manager->ActiveCert().empty());
    }
    try {
        CreateCertMgr(provider_type::Verba, 0);
        ADD_FAILURE() << "a Verba manager without Verba";
    } catch (const VCERT_Error& e) {
        EXPECT_STREQ(e.what(), "Не установлено СКЗИ Верба OW !");
    }
    EXPECT_FALSE(CreateCertMgr(0, 0));
    EXPECT_FALSE(CreateCertMgr(4, 0));
    EXPECT_FALSE(CreateCertMgr(-1, 0));
}

TEST_F(CertManager, OperationsItDoesNotOfferRaiseAnErrorNamingThem) {
    TVCertMgrCSP manager(0);
    std::string out;
    std::stringstream stream;
    CertList list;
    SignerList signers;
    // Each call must throw VCERT_Error whose message contains the operation's name; a normal
    // return is recorded as a failure.
    const auto expectNamed = [](const char* name, const std::function<void()>& call) {
        try {
            call();
            ADD_FAILURE() << name << " did not raise";
        } catch (const VCERT_Error& e) {
            EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
        }
    };
    expectNamed("Clone", [&] { manager.Clone(); });
    expectNamed("SignFile", [&] { manager.SignFile("a", "b", true, ""); });
    expectNamed("SignStream", [&] { manager.SignStream(stream, stream, true, ""); });
    expectNamed("EncryptData", [&] { manager.EncryptData("x", list, out); });
    expectNamed("DecryptData", [&] { manager.DecryptData("x", "", out); });
    expectNamed("DecryptFile", [&] { manager.DecryptFile("a", "b", ""); });
    expectNamed("DecryptStream", [&] { manager.DecryptStream(stream, stream, ""); });
    expectNamed("GetSignedContent", [&] { manager.GetSignedContent("x", out); });
    expectNamed("VerifySignedData", [&] { manager.VerifySignedData("x", out, &list, 0); });
    expectNamed("VerifyDetachedFile",
                [&] { manager.VerifyDetachedFile("a", "b", &signers, 0, out); });
    expectNamed("VerifyDetachedStream",
                [&] { manager.VerifyDetachedStream(stream, stream, &signers, 0, out); });
    expectNamed("ListSigners", [&] { manager.ListSigners("x", signers); });
    expectNamed("VerifyCertChain", [&] { manager.VerifyCertChain("", 0); });
    expectNamed("ShowCert", [&] { manager.ShowCert(""); });
    expectNamed("AddCRL", [&] { manager.AddCRL("x"); });
    expectNamed("ExportCertObject", [&] { manager.ExportCertObject("", out); });
    expectNamed("InstallKeyContainer", [&] { manager.InstallKeyContainer("a", "", out); });
    expectNamed("ListRecipients", [&] { manager.ListRecipients("x", list); });
    // The base bodies that do something harmless.
    EXPECT_EQ(manager.CheckCRLTime("x"), 1);
    EXPECT_EQ(manager.CheckCertForImport("x", false), 1);
    EXPECT_TRUE(manager.LoadCertKey(""));
    manager.ReopenContext();
    manager.UnloadCertKey("");
    manager.AddOwnCert("");
}

TEST_F(CertManager, SignsWithTheActiveCertificateAndVerifiesTheSignature) {
    stores.addMachine(TestCerts().org256);
    TVCertMgrCSP manager(0);
    EXPECT_TRUE(manager.IsProviderInstalled());
    std::string signature;
    // With no active certificate, signing with an empty certificate argument throws.
    EXPECT_THROW(manager.SignText("text", "", true, false, signature), VCERT_Error);

    // Once a certificate is active, an empty certificate argument stands for it.
    manager.SetActiveCert(TestCerts().org256.der);
    EXPECT_EQ(manager.ActiveCert(), TestCerts().org256.der);
    EXPECT_TRUE(manager.HasPrivateKey(""));
    const std::string text = "<request>\xD0\xE0</request>";
    manager.SignText(text, "", true, false, signature);

    bool ok = false;
    // OpenSSL checks the signature against the same text read from files, so the output must be a
    // detached signature it accepts.
    const std::string output = test::OpenSslVerifyDetached(dir.write("r.xml", text),
                                                           dir.write("r.xml.p7s", signature), ok);
    EXPECT_TRUE(ok) << output;

    std::string errorText = "old";
    SignerList signers;
    // On success errorText is cleared, and signers receives the signing certificate with
    // signingTime left at 0.
    EXPECT_EQ(manager.VerifyDetachedData(text, signature, &signers, 0, errorText), verify_code::Ok);
    EXPECT_EQ(errorText, "");
    ASSERT_EQ(signers.size(), 1u);
    EXPECT_EQ(signers[0].certDer, TestCerts().org256.der);
    EXPECT_EQ(signers[0].signingTime, 0);

    // Changed content gives BadSignature with text rather than an exception. Only a signature that
    // cannot be parsed throws ECryptError.
    EXPECT_EQ(manager.VerifyDetachedData(text + "x", signature, nullptr, 0, errorText),
              verify_code::BadSignature);
    EXPECT_EQ(errorText, "Нарушена целостность ЭП !");

    // Moments before and after the certificate's validity.
    EXPECT_EQ(manager.VerifyDetachedData(text, signature, nullptr, 1000000000, errorText),
              verify_code::CertTime);
    EXPECT_EQ(errorText, "Время действия сертификата еще не наступило !");
    EXPECT_EQ(manager.VerifyDetachedData(text, signature, nullptr, 4102444800, errorText),
              verify_code::CertTime);
    EXPECT_EQ(errorText, "Время действия сертификата уже завершилось !");

    EXPECT_THROW(manager.VerifyDetachedData(text, "garbage", nullptr, 0, errorText), ECryptError);
}

// SignData names its certificate explicitly, found with its key in the user store. For a
// certificate in no store, HasPrivateKey returns false and signing throws CertNotInStoreError.
TEST_F(CertManager, SignsWithAGivenCertificateAndNeedsItsKey) {
    stores.addUser(TestCerts().ip512);
    TVCertMgrCSP manager(0);
    std::string signature;
    manager.SignData("data", TestCerts().ip512.der, true, false, signature);
    std::string errorText;
    EXPECT_EQ(manager.VerifyDetachedData("data", signature, nullptr, 0, errorText),
              verify_code::Ok);
    // In no store: found on its own, without a key.
    EXPECT_FALSE(manager.HasPrivateKey(TestCerts().org256.der));
    // Its own error type, which the service's failure report recognises.
    EXPECT_THROW(manager.SignData("data", TestCerts().org256.der, true, false, signature),
                 CertNotInStoreError);
}

TEST_F(CertManager, ListsOwnCertificatesAndAddsCertificatesToStores) {
    stores.addUser(TestCerts().org256);
    TVCertMgrCSP manager(0);
    // "MACHINE" puts the certificate in the machine store; adding it twice leaves one copy there.
    manager.AddCert(TestCerts().ip512.der, "MACHINE");
    manager.AddCert(TestCerts().ip512.der, "MACHINE");  // already there: nothing happens
    // Undecodable data is dropped without an error, so the user store still holds only the
    // fixture's certificate.
    manager.AddCert("garbage", "MY");
    EXPECT_EQ(ReadStore(StoreKind::Machine).size(), 1u);
    EXPECT_EQ(ReadStore(StoreKind::User).size(), 1u);
    // The store name "CA" throws VCERT_Error.
    EXPECT_THROW(manager.AddCert(TestCerts().ip512.der, "CA"), VCERT_Error);

    // ListOwnCerts replaces the list, so "stale" goes. Only the user-store certificate comes back,
    // not the one added to the machine store.
    CertList own{"stale"};
    manager.ListOwnCerts(own);
    EXPECT_EQ(own, CertList{TestCerts().org256.der});
}

TEST_F(CertManager, InformationAndDigest) {
    TVCertMgrCSP manager(0);
    manager.SetActiveCert(TestCerts().ip512.der);
    CertInfoRecord record;
    // An empty certificate argument means the active one. FreeCertInfo resets the mask to 0 and
    // clears the fields.
    manager.GetCertInfo("", cert_info::ForSigning, record);
    EXPECT_EQ(record.mask, cert_info::ForSigning);
    EXPECT_NE(record.subject.find("OGRNIP=304770000123456"), std::string::npos);
    manager.FreeCertInfo(record);
    EXPECT_EQ(record.mask, 0u);
    EXPECT_TRUE(record.subject.empty());

    std::string digest;
    manager.HashData("abc", digest);
    // The digest is 32 raw bytes.
    EXPECT_EQ(digest.size(), 32u);
}

}  // namespace
}  // namespace vardex
