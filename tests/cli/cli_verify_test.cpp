/*
 * These tests run the verify command on archives made by the fake registry. They check that it
 * prints the signer's certificate details, ends with a verdict line, and returns a matching exit
 * code. LastLine picks out that final line.
 */
#include "cli_run.h"
#include "support/fake_registry.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace vardex {
namespace {

std::string LastLine(const std::string& text) {
    // One trailing line break is ignored. For "a\nb\n", end is 3 and rfind from 2 finds 1, which
    // gives "b". For "b" alone, start is npos, start + 1 wraps to 0, and the result is the whole
    // text.
    const size_t end = text.ends_with('\n') ? text.size() - 1 : text.size();
    const size_t start = text.rfind('\n', end - 1);
    return text.substr(start == std::string::npos ? 0 : start + 1, end - (start + 1));
}

// The administrator's look at an archive: who signed it and whether it is the registry;
// the exit code says the same to a script.
TEST(CliVerify, PrintsTheSignerAndTheVerdictWithItsExitCode) {
    test::TempDir dir;
    test::ScopedEnv home("VARDEX_HOME", dir.path());
    // With the Moscow time zone fixed, the certificate's validity is printed with 03:00:00.
    test::ScopedTimeZone moscow("MSK-3");
    const std::string good = dir.file("good.zip");
    // Empty options give a correctly signed archive, while "--signature tampered" below gives one
    // whose signature does not match.
    test::MakeRegistryArchiveWith(good, 20, {});
    const test::CliResult verified = test::RunCli({"verify", good});
    EXPECT_EQ(verified.exitCode, kExitOk) << verified.err;
    for (const char* line :
         {"Подписавший: Роскомнадзор\n",
          "Владелец сертификата: Единая информационная система Роскомнадзора (RSOC01001)\n",
          "ОГРН: 1087746736296\n", "ИНН: 007705846236\n",
          "Сертификат действует: с 01.01.2020 03:00:00 по 01.01.2050 03:00:00\n",
          "Время подписи: ", "Алгоритм: "}) {
        EXPECT_NE(verified.out.find(line), std::string::npos) << line << verified.out;
    }
    EXPECT_TRUE(LastLine(verified.out).starts_with("Подпись реестра проверена: Роскомнадзор"))
        << verified.out;

    const std::string tampered = dir.file("tampered.zip");
    test::MakeRegistryArchiveWith(tampered, 20, {"--signature", "tampered"});
    const test::CliResult refused = test::RunCli({"verify", tampered});
    EXPECT_EQ(refused.exitCode, kExitFailure);
    EXPECT_TRUE(
        LastLine(refused.out)
            .starts_with("Подпись реестра не подтверждена: подпись не соответствует реестру"))
        << refused.out;

    // A missing archive fails with a "не найден" message on standard error.
    const test::CliResult missing = test::RunCli({"verify", dir.file("none.zip")});
    EXPECT_EQ(missing.exitCode, kExitFailure);
    EXPECT_NE(missing.err.find("не найден"), std::string::npos) << missing.err;

    for (const CommandArgs& wrong :
         {CommandArgs{"verify"}, CommandArgs{"verify", good, good}, CommandArgs{"verify", "--x"}}) {
        const test::CliResult usage = test::RunCli(wrong);
        EXPECT_EQ(usage.exitCode, kExitUsage);
        EXPECT_EQ(usage.err, "Использование: vardex verify АРХИВ\n");
    }
}

}  // namespace
}  // namespace vardex
