/*
 * Tests RunInstaller, which acts on parsed /INSTALL, /UNINSTALL and /SILENT switches through a
 * service manager. It writes a result line to out on success or to err on failure and returns
 * kExitOk or kExitFailure. Most tests use RecordingServiceManager, which logs each call as text
 * and whose state and flags decide which steps succeed. The last two run SystemdServiceManager
 * over a RecordingCommandRunner and a temporary unit folder, checking the unit file and the exact
 * systemctl commands.
 */
#include "service/installer.h"
#include "cli/cli.h"
#include "common/files.h"
#include "recording_command_runner.h"
#include "recording_service_manager.h"
#include "service/service_identity.h"
#include "service/service_unit.h"
#include "service/systemd_service_manager.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace vardex {
namespace {

constexpr const char* kExe = "/opt/vardex/vardex";
// The install call as the recording manager logs it: executable path, service name and display
// name.
const std::string kInstallCall =
    std::string("install /opt/vardex/vardex SrvVardex ") + kServiceDisplayName;

struct Outcome {
    int exitCode;
    std::string out;
    std::string err;
};

class InstallerTest : public ::testing::Test {
protected:
    InstallerTest() {
        // Reports from the manager are collected so that tests can check what the administrator
        // would be told.
        m_manager.setReport([this](const std::string& text) { m_reports.push_back(text); });
    }
    Outcome run(const CommandArgs& args) {
        std::ostringstream out;
        std::ostringstream err;
        const int code = RunInstaller(ParseSwitches(args), m_manager, kExe, out, err);
        return {code, out.str(), err.str()};
    }

    test::RecordingServiceManager m_manager;
    std::vector<std::string> m_reports;
};

TEST_F(InstallerTest, InstallRegistersAndStartsTheService) {
    const Outcome outcome = run({"/INSTALL"});
    EXPECT_EQ(outcome.exitCode, kExitOk);
    EXPECT_EQ(m_manager.calls,
              (std::vector<std::string>{"query SrvVardex", kInstallCall, "start SrvVardex"}));
    EXPECT_EQ(outcome.out, "Служба SrvVardex установлена и запущена\n");
    EXPECT_EQ(outcome.err, "");
}

TEST_F(InstallerTest, InstallStopsARunningServiceFirst) {
    // The second value marks the service as running, so install must stop it before installing
    // again.
    m_manager.state = {true, true};
    // The switch is recognised in lower case and with a '-' prefix.
    EXPECT_EQ(run({"-install"}).exitCode, kExitOk);
    EXPECT_EQ(m_manager.calls, (std::vector<std::string>{"query SrvVardex", "stop SrvVardex",
                                                         kInstallCall, "start SrvVardex"}));
}

TEST_F(InstallerTest, UninstallStopsARunningServiceThenRemovesIt) {
    for (const bool running : {true, false}) {
        m_manager.calls.clear();
        m_manager.state = {true, running};
        // Uninstall stops the service only when it runs, removes it either way and prints the same
        // line.
        const Outcome outcome = run({"/UNINSTALL"});
        EXPECT_EQ(outcome.exitCode, kExitOk);
        std::vector<std::string> expected{"query SrvVardex"};
        if (running) {
            expected.push_back("stop SrvVardex");
        }
        expected.push_back("remove SrvVardex");
        EXPECT_EQ(m_manager.calls, expected);
        EXPECT_EQ(outcome.out, "Служба SrvVardex остановлена и удалена\n");
    }
}

// Each row makes one manager step fail and gives the err line and the report that failure must
// produce.
TEST_F(InstallerTest, AFailureEndsWithCode1AndALineUnlessSilent) {
    const struct {
        CommandArgs args;
        bool installs, starts, stops, removes;
        std::string line;
        std::string reported;
    } cases[] = {
        {{"/INSTALL"},
         false,
         true,
         true,
         true,
         "Служба SrvVardex не установлена\n",
         "install failed"},
        {{"/INSTALL"},
         true,
         false,
         true,
         true,
         "Служба SrvVardex установлена, но не запущена\n",
         "start failed"},
        {{"/UNINSTALL"},
         true,
         true,
         false,
         true,
         "Служба SrvVardex не остановлена и не удалена\n",
         "stop failed"},
        {{"/UNINSTALL"}, true, true, true, false, "Служба SrvVardex не удалена\n", "remove failed"},
    };
    for (const auto& c : cases) {
        for (const bool silent : {false, true}) {
            test::RecordingServiceManager manager;
            std::vector<std::string> reports;
            manager.setReport([&](const std::string& text) { reports.push_back(text); });
            manager.state = {true, true};
            manager.installs = c.installs;
            manager.starts = c.starts;
            // For /INSTALL, stopping is always allowed, so the failure comes from the flagged step
            // and not from stopping the running service first.
            manager.stops = c.stops || c.args[0] == "/INSTALL";
            manager.removes = c.removes;
            CommandArgs args = c.args;
            if (silent) {
                args.push_back("/SILENT");
            }
            std::ostringstream out;
            std::ostringstream err;
            EXPECT_EQ(RunInstaller(ParseSwitches(args), manager, kExe, out, err), kExitFailure)
                << c.line;
            // A failure writes nothing to out; /SILENT suppresses both the err line and the
            // report.
            EXPECT_EQ(out.str(), "") << c.line;
            EXPECT_EQ(err.str(), silent ? "" : c.line);
            EXPECT_EQ(reports, silent ? std::vector<std::string>() : std::vector{c.reported});
        }
    }
}

TEST_F(InstallerTest, ASwitchTheRegistrationDoesNotKnowEndsWithANote) {
    // A backslash prefix is not a recognised switch: nothing is called, the exit is OK and a
    // single note line is printed.
    for (const char* arg : {"\\INSTALL", "\\uninstall"}) {
        const Outcome outcome = run({arg});
        EXPECT_EQ(outcome.exitCode, kExitOk) << arg;
        EXPECT_TRUE(m_manager.calls.empty()) << arg;
        EXPECT_EQ(std::count(outcome.out.begin(), outcome.out.end(), '\n'), 1) << outcome.out;
        EXPECT_NE(outcome.out.find("ничего не сделано"), std::string::npos) << outcome.out;
    }
}

// The whole path down to the commands systemd would get.
TEST(InstallerWithSystemd, InstallWritesEnablesAndStartsTheUnit) {
    test::TempDir units;
    test::RecordingCommandRunner runner;
    SystemdServiceManager manager(runner, {"/srv/reestr"}, units.path());
    // The service is reported as not found and inactive, so no stop is issued before
    // daemon-reload, enable and start.
    runner.answer("show", {0, "LoadState=not-found\nActiveState=inactive\n"});
    std::ostringstream out;
    std::ostringstream err;

    EXPECT_EQ(RunInstaller(ParseSwitches({"/install", "/silent"}), manager, kExe, out, err),
              kExitOk);
    // The written unit must match ServiceUnitText for this executable, display name and slot
    // folder.
    EXPECT_EQ(ReadFileData(units.file("SrvVardex.service")),
              ServiceUnitText(kExe, kServiceDisplayName, {"/srv/reestr"}));
    EXPECT_EQ(runner.commands(),
              (std::vector<std::string>{
                  "systemctl show --property=LoadState --property=ActiveState SrvVardex.service",
                  "systemctl --no-ask-password daemon-reload",
                  "systemctl --no-ask-password enable SrvVardex.service",
                  "systemctl --no-ask-password start SrvVardex.service"}));
    EXPECT_EQ(out.str() + err.str(), "");
}

// A slot folder "/" would make the whole system writable for the service: the
// administrator is told why, and systemd gets no unit.
TEST(InstallerWithSystemd, ARootSlotFolderIsRefusedWithItsReason) {
    test::TempDir units;
    test::RecordingCommandRunner runner;
    SystemdServiceManager manager(runner, {"/srv/reestr", "/"}, units.path());
    std::vector<std::string> reports;
    manager.setReport([&](const std::string& text) { reports.push_back(text); });
    std::ostringstream out;
    std::ostringstream err;

    // Install fails because of the "/" slot folder; exactly one report must explain why.
    EXPECT_EQ(RunInstaller(ParseSwitches({"/install"}), manager, kExe, out, err), kExitFailure);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(
        reports[0].rfind("Не удалось установить службу SrvVardex: Корневую папку / нельзя", 0), 0u)
        << reports[0];
    EXPECT_EQ(err.str(), "Служба SrvVardex не установлена\n");
    // No unit file is written, and no command carrying --no-ask-password is run, so none of the
    // changing systemctl calls are made.
    EXPECT_FALSE(FileExists(units.file("SrvVardex.service")));
    for (const std::string& command : runner.commands()) {
        EXPECT_EQ(command.find("--no-ask-password"), std::string::npos) << command;
    }
}

}  // namespace
}  // namespace vardex
