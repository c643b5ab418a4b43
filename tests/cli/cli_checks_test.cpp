/*
 * Calls RunCommandLine in-process for the memo and update-check commands against fake HTTPS
 * servers, with output captured in string streams. The fixture makes TLS files in its own folder
 * and points the settings at their CA file and at a log. Each run saves the fixture's current
 * settings to vardex.ini first, so every change made between runs applies to the next run, and
 * anything a command stored is overwritten by the in-memory copy.
 */
#include "cli/cli.h"

#include "common/files.h"
#include "exchange_fixture.h"
#include "settings/settings_file.h"
#include "settings/settings_keys.h"
#include "support/fake_update_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

namespace vardex {
namespace {

using ::testing::HasSubstr;

// `vardex memo` and `vardex update-check` against the fake servers over HTTPS.
class CliChecks : public test::ExchangeTest {
protected:
    // tls is made from tlsFolder, which is declared earlier and so already exists.
    CliChecks() : tls(test::MakeTlsFiles(tlsFolder.path())) {
        settings.set(keys::FileLog, dir.file("vardex.log"));
        settings.set(keys::CaFile, tls.caCertificate);
    }

    // Clears both streams so each run's text stands alone; standard input is always empty.
    int run(const CommandArgs& args) {
        SaveSettings(settings, dir.file("vardex.ini"));
        out.str("");
        err.str("");
        std::istringstream in;
        return RunCommandLine(args, in, out, err);
    }

    void startSecureService(const std::vector<std::string>& args) {
        startService(args, &tls);
        // The ScopedEnv held in the optional keeps VARDEX_SERVICE_HTTPS_HOST set for the rest of
        // the test.
        secureHost.emplace("VARDEX_SERVICE_HTTPS_HOST", service->hostPort());
    }

    void startUpdateServer(const std::string& version) {
        const std::string package = dir.write("package", "package bytes");
        // Replaces any earlier update server. The package bytes are what a download must
        // reproduce, and UPDATEURL is pointed at the new server.
        updateServer = std::make_unique<test::FakeUpdateServer>(
            tls, dir.file("update.log"),
            std::vector<std::string>{"--version", version, "--package", package});
        settings.set(keys::UpdateUrl, updateServer->baseAddress());
    }

    test::TempDir tlsFolder;
    test::TlsFiles tls;
    std::optional<test::ScopedEnv> secureHost;
    std::unique_ptr<test::FakeUpdateServer> updateServer;
    std::ostringstream out;
    std::ostringstream err;
};

TEST_F(CliChecks, MemoExitsThreeWhileANewerMemoWaitsAndAcceptStoresIt) {
    startSecureService({"--doc-version", "4.12"});
    settings.set(keys::JottingCurrVersion, "4.11");
    // With 4.11 read and 4.12 on the server, memo reports the newer version and returns the
    // new-waiting code.
    EXPECT_EQ(run({"memo"}), kExitNewWaiting) << err.str();
    EXPECT_THAT(out.str(), HasSubstr("на сервере: 4.12\n"));
    EXPECT_THAT(out.str(), HasSubstr("Прочитанная версия: 4.11\n"));

    EXPECT_EQ(run({"memo", "--accept"}), kExitOk) << err.str();
    SettingsStore saved;
    LoadSettings(saved, dir.file("vardex.ini"));
    EXPECT_EQ(saved.get(keys::JottingCurrVersion), "4.12");
    // Without this, the next run's save would write 4.11 back from memory over the accepted value.
    settings.set(keys::JottingCurrVersion, "4.12");
    EXPECT_EQ(run({"memo"}), kExitOk) << err.str();
    EXPECT_EQ(mailCount(), 0);
}

TEST_F(CliChecks, AFailedMemoQueryIsOneLineAndExitOneAndStoresNothing) {
    startSecureService({"--fail", "getLastDumpDateEx:fault500"});
    settings.set(keys::JottingCurrVersion, "4.11");
    // Every getLastDumpDateEx call fails with HTTP 500. The command makes five requests, prints
    // one line, logs one entry and stores nothing despite --accept.
    EXPECT_EQ(run({"memo", "--accept"}), kExitFailure);
    EXPECT_EQ(err.str(),
              "Ошибка при запросе версии памятки оператору связи: HTTP/1.1 500 Internal Server "
              "Error\n");
    EXPECT_EQ(service->requestCount(), 5);
    SettingsStore saved;
    LoadSettings(saved, dir.file("vardex.ini"));
    EXPECT_EQ(saved.get(keys::JottingCurrVersion), "4.11");
    EXPECT_EQ(loggedStartingWith("Ошибка при запросе версии памятки").size(), 1u);
}

TEST_F(CliChecks, UpdateCheckExitCodesAndTheVerifiedDownload) {
    // With no UPDATEURL, the error names that key.
    EXPECT_EQ(run({"update-check"}), kExitFailure);
    EXPECT_THAT(err.str(), HasSubstr("UPDATEURL"));

    startUpdateServer("0.0.0.1");
    EXPECT_EQ(run({"update-check"}), kExitOk) << err.str();
    EXPECT_THAT(out.str(), HasSubstr("Версия на сервере обновлений: 0.0.0.1\n"));

    startUpdateServer("99.0.0.0");
    EXPECT_EQ(run({"update-check"}), kExitNewWaiting) << err.str();
    EXPECT_EQ(run({"update-check", "--download", dir.file("new")}), kExitNewWaiting) << err.str();
    EXPECT_EQ(ReadFileData(dir.file("new/vardex-linux-amd64.tar.gz")), "package bytes");

    // A two-part version is refused as a version number, quoted in the message, and the check
    // fails.
    startUpdateServer("1.7");
    EXPECT_EQ(run({"update-check"}), kExitFailure);
    EXPECT_EQ(err.str(),
              "Не удалось проверить наличие обновлений: Неверный номер версии: \"1.7\"\n");
}

}  // namespace
}  // namespace vardex
