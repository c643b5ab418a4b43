/*
 * Tests SystemdServiceManager through a RecordingCommandRunner, which keeps each command line it
 * is given and returns answers set per verb, plus a temporary folder used as the units folder.
 * Installing writes the unit file with mode 0644, then runs daemon-reload and enable. Removing
 * asks show for the state, stops only a running service, disables it, deletes the unit and
 * reloads. With shipped units, the package's file is only enabled or disabled. Failures pass
 * systemctl's output to the report callback unless the call is silent, and bad names are refused
 * before any command runs.
 */
#include "service/systemd_service_manager.h"
#include "common/files.h"
#include "recording_command_runner.h"
#include "service/service_identity.h"
#include "service/service_unit.h"
#include "support/temp_dir.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace vardex {
namespace {

constexpr const char* kExe = "/opt/vardex/vardex";
const std::string kUnit = "SrvVardex.service";
// Every command that changes state is expected with this prefix.
const std::string kCtl = "systemctl --no-ask-password ";
// The state query is expected without --no-ask-password and with both properties in this order.
const std::string kShow =
    "systemctl show --property=LoadState --property=ActiveState SrvVardex.service";

class SystemdServiceManagerTest : public ::testing::Test {
protected:
    SystemdServiceManagerTest() {
        // Reports are collected so tests can check what a user would be told; an empty list means
        // nothing was reported.
        m_manager.setReport([this](const std::string& text) { m_reports.push_back(text); });
    }
    std::string unitPath() const { return m_units.file(kUnit); }
    void writeUnit() const { m_units.write(kUnit, "[Service]\n"); }
    bool unitExists() const { return std::filesystem::exists(unitPath()); }

    test::TempDir m_units;
    test::RecordingCommandRunner m_runner;
    // m_units and m_runner are declared before m_manager, so they exist when it is constructed.
    // The "/srv/reestr" list reappears in the expected ServiceUnitText.
    SystemdServiceManager m_manager{m_runner, {"/srv/reestr"}, m_units.path()};
    std::vector<std::string> m_reports;
};

TEST_F(SystemdServiceManagerTest, InstallWritesTheUnitThenReloadsAndEnables) {
    // With umask 077, a file created with the default mode would be 0600. The 0644 check therefore
    // shows the manager sets the mode itself. The mask is restored right after the call.
    const mode_t oldMask = ::umask(077);
    const bool installed = m_manager.InstallProgramService(kExe, kServiceName, "Описание", false);
    ::umask(oldMask);

    EXPECT_TRUE(installed);
    EXPECT_EQ(ReadFileData(unitPath()), ServiceUnitText(kExe, "Описание", {"/srv/reestr"}));
    struct stat st {};
    ASSERT_EQ(::stat(unitPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    // Writing the unit runs no command, and daemon-reload comes before enable so systemd sees the
    // new file.
    EXPECT_EQ(m_runner.commands(),
              (std::vector<std::string>{kCtl + "daemon-reload", kCtl + "enable " + kUnit}));
    EXPECT_TRUE(m_reports.empty());
}

TEST_F(SystemdServiceManagerTest, InstallFailuresAreReportedUnlessSilent) {
    // The three failures are: a units folder that cannot be written, where the path is reported;
    // enable refused with text; and daemon-reload failing with no text, where the exit code is
    // reported instead.
    const struct {
        const char* what;
        std::string unitsFolder;
        std::string failingVerb;
        CommandResult answer;
        std::string reported;
    } cases[] = {
        {"units folder missing", "/nonexistent/units", "", {}, "/nonexistent/units/SrvVardex"},
        {"enable refused",
         "",
         "enable",
         {1, "Failed to enable unit: Access denied\n"},
         "Не удалось установить службу SrvVardex: Failed to enable unit: Access denied"},
        {"reload fails quietly",
         "",
         "daemon-reload",
         {1, ""},
         "Не удалось установить службу SrvVardex: systemctl завершилась с кодом 1"},
    };
    for (const auto& c : cases) {
        // Silent must suppress the report but not change the false result.
        for (const bool silent : {false, true}) {
            // A fresh folder and runner for each run keep answers and recorded commands from
            // carrying over between iterations.
            test::TempDir units;
            test::RecordingCommandRunner runner;
            if (!c.failingVerb.empty()) {
                runner.answer(c.failingVerb, c.answer);
            }
            SystemdServiceManager manager(runner, {},
                                          c.unitsFolder.empty() ? units.path() : c.unitsFolder);
            std::vector<std::string> reports;
            manager.setReport([&](const std::string& text) { reports.push_back(text); });

            EXPECT_FALSE(manager.InstallProgramService(kExe, kServiceName, "d", silent)) << c.what;
            if (silent) {
                EXPECT_TRUE(reports.empty()) << c.what;
            } else {
                ASSERT_EQ(reports.size(), 1u) << c.what;
                EXPECT_NE(reports[0].find(c.reported), std::string::npos) << reports[0];
            }
            // When the unit file cannot be written, no systemctl command runs at all.
            if (c.failingVerb.empty()) {
                EXPECT_TRUE(runner.commands().empty()) << c.what;
            }
        }
    }
}

TEST_F(SystemdServiceManagerTest, RefusesNamesThatLeaveTheUnitsFolder) {
    // Slashes, "..", empty names, a leading dot and a trailing @ are refused by install, remove
    // and query alike.
    for (const std::string name : {"../evil", "a/b", "", ".hidden", "tpl@"}) {
        EXPECT_FALSE(m_manager.InstallProgramService(kExe, name, "d", false)) << name;
        EXPECT_FALSE(m_manager.RemoveProgramService(name, false)) << name;
        EXPECT_FALSE(m_manager.QueryProgramService(name).exists) << name;
    }
    // No command ran and no file was created, inside the folder or beside it.
    EXPECT_TRUE(m_runner.commands().empty());
    EXPECT_TRUE(std::filesystem::is_empty(m_units.path()));
    EXPECT_FALSE(std::filesystem::exists(m_units.file("../evil.service")));
}

TEST_F(SystemdServiceManagerTest, RemoveStopsDisablesDeletesAndReloads) {
    writeUnit();
    // An active service forces remove to stop it before disabling.
    m_runner.answer("show", {0, "LoadState=loaded\nActiveState=active\n"});

    EXPECT_TRUE(m_manager.RemoveProgramService(kServiceName, false));
    // The unit is deleted between disable and daemon-reload, so the reload sees it gone.
    EXPECT_EQ(m_runner.commands(),
              (std::vector<std::string>{kShow, kCtl + "stop " + kUnit, kCtl + "disable " + kUnit,
                                        kCtl + "daemon-reload"}));
    EXPECT_FALSE(unitExists());
    EXPECT_TRUE(m_reports.empty());
}

// On a packaged system the package's unit is used as it is: installing enables it,
// removing stops and disables it, and neither writes nor deletes a unit file.
TEST_F(SystemdServiceManagerTest, APackagedUnitIsEnabledAndDisabledButNeverWritten) {
    test::TempDir shipped;
    shipped.write(kUnit, "[Service]\nUser=vardex\n");
    // The first folder in the list does not exist; the unit is still found in the second.
    m_manager.useShippedUnits({"/nonexistent", shipped.path()});

    EXPECT_TRUE(m_manager.InstallProgramService(kExe, kServiceName, "Описание", false));
    EXPECT_FALSE(unitExists());
    // Only enable runs: no file is written, so no reload is needed.
    EXPECT_EQ(m_runner.commands(), std::vector<std::string>{kCtl + "enable " + kUnit});

    m_runner.answer("show", {0, "LoadState=loaded\nActiveState=active\n"});
    EXPECT_TRUE(m_manager.RemoveProgramService(kServiceName, false));
    EXPECT_EQ(m_runner.commands(),
              (std::vector<std::string>{kCtl + "enable " + kUnit, kShow, kCtl + "stop " + kUnit,
                                        kCtl + "disable " + kUnit}));
    EXPECT_EQ(ReadFileData(shipped.file(kUnit)), "[Service]\nUser=vardex\n");
    EXPECT_TRUE(m_reports.empty());

    // A unit of its own that an earlier install wrote is still the one it manages.
    writeUnit();
    EXPECT_TRUE(m_manager.InstallProgramService(kExe, kServiceName, "Описание", false));
    EXPECT_EQ(ReadFileData(unitPath()), ServiceUnitText(kExe, "Описание", {"/srv/reestr"}));
}

TEST_F(SystemdServiceManagerTest, RemoveOfAStoppedServiceDoesNotStopIt) {
    writeUnit();
    // failed does not count as running, so no stop command is sent.
    m_runner.answer("show", {0, "LoadState=loaded\nActiveState=failed\n"});

    EXPECT_TRUE(m_manager.RemoveProgramService(kServiceName, true));
    EXPECT_EQ(m_runner.commands(),
              (std::vector<std::string>{kShow, kCtl + "disable " + kUnit, kCtl + "daemon-reload"}));
    EXPECT_FALSE(unitExists());
}

TEST_F(SystemdServiceManagerTest, RemoveKeepsTheUnitWhenItCannotBeStoppedOrDisabled) {
    // Each verb fails in turn against a fresh runner. The unit must survive, and the failing verb
    // must be the last command, so nothing runs after a failure. Both runs report into the
    // fixture's list, which is checked after the loop.
    for (const char* verb : {"stop", "disable"}) {
        test::RecordingCommandRunner runner;
        SystemdServiceManager manager(runner, {}, m_units.path());
        manager.setReport([this](const std::string& text) { m_reports.push_back(text); });
        writeUnit();
        runner.answer("show", {0, "LoadState=loaded\nActiveState=active\n"});
        runner.answer(verb, {1, "Access denied"});

        EXPECT_FALSE(manager.RemoveProgramService(kServiceName, false)) << verb;
        EXPECT_TRUE(unitExists()) << verb;
        EXPECT_NE(runner.commands().back().find(verb), std::string::npos) << verb;
    }
    EXPECT_EQ(m_reports,
              (std::vector<std::string>{"Не удалось остановить службу SrvVardex: Access denied",
                                        "Не удалось удалить службу SrvVardex: Access denied"}));
}

TEST_F(SystemdServiceManagerTest, RemoveOfAServiceThatIsNotThereFails) {
    // With no unit file, remove reports "not installed" and runs no command, not even show.
    EXPECT_FALSE(m_manager.RemoveProgramService(kServiceName, false));
    EXPECT_EQ(
        m_reports,
        (std::vector<std::string>{"Не удалось удалить службу SrvVardex: служба не установлена"}));
    EXPECT_TRUE(m_runner.commands().empty());
}

// Only active and reloading count as running. A loaded state means the service exists even without
// a file in the folder. If show fails, the unit file alone decides existence and running is false.
// The order of the properties in the output does not matter.
TEST_F(SystemdServiceManagerTest, QueryReadsTheLoadAndActiveStates) {
    const struct {
        bool unitFile;
        CommandResult show;
        bool exists;
        bool running;
    } cases[] = {
        {false, {0, "LoadState=not-found\nActiveState=inactive\n"}, false, false},
        {true, {0, "LoadState=loaded\nActiveState=inactive\n"}, true, false},
        {true, {0, "ActiveState=active\nLoadState=loaded\n"}, true, true},
        {true, {0, "LoadState=loaded\nActiveState=reloading\n"}, true, true},
        {true, {0, "LoadState=loaded\nActiveState=activating\n"}, true, false},
        {true, {0, "LoadState=loaded\nActiveState=failed\n"}, true, false},
        // Installed elsewhere than in our folder, still the same unit.
        {false, {0, "LoadState=loaded\nActiveState=active\n"}, true, true},
        // No systemd to ask: the unit file alone tells.
        {true, {1, "System has not been booted with systemd"}, true, false},
        {false, {1, ""}, false, false},
    };
    for (const auto& c : cases) {
        // The file is removed every round so a case without a unit file really has none.
        std::filesystem::remove(unitPath());
        if (c.unitFile) {
            writeUnit();
        }
        m_runner.answer("show", c.show);
        const ServiceState state = m_manager.QueryProgramService(kServiceName);
        EXPECT_EQ(state.exists, c.exists) << c.show.output;
        EXPECT_EQ(state.running, c.running) << c.show.output;
    }
}

// The error text is the prefix plus systemctl's output, with the trailing newline dropped. Silent
// hides only the report, not the error text.
TEST_F(SystemdServiceManagerTest, StartAndStopFailuresCarryWhatSystemctlSaid) {
    m_runner.answer("start", {1, "Job for SrvVardex.service failed.\n"});
    m_runner.answer("stop", {5, "Unit SrvVardex.service not loaded.\n"});
    for (const bool silent : {false, true}) {
        m_reports.clear();
        std::string errorText = "old";
        EXPECT_FALSE(m_manager.StartProgramService(kServiceName, errorText, silent));
        EXPECT_EQ(errorText,
                  "Не удалось запустить службу SrvVardex: Job for SrvVardex.service "
                  "failed.");
        EXPECT_FALSE(m_manager.StopProgramService(kServiceName, silent));
        const std::vector<std::string> reported{
            errorText,
            "Не удалось остановить службу SrvVardex: Unit SrvVardex.service not loaded."};
        EXPECT_EQ(m_reports, silent ? std::vector<std::string>() : reported);
    }

    m_runner.answer("start", {});
    std::string errorText = "old";
    EXPECT_TRUE(m_manager.StartProgramService(kServiceName, errorText, false));
    // On success the error text is cleared, not left as "old".
    EXPECT_EQ(errorText, "");
    EXPECT_EQ(m_runner.commands().back(), kCtl + "start " + kUnit);
}

}  // namespace
}  // namespace vardex
