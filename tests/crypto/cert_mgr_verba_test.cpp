// The Verba-OW manager and its loader, through the stand-in libraries built in the test
// tree (verba_standin/), which sign with OpenSSL over a folder of certificates.
#include "crypto/cert_mgr_verba.h"
#include "common/cp1251.h"
#include "common/files.h"
#include "crypto/crypt_error.h"
#include "crypto/operator_identity.h"
#include "gost_fixture.h"
#include "log/work_log.h"
#include "settings/settings_keys.h"

#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

namespace vardex {
namespace {

const std::string kStandinLibs = VARDEX_VERBA_STANDIN_LIBS;
const std::string kLackingLibs = VARDEX_VERBA_LACKING_LIBS;

// What the stand-in counts, read from the loaded stand-in itself.
int StandinCounter(const char* name, const std::string& library = "libvpki1.so") {
    void* handle = dlopen((kStandinLibs + "/" + library).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) {
        ADD_FAILURE() << "the stand-in is not loaded";
        return -1;
    }
    auto* counter = reinterpret_cast<int (*)()>(dlsym(handle, name));
    const int value = counter ? counter() : -1;
    dlclose(handle);
    return value;
}

std::uint32_t StandinFlags(const char* name) {
    return static_cast<std::uint32_t>(StandinCounter(name));
}

std::string Message(const std::function<void()>& action, std::uint32_t* code = nullptr) {
    try {
        action();
    } catch (const VCERT_Error& e) {
        if (code) {
            *code = e.code();
        }
        return e.what();
    }
    return "(no error)";
}

// A certificate directory of the stand-in: a certificate without its key comes first,
// so the own certificate is the second one.
class VerbaTest : public testing::Test {
protected:
    VerbaTest() { test::MakeVerbaDirectory(directory.path(), test::TestCerts().org256); }
    ~VerbaTest() override { SetVerbaWarningHandler({}); }

    test::TempDir directory;
    test::ScopedEnv standinDir{"VARDEX_VERBA_STANDIN_DIR", directory.path()};
    test::ScopedEnv noFailure{"VARDEX_VERBA_STANDIN_FAIL_SIGN", std::nullopt};
    test::ScopedEnv keyLibraryVersion{"VARDEX_VERBA_STANDIN_WBOTHO_VERSION", std::nullopt};
    test::ScopedEnv pkiVersion{"VARDEX_VERBA_STANDIN_VPKI1_VERSION", std::nullopt};
    VerbaLibraries libraries{kStandinLibs};
};

TEST(VerbaLibraryNames, DllNamesVersionsAndProcNames) {
    EXPECT_EQ(VerbaLibraryFileName("WBOTHO.DLL"), "libwbotho.so");
    EXPECT_EQ(VerbaLibraryFileName("VPKI1_EX.DLL"), "libvpki1_ex.so");
    EXPECT_EQ(VerbaLibraryFileName("sigdecr_ex.dll"), "libsigdecr_ex.so");

    const struct {
        const char* text;
        std::optional<std::uint64_t> version;
    } cases[] = {
        {"6.1.2.42", 0x0006'0001'0002'002AULL},
        {"3.2.218", 0x0003'0002'00DA'0000ULL},
        {"65535.0.0.1", 0xFFFF'0000'0000'0001ULL},
        {"65536.0", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"6.x.1.1", std::nullopt},
        {"6..1", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseVerbaVersion(c.text), c.version) << c.text;
    }
    EXPECT_EQ(VersionFromFileName("/opt/verba/lib/libwbotho.so.6.1.1.26"),
              ParseVerbaVersion("6.1.1.26"));
    EXPECT_EQ(VersionFromFileName("/opt/verba/lib/libwbotho.so"), std::nullopt);
    EXPECT_EQ(VerbaVersionText(*ParseVerbaVersion("3.2.218.0")), "3.2.218.0");

    EXPECT_EQ(DllProcName(TDLLProcs::fnAddCRL), "VCERT_AddCRL");
    EXPECT_EQ(DllProcName(TDLLProcs::fnSignMem), "VCERT_SignMem");
    EXPECT_EQ(DllProcName(TDLLProcs::fnAttachSignFile), "VCERT_AttachSignFile");
}

TEST_F(VerbaTest, MissingLibrariesMeanNoVerbaInstalled) {
    test::TempDir empty;
    VerbaLibraries none(empty.path());
    EXPECT_EQ(Message([&] { TVCertMgrVerba manager(0, none); }), "Не установлено СКЗИ Верба OW !");
    EXPECT_EQ(none.EnsurePki(), verba_loader::LibraryMissing);
    EXPECT_EQ(none.PkiState(), VerbaLoadState::LibraryMissing);
    EXPECT_TRUE(none.ErrorText(verba_loader::LibraryMissing)
                    .starts_with("Не найдена библиотека libvpki1.so или один из ее компонентов: "))
        << none.ErrorText(verba_loader::LibraryMissing);
}

// The folder names code that will run inside the program: a relative one is never used,
// even when the current folder holds the libraries.
TEST_F(VerbaTest, ARelativeFolderIsRefused) {
    const std::string previous = std::filesystem::current_path();
    ASSERT_EQ(chdir(FolderOf(kStandinLibs).c_str()), 0);
    VerbaLibraries relative(FileNameOf(kStandinLibs));
    const std::optional<std::uint64_t> version = relative.Version("WBOTHO.DLL");
    const VerbaCode code = relative.EnsurePki();
    const std::string text = relative.ErrorText(code);
    ASSERT_EQ(chdir(previous.c_str()), 0);

    EXPECT_EQ(version, std::nullopt);
    EXPECT_EQ(code, verba_loader::LibraryMissing);
    EXPECT_NE(text.find("задан не полным путем"), std::string::npos) << text;
}

// Without a folder the libraries are looked for where the system keeps libraries, by the
// program itself: an empty or relative entry of LD_LIBRARY_PATH, which the loader would
// take for the current folder, loads nothing from there.
TEST_F(VerbaTest, NoEntryOfTheLibraryPathLoadsFromTheCurrentFolder) {
    const std::string previous = std::filesystem::current_path();
    ASSERT_EQ(chdir(kStandinLibs.c_str()), 0);
    std::optional<std::uint64_t> version;
    std::string found;
    for (const char* path : {":", "", ".", "lib:", ":" VARDEX_VERBA_STANDIN_LIBS "x"}) {
        test::ScopedEnv libraryPath{"LD_LIBRARY_PATH", path};
        VerbaLibraries system("");
        version = system.Version("WBOTHO.DLL");
        found = FindLibraryFile("", "libwbotho.so");
        if (version || !found.empty()) {
            break;
        }
    }
    ASSERT_EQ(chdir(previous.c_str()), 0);
    EXPECT_EQ(version, std::nullopt);
    EXPECT_EQ(found, "");

    test::ScopedEnv libraryPath{"LD_LIBRARY_PATH", ":" + kStandinLibs};
    EXPECT_EQ(FindLibraryFile("", "libwbotho.so"), kStandinLibs + "/libwbotho.so");
}

TEST_F(VerbaTest, AMissingFunctionIsNamed) {
    VerbaLibraries lacking(kLackingLibs);
    std::uint32_t code = 0;
    EXPECT_EQ(Message([&] { TVCertMgrVerba manager(0, lacking); }, &code),
              "В библиотеке libvpki1.so отсутствует функция VCERT_HashFile");
    EXPECT_EQ(code, verba_loader::FunctionMissing);
    EXPECT_EQ(lacking.PkiState(), VerbaLoadState::FunctionMissing);
}

// Without a window (the service, the commands) the warning is a work-log line.
TEST_F(VerbaTest, AnOldKeyLibraryIsWarnedAboutAndRefused) {
    test::TempDir logFolder;
    SetWorkLogPath(logFolder.file("vardex.log"));
    {
        test::ScopedEnv old{"VARDEX_VERBA_STANDIN_WBOTHO_VERSION", "6.1.1.20"};
        EXPECT_EQ(Message([&] { TVCertMgrVerba manager(0, libraries); }),
                  "Не установлено СКЗИ Верба OW !");
    }
    SetWorkLogPath("vardex.log");
    EXPECT_NE(Cp1251ToUtf8(ReadFileData(logFolder.file("vardex.log")))
                  .find(" Библиотека шифрования и подписи СКЗИ Верба-OW, установленная на Вашем "
                        "компъютере более ранней версии"),
              std::string::npos);

    std::vector<std::string> warnings;
    SetVerbaWarningHandler([&](const std::string& text) { warnings.push_back(text); });
    {
        test::ScopedEnv old{"VARDEX_VERBA_STANDIN_WBOTHO_VERSION", "6.1.1.25"};
        EXPECT_EQ(Message([&] { TVCertMgrVerba manager(0, libraries); }),
                  "Не установлено СКЗИ Верба OW !");
    }
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0],
              "Библиотека шифрования и подписи СКЗИ Верба-OW, установленная на Вашем компъютере "
              "более ранней версии, чем необходимо !\r\nНастоятельно рекомендуется установить "
              "версию 6.1.1.26 или более позднюю !");

    test::ScopedEnv least{"VARDEX_VERBA_STANDIN_WBOTHO_VERSION", "6.1.1.26"};
    TVCertMgrVerba manager(0, libraries);
    EXPECT_EQ(manager.ActiveCert(), test::TestCerts().org256.der);
    EXPECT_EQ(warnings.size(), 1u);
}

TEST_F(VerbaTest, CreationOpensTheStoreByModeAndTakesTheOwnCertificate) {
    const struct {
        std::uint8_t mode;
        std::uint32_t flags;
    } cases[] = {{0, 0x21}, {1, 0xF0000021}, {2, 0xF00000A1}};
    for (const auto& c : cases) {
        TVCertMgrVerba manager(c.mode, libraries);
        EXPECT_EQ(StandinFlags("standin_last_open_flags"), c.flags) << int(c.mode);
        EXPECT_EQ(manager.ActiveCert(), test::TestCerts().org256.der);
        EXPECT_EQ(manager.ActiveKeyText(), "own-key-01");
        EXPECT_EQ(manager.ProviderKind(), 2);
    }

    TVCertMgrVerba manager(0, libraries);
    CertInfoRecord info;
    manager.GetCertInfo("", cert_info::ForSigning, info);
    EXPECT_EQ(info.mask, cert_info::ForSigning);
    std::string serial = info.serial;
    std::erase(serial, ':');
    EXPECT_EQ(serial, test::TestCerts().org256.serialHex);
    EXPECT_EQ(info.keyNotAfter, 1811808000);  // 2027-06-01 00:00:00 UTC
    EXPECT_NE(info.subject.find("INN="), std::string::npos) << info.subject;
    manager.FreeCertInfo(info);
    EXPECT_EQ(info.mask, 0u);
}

TEST_F(VerbaTest, ADirectoryWithoutAnOwnCertificateLeavesNoActiveCertificate) {
    std::filesystem::remove(directory.file("own-key-01/key.pem"));
    TVCertMgrVerba manager(0, libraries);
    EXPECT_TRUE(manager.ActiveCert().empty());
}

TEST_F(VerbaTest, SignsDetachedAndAttachedWithTheActiveCertificate) {
    TVCertMgrVerba manager(0, libraries);
    const std::string text = "<request>Верба</request>";
    const int buffers = StandinCounter("standin_live_buffers");

    std::string signature;
    manager.SignText(text, "", true, false, signature);
    EXPECT_EQ(StandinFlags("standin_last_sign_flags"), 2u | 8u);
    const std::string content = directory.write("request.xml", text);
    const std::string signaturePath = directory.write("request.xml.p7s", signature);
    bool verified = false;
    const std::string output = test::OpenSslVerifyDetached(content, signaturePath, verified);
    EXPECT_TRUE(verified) << output;

    std::string attached;
    manager.SignData(text, "", false, false, attached);
    EXPECT_EQ(StandinFlags("standin_last_sign_flags"), 8u);
    EXPECT_NE(attached.find(text), std::string::npos);

    std::string withSigner;
    manager.SignData(text, manager.ActiveCert(), true, false, withSigner);
    EXPECT_FALSE(withSigner.empty());
    EXPECT_EQ(StandinCounter("standin_live_buffers"), buffers);
}

TEST_F(VerbaTest, AKeyNotLoadedIsLoadedAndTheSigningTriedOnceMore) {
    TVCertMgrVerba manager(0, libraries);
    const int calls = StandinCounter("standin_sign_calls");
    const int queries = StandinCounter("standin_key_queries", "libwbotho.so");
    const int buffers = StandinCounter("standin_live_buffers");

    test::ScopedEnv failFirst{"VARDEX_VERBA_STANDIN_FAIL_SIGN", "first"};
    std::string signature;
    manager.SignText("<request/>", "", true, false, signature);
    EXPECT_FALSE(signature.empty());
    EXPECT_NE(signature, "partial");
    EXPECT_EQ(StandinCounter("standin_sign_calls"), calls + 2);
    EXPECT_GT(StandinCounter("standin_key_queries", "libwbotho.so"), queries);
    EXPECT_EQ(StandinCounter("standin_live_buffers"), buffers);
}

TEST_F(VerbaTest, ASecondKeyNotLoadedFailsWithTheLibraryTextAndReleasesEveryBuffer) {
    TVCertMgrVerba manager(0, libraries);
    const int calls = StandinCounter("standin_sign_calls");
    const int buffers = StandinCounter("standin_live_buffers");

    test::ScopedEnv failAlways{"VARDEX_VERBA_STANDIN_FAIL_SIGN", "always"};
    std::string signature = "earlier";
    std::uint32_t code = 0;
    EXPECT_EQ(Message([&] { manager.SignText("<request/>", "", true, false, signature); }, &code),
              "Ключ не загружен");
    EXPECT_EQ(code, verba_code::KeyNotLoaded);
    EXPECT_EQ(StandinCounter("standin_sign_calls"), calls + 2);
    EXPECT_EQ(StandinCounter("standin_live_buffers"), buffers);
    EXPECT_EQ(signature, "earlier");
}

TEST_F(VerbaTest, ASuccessWithoutASignatureIsAnError) {
    TVCertMgrVerba manager(0, libraries);
    test::ScopedEnv empty{"VARDEX_VERBA_STANDIN_FAIL_SIGN", "empty"};
    std::string signature;
    EXPECT_EQ(Message([&] { manager.SignText("<request/>", "", true, false, signature); }),
              "Библиотека СКЗИ Верба OW не вернула электронную подпись");
}

TEST_F(VerbaTest, ErrorTextsOfTheLibrary) {
    TVCertMgrVerba manager(0, libraries);
    EXPECT_EQ(libraries.ErrorText(verba_code::KeyNotLoaded), "Ключ не загружен");
    EXPECT_EQ(libraries.ErrorText(0xE07FFFFF), "Неизвестная ошибка");
}

TEST_F(VerbaTest, SigningWithAGivenCertificateNeedsTheExtendedLibrary) {
    test::ScopedEnv oldPki{"VARDEX_VERBA_STANDIN_VPKI1_VERSION", "3.2.217.0"};
    TVCertMgrVerba manager(0, libraries);
    std::string signature;
    EXPECT_EQ(Message([&] { manager.SignData("x", manager.ActiveCert(), true, false, signature); }),
              "Отсутствует библиотека sigdecr_ex.dll");
    manager.SignData("x", "", true, false, signature);
    EXPECT_FALSE(signature.empty());
}

TEST_F(VerbaTest, TheIdentityStepTakesTheActiveCertificateWithoutASerial) {
    test::ScopedEnv folder{"VARDEX_VERBA_DIR", kStandinLibs};
    SettingsStore settings;
    settings.set(keys::SkziType, "2");
    OperatorIdentity identity;
    ReadOperatorIdentity(settings, RunMode::Service, identity);
    ASSERT_TRUE(identity.certMgr);
    EXPECT_EQ(identity.certMgr->ProviderKind(), 2);
    EXPECT_EQ(identity.certMgr->ActiveCert(), test::TestCerts().org256.der);
    EXPECT_EQ(identity.operatorName, "ООО \"Ромашка, Лютик\"");
    EXPECT_FALSE(identity.operatorInn.empty());
    EXPECT_FALSE(identity.signingCertInfo.serial.empty());

    std::filesystem::remove(directory.file("own-key-01/key.pem"));
    try {
        ReadOperatorIdentity(settings, RunMode::Service, identity);
        ADD_FAILURE() << "no active certificate";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "В справочнике сертификатов не найден активный сертификат");
    }
}

}  // namespace
}  // namespace vardex
