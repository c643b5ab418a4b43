#include "crypto/cert_store.h"

#include "common/files.h"
#include "crypto/cert_mgr_csp.h"
#include "crypto/crypt_error.h"
#include "crypto/signing_candidates.h"
#include "gost_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace vardex {
namespace {

using test::ShellQuote;
using test::TestCerts;

// Both stores in a fresh folder for each test.
class CertStores : public testing::Test {
protected:
    test::TempStores stores;
    const test::TempDir& dir = stores.dir();
};

TEST_F(CertStores, FolderFollowTheEnvironment) {
    EXPECT_EQ(StorePath(StoreKind::User), dir.file("data") + "/vardex/certs");
    EXPECT_EQ(StorePath(StoreKind::Machine), dir.file("machine"));
    test::ScopedEnv noDataHome("XDG_DATA_HOME", std::nullopt);
    test::ScopedEnv home("HOME", "/home/operator");
    test::ScopedEnv noMachine("VARDEX_MACHINE_STORE", std::nullopt);
    EXPECT_EQ(StorePath(StoreKind::User), "/home/operator/.local/share/vardex/certs");
    EXPECT_EQ(StorePath(StoreKind::Machine), "/etc/vardex/certs");
}

TEST_F(CertStores, NoUserStoreWithoutAHomeFolder) {
    const std::optional<std::string> unset;
    const struct {
        std::optional<std::string> dataHome;
        std::optional<std::string> home;
    } cases[] = {{unset, unset}, {"", ""}, {"data", "home"}};
    for (const auto& c : cases) {
        test::ScopedEnv dataHome("XDG_DATA_HOME", c.dataHome);
        test::ScopedEnv home("HOME", c.home);
        EXPECT_THROW(StorePath(StoreKind::User), FileError)
            << c.dataHome.value_or("unset") << " " << c.home.value_or("unset");
        EXPECT_EQ(StorePath(StoreKind::Machine), dir.file("machine"));
    }
}

TEST_F(CertStores, ImportCreatesTheStoreFoldersForTheOwnerOnly) {
    const mode_t oldMask = ::umask(0);
    ImportCertificate(StorePath(StoreKind::User), ReadFileData(TestCerts().org256.certPath),
                      ReadFileData(TestCerts().org256.keyPath), "");
    ::umask(oldMask);
    for (const char* folder : {"data", "data/vardex", "data/vardex/certs"}) {
        struct stat info {};
        ASSERT_EQ(::stat(dir.file(folder).c_str(), &info), 0) << folder;
        EXPECT_EQ(info.st_mode & 07777, 0700u) << folder;
    }
}

TEST_F(CertStores, ImportWritesCertificateAndPrivateKeyFile) {
    const ImportedCert imported =
        ImportCertificate(StorePath(StoreKind::User), ReadFileData(TestCerts().org256.certPath),
                          ReadFileData(TestCerts().org256.keyPath), "");
    EXPECT_EQ(imported.der, TestCerts().org256.der);
    struct stat info {};
    ASSERT_EQ(::stat(imported.keyPath.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const std::vector<StoredCert> store = ReadStore(StoreKind::User);
    ASSERT_EQ(store.size(), 1u);
    EXPECT_EQ(store[0].der, TestCerts().org256.der);
    EXPECT_TRUE(store[0].key);
}

// Root imports into the computer's store, which belongs to the service's user: the files
// must go to that user, who could not read a key of root's.
TEST_F(CertStores, WhatRootImportsIntoAnotherUsersStoreIsGivenToThatUser) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root";
    }
    const std::string store = StorePath(StoreKind::Machine);
    std::filesystem::create_directories(store);
    const uid_t service = 65534;
    if (::chown(store.c_str(), service, service) != 0) {
        GTEST_SKIP() << "root may not give a folder to another user here: " << std::strerror(errno);
    }
    const ImportedCert imported =
        ImportCertificate(store, ReadFileData(TestCerts().org256.certPath),
                          ReadFileData(TestCerts().org256.keyPath), "");
    for (const std::string& path : {imported.keyPath, imported.certPath}) {
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0) << path;
        EXPECT_EQ(info.st_uid, service) << path;
        EXPECT_EQ(info.st_gid, service) << path;
    }
}

TEST_F(CertStores, ImportRefusesAKeyOfAnotherCertificate) {
    EXPECT_THROW(
        ImportCertificate(StorePath(StoreKind::User), ReadFileData(TestCerts().org256.certPath),
                          ReadFileData(TestCerts().ip512.keyPath), ""),
        ECryptError);
    EXPECT_TRUE(ReadStore(StoreKind::User).empty());
}

TEST_F(CertStores, ImportsDerCertificatesEncryptedKeysAndPkcs12) {
    const test::GostCert& cert = TestCerts().ip512;
    const std::string encryptedKey = dir.file("encrypted.key");
    std::string output;
    ASSERT_EQ(test::RunOpenSsl("pkcs8 -topk8 -v2 aes-256-cbc -passout pass:secret -in " +
                                   ShellQuote(cert.keyPath) + " -out " + ShellQuote(encryptedKey),
                               &output),
              0)
        << output;
    EXPECT_THROW(ImportCertificate(dir.file("a"), cert.der, ReadFileData(encryptedKey), "wrong"),
                 ECryptError);
    ImportCertificate(dir.file("a"), cert.der, ReadFileData(encryptedKey), "secret");
    ASSERT_EQ(ReadStore(dir.file("a")).size(), 1u);
    EXPECT_TRUE(ReadStore(dir.file("a"))[0].key);

    const std::string p12 = dir.file("cert.p12");
    ASSERT_EQ(test::RunOpenSsl("pkcs12 -export -keypbe gost89 -certpbe gost89 -macalg md_gost12_256"
                               " -passout pass:secret -in " +
                                   ShellQuote(cert.certPath) + " -inkey " +
                                   ShellQuote(cert.keyPath) + " -out " + ShellQuote(p12),
                               &output),
              0)
        << output;
    const std::string p12Bytes = ReadFileData(p12);
    EXPECT_TRUE(IsPkcs12(p12Bytes));
    EXPECT_FALSE(IsPkcs12(cert.der));
    EXPECT_THROW(ImportPkcs12(dir.file("b"), p12Bytes, "wrong"), ECryptError);
    EXPECT_EQ(ImportPkcs12(dir.file("b"), p12Bytes, "secret").der, cert.der);
    ASSERT_EQ(ReadStore(dir.file("b")).size(), 1u);
    EXPECT_TRUE(ReadStore(dir.file("b"))[0].key);
}

TEST_F(CertStores, PrivateKeysAreFoundByParsingInEveryForm) {
    const test::GostCert& cert = TestCerts().org256;
    const auto make = [&](const std::string& name, const std::string& arguments) {
        std::string output;
        EXPECT_EQ(test::RunOpenSsl(arguments + " -in " + ShellQuote(cert.keyPath) + " -out " +
                                       ShellQuote(dir.file(name)),
                                   &output),
                  0)
            << output;
        return ReadFileData(dir.file(name));
    };
    const std::string pemKey = ReadFileData(cert.keyPath);
    const struct {
        const char* what;
        std::string bytes;
        KeyContent expected;
    } cases[] = {
        {"PEM", pemKey, KeyContent::Plain},
        {"DER", make("key.der", "pkey -outform DER"), KeyContent::Plain},
        {"certificate and key in one PEM", ReadFileData(cert.certPath) + pemKey, KeyContent::Plain},
        {"encrypted PEM", make("enc.pem", "pkcs8 -topk8 -v2 aes-256-cbc -passout pass:secret"),
         KeyContent::Encrypted},
        {"encrypted DER",
         make("enc.der", "pkcs8 -topk8 -v2 aes-256-cbc -passout pass:secret -outform DER"),
         KeyContent::Encrypted},
        {"PEM certificate", ReadFileData(cert.certPath), KeyContent::None},
        {"DER certificate", cert.der, KeyContent::None},
        {"text that names a key", "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n",
         KeyContent::None},
        {"empty", "", KeyContent::None},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindPrivateKey(c.bytes), c.expected) << c.what;
    }
}

TEST_F(CertStores, Pkcs12WithoutAPrivateKeyIsNamedAsSuch) {
    const test::GostCert& cert = TestCerts().ip512;
    for (const std::string password : {"", "secret"}) {
        const std::string p12 = dir.file("only-cert" + password + ".p12");
        std::string output;
        ASSERT_EQ(test::RunOpenSsl("pkcs12 -export -nokeys -certpbe gost89 -macalg md_gost12_256 "
                                   "-passout pass:" +
                                       password + " -in " + ShellQuote(cert.certPath) + " -out " +
                                       ShellQuote(p12),
                                   &output),
                  0)
            << output;
        const std::string bytes = ReadFileData(p12);
        try {
            ImportPkcs12(dir.file("store"), bytes, password);
            ADD_FAILURE() << "imported without a key";
        } catch (const Pkcs12PasswordError& e) {
            ADD_FAILURE() << e.what();
        } catch (const ECryptError& e) {
            EXPECT_STREQ(e.what(), "Файл PKCS#12 не содержит закрытого ключа");
        }
        EXPECT_THROW(ImportPkcs12(dir.file("store"), bytes, "wrong"), Pkcs12PasswordError);
        EXPECT_TRUE(ReadStore(dir.file("store")).empty());
    }
}

TEST_F(CertStores, ReadsFilesDroppedIntoTheFolderAndPassesOverOthers) {
    const std::string folder = StorePath(StoreKind::Machine);
    EnsureFolder(folder);
    WriteFileData(TestCerts().ip512.der, folder + "/b.cer", true);
    WriteFileData(ReadFileData(TestCerts().ip512.keyPath), folder + "/b.pem", true);
    WriteFileData(ReadFileData(TestCerts().org256.certPath), folder + "/a.crt", true);
    WriteFileData("garbage", folder + "/c.txt", true);
    // A key under a password is passed over: nobody is there to type it for the service,
    // and asking on the terminal would hang it.
    std::string output;
    ASSERT_EQ(test::RunOpenSsl("pkcs8 -topk8 -v2 aes-256-cbc -passout pass:secret -in " +
                                   ShellQuote(TestCerts().org256.keyPath) + " -out " +
                                   ShellQuote(folder + "/a.key"),
                               &output),
              0)
        << output;
    const std::vector<StoredCert> store = ReadStore(StoreKind::Machine);
    ASSERT_EQ(store.size(), 2u);
    EXPECT_EQ(store[0].der, TestCerts().org256.der);
    EXPECT_FALSE(store[0].key);
    EXPECT_EQ(store[1].der, TestCerts().ip512.der);
    EXPECT_TRUE(store[1].key);
    EXPECT_TRUE(ReadStore(dir.file("missing")).empty());
}

TEST_F(CertStores, OnlyCertificatesWithTheirKeyAreOfferedForSigning) {
    stores.addUser(TestCerts().org256);
    WriteFileData(TestCerts().ip512.der, stores.userStore() + "/keyless.cer", true);
    stores.addMachine(TestCerts().expired);

    const std::vector<SigningCandidate> candidates = ListSigningCandidates();
    ASSERT_EQ(candidates.size(), 2u);
    EXPECT_EQ(candidates[0].serial, TestCerts().org256.serialHex);
    EXPECT_EQ(candidates[0].store, StoreKind::User);
    EXPECT_NE(candidates[0].subject.find("CN="), std::string::npos) << candidates[0].subject;
    EXPECT_LT(candidates[0].notBefore, candidates[0].notAfter);
    EXPECT_EQ(candidates[1].serial, TestCerts().expired.serialHex);
    EXPECT_EQ(candidates[1].store, StoreKind::Machine);
}

TEST_F(CertStores, FindCertBySerialIgnoresBlanksAndCaseAndLooksInOneStore) {
    stores.addUser(TestCerts().org256);
    stores.addMachine(TestCerts().ip512);
    std::string typed;
    for (const char c : TestCerts().org256.serialHex) {
        typed += static_cast<char>(std::tolower(c));
        typed += ' ';
    }
    const auto found = FindCertBySerial(typed, true);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->der, TestCerts().org256.der);
    EXPECT_TRUE(found->key);
    EXPECT_FALSE(FindCertBySerial(TestCerts().org256.serialHex, false));
    EXPECT_FALSE(FindCertBySerial(TestCerts().ip512.serialHex, true));
    EXPECT_TRUE(FindCertBySerial(TestCerts().ip512.serialHex, false));
    EXPECT_FALSE(FindCertBySerial("", true));
}

TEST_F(CertStores, FindCertBySerialComparesTheEncodedBytes) {
    if (TestCerts().gost2001.der.empty()) {
        GTEST_SKIP() << "no GOST 2001 certificate";
    }
    stores.addUser(TestCerts().gost2001);
    EXPECT_TRUE(FindCertBySerial("00 a1 b2 c3", true));
    EXPECT_FALSE(FindCertBySerial("A1B2C3", true));
}

TEST_F(CertStores, LookupCertFallsBackByStore) {
    stores.addMachine(TestCerts().org256);
    EXPECT_FALSE(LookupCert(TestCerts().org256.der, true));
    const auto machine = LookupCert(TestCerts().org256.der, false);
    ASSERT_TRUE(machine);
    EXPECT_TRUE(machine->key);
    // Not in the computer's store either: the certificate on its own, without a key.
    const auto alone = LookupCert(TestCerts().ip512.der, false);
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->der, TestCerts().ip512.der);
    EXPECT_FALSE(alone->key);
    EXPECT_FALSE(LookupCert("garbage", false));
}

TEST_F(CertStores, ChooserOffersOnlyCertificatesWithTheirKeys) {
    stores.addUser(TestCerts().org256);
    const std::string machine = StorePath(StoreKind::Machine);
    EnsureFolder(machine);
    WriteFileData(TestCerts().ip512.der, machine + "/ip.cer", true);
    const auto candidates = ChooseCertSerialCandidates();
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_EQ(candidates[0].der, TestCerts().org256.der);
}

}  // namespace
}  // namespace vardex
