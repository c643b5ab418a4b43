/*
 * Tests VerifyRegistryArchive, which checks the signature dump.xml.sig over dump.xml inside a
 * registry archive and returns a SignatureVerdict. The verdict gives whether it verified, the
 * reason if not, the signer's details and the moment the certificate was judged at.
 * RegistrySignatureTrust builds the trust from settings: the signer OGRN expected, defaulting to
 * kRegistryOperatorOgrn, and an optional file of trusted roots. SignatureVerdictLine turns a
 * verdict into its log line. The archive helper's extra words choose the signature, the signer's
 * certificate and key, and the signing time.
 */
#include "exchange/registry_signature.h"

#include "common/files.h"
#include "gost_fixture.h"
#include "registry/dump_header.h"
#include "settings/settings_keys.h"
#include "support/fake_registry.h"
#include "support/temp_dir.h"
#include "support/zip_bytes.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vardex {
namespace {

std::string FakeSignerCert() {
    // The signer certificate the fake service uses by default, under the source tree that
    // VARDEX_SOURCE_DIR names.
    return std::string(std::getenv("VARDEX_SOURCE_DIR")) + "/tests/fakes/data/registry_signer.crt";
}

class RegistrySignature : public ::testing::Test {
protected:
    // An archive of the stand-in service's kind, with more words for the script.
    std::string archive(const std::string& name, const std::vector<std::string>& words = {}) {
        const std::string path = dir.file(name);
        test::MakeRegistryArchiveWith(path, 30, words);
        return path;
    }
    SignatureVerdict verify(const std::string& path) {
        // Trust is rebuilt from the current settings on every call, so a setting changed mid-test
        // applies to the next verify.
        return VerifyRegistryArchive(path, RegistrySignatureTrust(settings));
    }

    test::TempDir dir;
    SettingsStore settings;
};

TEST_F(RegistrySignature, TheRegistryOperatorsSignatureVerifiesAndTellsWhoSigned) {
    const SignatureVerdict verdict = verify(archive("good.zip"));
    ASSERT_TRUE(verdict.verified) << verdict.problem;
    ASSERT_TRUE(verdict.signer.has_value());
    EXPECT_EQ(verdict.signer->organisation, "Роскомнадзор");
    // With no DumpOgrn set, the signer must carry kRegistryOperatorOgrn.
    EXPECT_EQ(verdict.signer->ogrn, kRegistryOperatorOgrn);
    EXPECT_EQ(verdict.signer->inn, "007705846236");
    EXPECT_FALSE(verdict.signer->serial.empty());
    EXPECT_NE(verdict.signer->algorithm.find("GOST R 34.10-2012"), std::string::npos)
        << verdict.signer->algorithm;
    ASSERT_TRUE(verdict.signer->signingTime.has_value());
    // The signature carries a signing time, and the certificate is judged at that moment, not now.
    EXPECT_EQ(verdict.judgedAt, verdict.signer->signingTime);
    // rfind(prefix, 0) == 0 tests that the line starts with the prefix.
    EXPECT_EQ(SignatureVerdictLine(verdict).rfind("Подпись реестра проверена: Роскомнадзор, ОГРН "
                                                  "1087746736296, подписан ",
                                                  0),
              0u)
        << SignatureVerdictLine(verdict);
}

// Each way an archive can fail to be the registry says why.
TEST_F(RegistrySignature, AnythingButTheOperatorsSignatureOverThisDumpIsRefusedWithItsReason) {
    const test::GostCert& other = test::TestCerts().org256;
    const struct {
        const char* what;
        std::vector<std::string> words;
        std::string problem;
    } cases[] = {
        {"tampered", {"--signature", "tampered"}, "подпись не соответствует реестру"},
        {"unsigned", {"--signature", "none"}, "в архиве нет подписи dump.xml.sig"},
        {"noise", {"--signature", "noise"}, "подпись не читается"},
        {"another signer",
         {"--signer-cert", other.certPath, "--signer-key", other.keyPath},
         "реестр подписан не оператором реестра: ОГРН подписавшего 1027700132195, ожидается "
         "1087746736296"},
    };
    for (const auto& c : cases) {
        // Each case writes over case.zip before verifying it.
        const SignatureVerdict verdict = verify(archive("case.zip", c.words));
        EXPECT_FALSE(verdict.verified) << c.what;
        // Only the start of the reason is fixed; more detail may follow it.
        EXPECT_EQ(verdict.problem.rfind(c.problem, 0), 0u) << c.what << ": " << verdict.problem;
        // A refused verdict's line is the fixed prefix followed by the whole reason.
        EXPECT_EQ(SignatureVerdictLine(verdict),
                  "Подпись реестра не подтверждена: " + verdict.problem);
    }
    // An archive with no entries is refused for lacking dump.xml rather than for lacking the
    // signature.
    WriteFileData(test::EmptyZip(), dir.file("empty.zip"), true);
    EXPECT_EQ(verify(dir.file("empty.zip")).problem, "в архиве нет файла dump.xml");

    // The operator's OGRN is a setting, should the operator change.
    settings.set(keys::DumpOgrn, "1027700132195");
    // With DumpOgrn set to the other certificate's OGRN, the signer refused above is accepted.
    EXPECT_TRUE(verify(archive("other.zip",
                               {"--signer-cert", other.certPath, "--signer-key", other.keyPath}))
                    .verified);
}

// With trusted roots set, the signer's chain must lead to them.
TEST_F(RegistrySignature, WithRootsTheChainMustLeadToThem) {
    const std::string good = archive("good.zip");
    // The default signer certificate serves as the root, so its chain ends there.
    settings.set(keys::DumpRoots, FakeSignerCert());
    EXPECT_TRUE(verify(good).verified) << verify(good).problem;
    // An unrelated root fails the chain even though the signature itself is intact.
    settings.set(keys::DumpRoots, test::TestCerts().org256.certPath);
    const SignatureVerdict untrusted = verify(good);
    EXPECT_FALSE(untrusted.verified);
    EXPECT_NE(untrusted.problem.find("не ведет к доверенным корневым сертификатам"),
              std::string::npos)
        << untrusted.problem;
    // An unreadable roots file refuses the archive instead of skipping the chain check.
    settings.set(keys::DumpRoots, dir.file("missing.pem"));
    EXPECT_NE(verify(good).problem.find("не удалось прочитать доверенные корневые сертификаты"),
              std::string::npos);
}

// An archive of years ago verifies today: its certificate is judged at the signing time,
// though it expired long since; one signed after its certificate ended does not.
TEST_F(RegistrySignature, ACertificateIsJudgedAtTheSigningTimeNeverToday) {
    const test::GostCert& old = test::TestCerts().registry2015;
    ASSERT_FALSE(old.certPath.empty());
    const std::vector<std::string> signer = {"--signer-cert", old.certPath, "--signer-key",
                                             old.keyPath};
    std::vector<std::string> in2015 = signer;
    in2015.insert(in2015.end(), {"--faketime", "2015-06-01 12:00:00", "--update-time",
                                 "2015-06-01T14:00:00+03:00"});
    // The old certificate is the trusted root for both archives below.
    settings.set(keys::DumpRoots, old.certPath);
    const SignatureVerdict then = verify(archive("2015.zip", in2015));
    EXPECT_TRUE(then.verified) << then.problem;
    ASSERT_TRUE(then.judgedAt.has_value());
    // faketime starts the clock there and lets it run: the signing may come a moment later.
    EXPECT_GE(*then.judgedAt, *ParseDumpTime("2015-06-01T12:00:00Z"));
    EXPECT_LT(*then.judgedAt, *ParseDumpTime("2015-06-01T12:01:00Z"));

    // Signed with the same certificate at the real present, the signing time falls after the
    // certificate ended, so the verdict fails.
    const SignatureVerdict now = verify(archive("now.zip", signer));
    EXPECT_FALSE(now.verified);
    EXPECT_NE(now.problem.find("сертификат подписавшего не действовал на момент"),
              std::string::npos)
        << now.problem;
}

TEST(DumpTime, ReadsTheRegistrysTimesWithTheirOffsets) {
    const struct {
        const char* text;
        std::optional<std::int64_t> seconds;
    } cases[] = {
        {"2024-03-05T10:00:00+03:00", 1709622000},
        {"2024-03-05T07:00:00Z", 1709622000},
        {"2024-03-05T07:00:00.123Z", 1709622000},
        {"2024-03-05T10:00:00", 1709622000},  // no offset: Moscow time
        {"2024-03-05T02:00:00-05:00", 1709622000},
        {"2024-03-05 10:00:00", std::nullopt},
        {"2024-13-05T10:00:00", std::nullopt},
        {"2024-03-05T10:00:00+3", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        // Every accepted form is the same instant: 10:00 at +03:00, 07:00 Z and 02:00 at -05:00
        // are all 07:00 UTC, a missing offset means +03:00 and fractions of a second are dropped;
        // a blank for T, month 13, an offset without minutes and empty text give nothing.
        EXPECT_EQ(ParseDumpTime(c.text), c.seconds) << c.text;
    }
}

}  // namespace
}  // namespace vardex
