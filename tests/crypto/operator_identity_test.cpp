/*
 * Tests how ReadOperatorIdentity turns two settings, the SKZI type and the certificate serial,
 * into the operator's name, INN, OGRN and e-mail plus a certificate manager, and how
 * CheckCertValidity decides that a certificate or its key has expired. The fixture gives each test
 * fresh user and computer stores, a clock fixed inside every certificate's validity, and a work
 * log in the test folder. Choose writes the two settings, and ErrorOf runs the read and returns
 * the thrown text. Service mode searches only the computer store and logs an expired certificate
 * instead of throwing, while application mode throws.
 */
#include "crypto/operator_identity.h"

#include "common/cp1251.h"
#include "common/date_time.h"
#include "common/files.h"
#include "crypto/cert_store.h"
#include "crypto/crypt_error.h"
#include "gost_fixture.h"
#include "log/work_log.h"
#include "settings/settings_keys.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace vardex {
namespace {

using test::GostCert;
using test::TestCerts;

class Identity : public testing::Test {
protected:
    test::TempStores stores;
    // Declared after stores because members are built in declaration order, so the reference binds
    // to a folder that already exists.
    const test::TempDir& dir = stores.dir();
    // A present moment inside every test certificate's validity and key period.
    test::ScopedClock clock{MakeLocal(2027, 1, 15, 12, 0, 0)};
    SettingsStore settings;
    OperatorIdentity identity;

    // Points the work log into the test folder so that Log reads only this test's entries;
    // TearDown restores the default name so later tests stop writing into this folder.
    void SetUp() override { SetWorkLogPath(dir.file("vardex.log")); }
    void TearDown() override { SetWorkLogPath("vardex.log"); }

    void Choose(const GostCert& cert) {
        settings.set(keys::SkziType, "1");
        settings.set(keys::CertSn, cert.serialHex);
    }
    // Returns the exception text, or "no error" on success, so one EXPECT_EQ covers both outcomes;
    // identity keeps whatever the read filled in before a throw.
    std::string ErrorOf(RunMode mode) {
        try {
            ReadOperatorIdentity(settings, mode, identity);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "no error";
    }
    // A log file that was never written reads as empty, which is how the tests see that nothing
    // was logged.
    std::string Log() {
        try {
            return Cp1251ToUtf8(ReadFileData(dir.file("vardex.log")));
        } catch (const FileError&) {
            return {};
        }
    }
};

TEST_F(Identity, ReportsWhatIsMissingInTheSettings) {
    struct Case {
        const char* type;
        const char* serial;
        std::string message;
    };
    // A type of 0, a non-number or a value too large for 32 bits all give the missing-type
    // message, so a large number is not wrapped round to a valid type; an unmatched serial is
    // quoted back as written.
    const Case cases[] = {
        {"", "", "Не указан тип СКЗИ !"},
        {"0", "AB", "Не указан тип СКЗИ !"},
        {"abc", "AB", "Не указан тип СКЗИ !"},
        {"4294967297", "AB", "Не указан тип СКЗИ !"},  // 1 when cut to 32 bits
        {"1", "", "Не указан  S/N сертификата !"},
        {"1", "de ad", "Не найден сертификат с S/N de ad"},
        {"2", "", "Не установлено СКЗИ Верба OW !"},
        {"3", "", "В справочнике сертификатов не найден активный сертификат"},
        {"7", "", "Неизвестный тип СКЗИ: 7 !"},
    };
    // Both settings are overwritten in every round, so no case inherits values from the one
    // before.
    for (const Case& c : cases) {
        settings.set(keys::SkziType, c.type);
        settings.set(keys::CertSn, c.serial);
        EXPECT_EQ(ErrorOf(RunMode::Application), c.message) << c.type << " " << c.serial;
    }
}

TEST_F(Identity, ReadsTheOperatorFromTheCertificateSubject) {
    struct Case {
        const GostCert* cert;
        std::string name, inn, ogrn, email;
    };
    // INNLE wins over INN; a name with a comma comes whole; OGRNIP stands for OGRN; CN
    // stands for a missing O.
    const Case cases[] = {
        {&TestCerts().org256, "ООО \"Ромашка, Лютик\"", "7712345678", "1027700132195",
         "noc@romashka.ru"},
        {&TestCerts().ip512, "Иванов Иван Иванович", "771234567890", "304770000123456",
         "ivanov@example.ru"},
        {&TestCerts().gost2001, "АО Связь", "005001234567", "1025000000017", ""},
    };
    for (const Case& c : cases) {
        // The GOST 2001 certificate has empty DER when the engine could not make it; its case is
        // skipped rather than failed.
        if (c.cert->der.empty()) {
            continue;
        }
        // Certificates from earlier rounds stay in the user store, so it is the serial that picks
        // among them.
        stores.addUser(*c.cert);
        Choose(*c.cert);
        ReadOperatorIdentity(settings, RunMode::Application, identity);
        EXPECT_EQ(identity.operatorName, c.name);
        EXPECT_EQ(identity.operatorInn, c.inn);
        EXPECT_EQ(identity.operatorOgrn, c.ogrn);
        EXPECT_EQ(identity.operatorEmail, c.email);
        ASSERT_TRUE(identity.certMgr);
        EXPECT_EQ(identity.certMgr->ActiveCert(), c.cert->der);
        EXPECT_EQ(identity.signingCertInfo.mask, cert_info::ForSigning);
        EXPECT_FALSE(identity.signingCertInfo.serial.empty());
    }
}

TEST_F(Identity, ServiceModeLooksOnlyInTheComputerStore) {
    stores.addUser(TestCerts().org256);
    Choose(TestCerts().org256);
    // The serial is padded with spaces, yet application mode still finds it, so the service
    // failure comes only from the store searched; its message repeats the setting as written,
    // hence the two spaces after S/N.
    settings.set(keys::CertSn, " " + TestCerts().org256.serialHex + " ");
    EXPECT_EQ(ErrorOf(RunMode::Service),
              "Не найден сертификат с S/N  " + TestCerts().org256.serialHex + " ");
    EXPECT_EQ(ErrorOf(RunMode::Application), "no error");

    // A certificate in the computer store is found in both modes.
    stores.addMachine(TestCerts().ip512);
    Choose(TestCerts().ip512);
    EXPECT_EQ(ErrorOf(RunMode::Service), "no error");
    EXPECT_EQ(identity.operatorInn, "771234567890");
    EXPECT_EQ(ErrorOf(RunMode::Application), "no error");
}

TEST_F(Identity, ExpiredCertificateStopsTheApplicationButOnlyLogsInTheService) {
    stores.addMachine(TestCerts().expired);
    Choose(TestCerts().expired);
    EXPECT_EQ(ErrorOf(RunMode::Application), "Истек срок действия сертификата !");
    EXPECT_EQ(identity.operatorName, "ООО Старое");  // filled all the same
    // Application mode throws without writing to the log.
    EXPECT_EQ(Log(), "");

    // Reset so the service run must fill the name again by itself.
    identity = OperatorIdentity();
    EXPECT_EQ(ErrorOf(RunMode::Service), "no error");
    EXPECT_EQ(identity.operatorName, "ООО Старое");
    EXPECT_NE(Log().find(" Ошибка проверки сертификата:Истек срок действия сертификата !\r\n"),
              std::string::npos)
        << Log();
}

TEST_F(Identity, ExpiredPrivateKeyIsReportedFirst) {
    stores.addUser(TestCerts().org256);
    Choose(TestCerts().org256);
    // July 2027 lies past the key usage period of org256, which ends 2027-06-01, but inside its
    // ten-year validity, so only the key check can fail.
    clock.clock().set(MakeLocal(2027, 7, 1));
    EXPECT_EQ(ErrorOf(RunMode::Application), "Истек срок действия закрытого ключа !");
}

// The ends are 64-bit seconds: 4,462,560,000 is beyond the signed 32-bit range and the negative
// values lie before 1970, so the comparison must not cut them down. A keyNotAfter of 0 means no
// key period, since the first case is not expired.
TEST(CertValidity, EndsAreComparedOverTheWholeRangeOfCertificateYears) {
    test::ScopedClock clock(MakeLocal(2027, 3, 10));
    const struct {
        std::int64_t notAfter;
        std::int64_t keyNotAfter;
        bool expired;
    } cases[] = {
        {4'462'560'000, 0, false},                 // 2111
        {253'402'300'799, 0, false},               // 9999
        {253'402'300'799, 4'462'560'000, false},   // both far ahead
        {-11'670'955'200, 0, true},                // 1600
        {253'402'300'799, -11'670'955'200, true},  // the key ended long ago
    };
    for (const auto& c : cases) {
        CertInfoRecord info;
        info.notAfter = c.notAfter;
        info.keyNotAfter = c.keyNotAfter;
        bool expired = false;
        try {
            CheckCertValidity(info);
        } catch (const CertExpiredError&) {
            expired = true;
        }
        EXPECT_EQ(expired, c.expired) << c.notAfter << " / " << c.keyNotAfter;
    }
}

// At the end second the check passes and one millisecond later it fails, so expiry means strictly
// after the end.
TEST(CertValidity, AnEndExactlyNowIsNotYetAnExpiry) {
    CertInfoRecord info;
    info.notAfter = 1800000000;
    const LocalTime end = UnixSecondsToLocal(info.notAfter);
    test::ScopedClock clock(end);
    EXPECT_NO_THROW(CheckCertValidity(info));
    clock.clock().set(end + std::chrono::milliseconds(1));
    EXPECT_THROW(CheckCertValidity(info), CertExpiredError);

    // The certificate now ends later, so the key's end at 1,800,000,000 decides, and its error
    // names the private key.
    info.notAfter = 1900000000;
    info.keyNotAfter = 1800000000;
    clock.clock().set(end);
    EXPECT_NO_THROW(CheckCertValidity(info));
    clock.clock().set(end + std::chrono::seconds(1));
    try {
        CheckCertValidity(info);
        ADD_FAILURE() << "an expired key passed";
    } catch (const CertExpiredError& e) {
        EXPECT_STREQ(e.what(), "Истек срок действия закрытого ключа !");
    }
}

}  // namespace
}  // namespace vardex
