/*
 * These tests run the status command with --check and --json against a program folder written by
 * the fixture. The fixture fixes the clock and the time zone, so the archive is always 7200
 * seconds old. Each status call saves the current settings and cycle record before running the
 * command, so changes a test makes first are what the command reads. The check output is a single
 * status line with performance data, and its exit code ranges from 0 for OK to 3 for UNKNOWN.
 */
#include "cli/cli.h"

#include "../monitor/json_reading.h"
#include "cli_run.h"
#include "common/date_time.h"
#include "exchange/after_save_command.h"
#include "monitor/cycle_record.h"
#include "monitor/monitor_facts.h"
#include "settings/settings_file.h"
#include "settings/settings_keys.h"
#include "settings/stored_password.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>

namespace vardex {
namespace {

using namespace std::chrono_literals;

// `vardex status --check` and `--json` over a program folder laid out by hand: complete
// settings for one slot, its archive two hours old and a cycle record whose last cycle
// saved it after three polls.
class CliStatusMonitoring : public ::testing::Test {
protected:
    CliStatusMonitoring() {
        // These are the settings for slot 1 and the common keys. The "settings incomplete" case
        // below clears one of them to make the set fail.
        const std::pair<std::string, std::string> values[] = {
            {keys::Slot(keys::Periodicity, 1), "0"},
            {keys::Slot(keys::PeriodTime, 1), "60"},
            {keys::Slot(keys::ReestrDir, 1), home.file("slot1")},
            {keys::Slot(keys::StoragePeriod, 1), "0"},
            {std::string(keys::FileLog), home.file("vardex.log")},
            {std::string(keys::TimeoutZ), "5"},
            {std::string(keys::SkziType), "1"},
            {std::string(keys::CertSn), "0A"},
            {std::string(keys::RequeryCnt), "0"},
            {std::string(keys::StartType), "2"},
            {std::string(keys::Alive), "0"},
            {std::string(keys::MailErr), "0"},
        };
        for (const auto& [key, value] : values) {
            settings.set(key, value);
        }
        // The slot folder must exist. The archive's write time is set two hours back, to match
        // lastArchiveTime in the record.
        std::filesystem::create_directories(home.file("slot1"));
        // The two-byte content is why lastArchiveSize is 2 and the performance data reads
        // "size=2B".
        archive = home.write("slot1/R_20270115100000.zip", "PK");
        test::SetLastWriteTime(archive, now - 2h);
        SlotCycles& slot = record.slot(1);
        slot.lastArchivePath = archive;
        slot.lastArchiveTime = UnixSeconds(now - 2h);
        slot.lastArchiveSize = 2;
        slot.lastAttemptTime = UnixSeconds(now - 2h);
        slot.lastResult = CycleResult::Saved;
        slot.lastCyclePolls = 3;
    }

    // Both files are rewritten on every call, so edits a case makes to settings or record take
    // effect in that run.
    test::CliResult status(const std::string& form) {
        SaveSettings(settings, home.file("vardex.ini"));
        WriteCycleRecord(record, home.file("vardex.cycles"));
        return test::RunCli({"status", form});
    }

    test::TempDir home;
    // Members are built in declaration order. home must come before programFolder, which reads
    // home.path(), and now must come before clock, which is built from it.
    test::ScopedEnv programFolder{"VARDEX_HOME", home.path()};
    test::ScopedTimeZone zone{"MSK-3"};
    const LocalTime now = MakeLocal(2027, 1, 15, 12, 0);
    test::ScopedClock clock{now};
    SettingsStore settings;
    CycleRecord record;
    std::string archive;
};

TEST_F(CliStatusMonitoring, CheckGivesEachExitCodeWithItsLine) {
    // age=7200s is the two hours. With no StaleHours set, the third age field reads 86400; with
    // StaleHours set to 1, it reads 3600.
    const std::string perf = " | age=7200s;;86400;0 size=2B;;;0 polls=3;;;0";
    struct Case {
        const char* name;
        std::function<void(SettingsStore&, CycleRecord&)> change;
        int exitCode;
        std::string line;
    };
    const Case cases[] = {
        {"fresh and saved", [](SettingsStore&, CycleRecord&) {}, 0,
         "VARDEX OK - реестр от 15.01.2027 10:00:00 (2 ч назад)" + perf},
        {"given up",
         [](SettingsStore&, CycleRecord& r) {
             r.slot(1).lastResult = CycleResult::GivenUp;
             r.slot(1).givenUpCycles = 1;
         },
         1,
         "VARDEX WARNING - реестр от 15.01.2027 10:00:00 (2 ч назад); реестр не получен в "
         "последнем цикле T1 (подряд: 1)" +
             perf},
        {"older than STALEHOURS",
         [](SettingsStore& s, CycleRecord&) { s.set(keys::StaleHours, "1"); }, 2,
         "VARDEX CRITICAL - реестр от 15.01.2027 10:00:00 (2 ч назад); реестр не обновлялся "
         "более 1 ч. | age=7200s;;3600;0 size=2B;;;0 polls=3;;;0"},
        {"settings incomplete", [](SettingsStore& s, CycleRecord&) { s.set(keys::StartType, ""); },
         2,
         "VARDEX CRITICAL - реестр от 15.01.2027 10:00:00 (2 ч назад); ошибка в настройках: "
         "Значение параметра \"Тип запуска\" не может быть пустым" +
             perf},
    };
    // Each case works on copies taken before its change, and restoring them afterwards makes every
    // case start from the fixture's state.
    for (const Case& c : cases) {
        const SettingsStore settingsBefore = settings;
        const CycleRecord recordBefore = record;
        c.change(settings, record);
        const test::CliResult result = status("--check");
        EXPECT_EQ(result.exitCode, c.exitCode) << c.name;
        EXPECT_EQ(result.out, c.line + "\n") << c.name;
        settings = settingsBefore;
        record = recordBefore;
    }
}

TEST_F(CliStatusMonitoring, AnOnSaveCommandThatCannotRunIsASettingsFault) {
    settings.set(keys::OnSave, "/nonexistent/notify");
    // The expected message comes from AfterSaveCommandProblem itself, so the check line must carry
    // exactly that text.
    const auto problem = AfterSaveCommandProblem(settings);
    ASSERT_TRUE(problem.has_value());
    const test::CliResult result = status("--check");
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out,
              "VARDEX CRITICAL - реестр от 15.01.2027 10:00:00 (2 ч назад); ошибка в настройках: " +
                  *problem + " | age=7200s;;86400;0 size=2B;;;0 polls=3;;;0\n");
}

TEST_F(CliStatusMonitoring, CheckIsUnknownWhenTheRecordCannotBeRead) {
    SaveSettings(settings, home.file("vardex.ini"));
    // A folder in place of the cycle record file makes reading fail. That gives exit code 3 and an
    // UNKNOWN line.
    ASSERT_EQ(::mkdir(home.file("vardex.cycles").c_str(), 0700), 0);
    const test::CliResult result = test::RunCli({"status", "--check"});
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_TRUE(result.out.starts_with("VARDEX UNKNOWN - состояние не прочитано: ")) << result.out;
    // The only line break is the last character, so the output is exactly one line.
    EXPECT_EQ(result.out.find('\n'), result.out.size() - 1);
}

TEST_F(CliStatusMonitoring, JsonCarriesTheCheckAndTheFactsButNoSecret) {
    // The passwords are stored encoded. The loop below checks that neither the plain prefix nor
    // the encoded forms appear in the JSON.
    settings.set(keys::SmtpPassword, EncodeStoredPassword("s3cr3t-smtp"));
    settings.set(keys::ProxyServer, "proxy.local");
    settings.set(keys::ProxyPort, "3128");
    settings.set(keys::ProxyPassword, EncodeStoredPassword("s3cr3t-proxy"));
    const test::CliResult result = status("--json");
    for (const std::string& secret : {std::string("s3cr3t"), EncodeStoredPassword("s3cr3t-smtp"),
                                      EncodeStoredPassword("s3cr3t-proxy")}) {
        EXPECT_EQ(result.out.find(secret), std::string::npos) << secret;
    }
    EXPECT_EQ(result.exitCode, 0);
    // ReadJson evaluates the expression over the parsed output as d. A next_run minus time of 0
    // means the slot's next run equals the report time.
    EXPECT_EQ(test::ReadJson(result.out,
                             "[d['check']['state'], d['check']['exit_code'], d['stale'], "
                             "d['newest_archive']['age_seconds'], d['slots'][0]['last_result'], "
                             "d['slots'][0]['next_run'] - d['time'], d['running'], "
                             "d['settings_findings']]"),
              "[\"OK\", 0, false, 7200, \"saved\", 0, false, []]");
}

}  // namespace
}  // namespace vardex
