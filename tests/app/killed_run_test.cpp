// `vardex fetch` and the foreground loop killed outright (SIGKILL) in the middle of a
// cycle, and the run that comes after them, against the fake registry service.
#include "common/files.h"
#include "exchange_fixture.h"
#include "settings/settings_file.h"
#include "settings/settings_keys.h"
#include "vardex_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

namespace vardex {
namespace {

using namespace std::chrono_literals;

// The fake service is started with this code each time, and the resume message must name it.
constexpr const char* kCode = "5eed";
// Name prefix of an archive still being downloaded into the registry folder.
constexpr const char* kTempPrefix = ".vardex-archive-";

class KilledRun : public test::ExchangeTest {
protected:
    // Settings for slot 1 and the global keys are written to vardex.ini before any vardex process
    // starts, and the registry folder is created in advance.
    KilledRun() {
        // Large enough that a stalled answer leaves part of it on disk.
        test::MakeRegistryArchive(archive, 20000);
        stores.addMachine(test::TestCerts().org256);
        settings.set(keys::Slot(keys::Periodicity, 1), "0");
        settings.set(keys::Slot(keys::PeriodTime, 1), "60");
        settings.set(keys::Slot(keys::ReestrDir, 1), folder);
        settings.set(keys::TimeoutZ, "1");
        settings.set(keys::ReqData, "0");
        settings.set(keys::Alive, "0");
        settings.set(keys::MailErr, "0");
        settings.set(keys::CountP, "0");
        settings.set(keys::FileLog, dir.file("vardex.log"));
        SaveSettings(settings, iniPath);
        std::filesystem::create_directories(folder);
    }

    // Every service start gets the same code and archive, so a code left pending by a killed run
    // matches what the restarted service serves.
    void serve(std::vector<std::string> args = {}) {
        args.insert(args.end(), {"--code", kCode, "--archive", archive});
        startService(args);
    }

    // waitpid reaps the child, so it is gone before the test inspects files; a pid of zero or
    // below is skipped, since kill would then signal a whole process group.
    static void kill9(pid_t pid) {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
    }

    // A fetch that waits until `moment` holds (at most 30 seconds), then is killed.
    void killFetchWhen(const std::function<bool()>& moment) {
        const pid_t pid =
            test::SpawnVardex({"fetch", "--poll-interval", "1"}, dir.file("killed.out"));
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!moment() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
        }
        // Checked again after the loop, so a 30-second timeout fails with the process output.
        EXPECT_TRUE(moment()) << ReadFileData(dir.file("killed.out"));
        kill9(pid);
    }

    // Counts the service's requests, numbered from 1, whose operation matches; for a sendRequest
    // followed by two getResult calls, requests("getResult") is 2.
    int requests(const std::string& operation) const {
        int count = 0;
        for (int n = 1; n <= service->requestCount(); ++n) {
            count += service->piece(n, "operation") == operation;
        }
        return count;
    }

    std::vector<std::string> files() const { return test::NamesInFolder(folder); }

    // True while any partially downloaded archive is present in the folder.
    bool downloading() const {
        for (const std::string& name : files()) {
            if (name.starts_with(kTempPrefix)) {
                return true;
            }
        }
        return false;
    }

    // Reads vardex.ini from disk each time, so it shows what the last process actually saved.
    SettingsStore savedSettings() const {
        SettingsStore saved;
        LoadSettings(saved, iniPath);
        return saved;
    }

    // Both display variables are cleared for the spawned vardex processes.
    test::ScopedEnv noX11{"DISPLAY", std::nullopt};
    test::ScopedEnv noWayland{"WAYLAND_DISPLAY", std::nullopt};
    std::string archive = dir.file("served.zip");
    std::string folder = dir.file("registry");
    std::string iniPath = dir.file("vardex.ini");
};

TEST_F(KilledRun, TheNextFetchPollsTheCodeOfAKilledOneAndRemovesItsPartialArchive) {
    struct Moment {
        const char* what;
        std::vector<std::string> serviceArgs;
        std::function<bool()> reached;
    };
    // One kill while results are still not ready, one while the archive answer stalls with part of
    // it on disk.
    const std::vector<Moment> moments = {
        {"between polls",
         {"--not-ready", "1000"},
         [&] { return logged("Реестр не получен по причине: Запрос обрабатывается"); }},
        {"in the middle of the archive", {"--fail", "getResult:stall"}, [&] {
             return downloading();
         }}};
    for (const Moment& moment : moments) {
        serve(moment.serviceArgs);
        killFetchWhen(moment.reached);
        // The killed fetch must already have saved its pending code in slot 1.
        EXPECT_EQ(savedSettings().get(keys::LastCodeSlot), "1") << moment.what;

        serve();
        std::string output;
        // A fresh service without failures lets the next fetch finish.
        EXPECT_EQ(test::RunShell(VARDEX_BINARY " fetch --poll-interval 1 2>&1", &output), 0)
            << moment.what << "\n"
            << output;
        EXPECT_NE(
            output.find(std::string(" Возобновлен запрос результата по коду ") + kCode + " от "),
            std::string::npos)
            << moment.what << "\n"
            << output;
        // The pending code is resumed, so no new submission is sent.
        EXPECT_EQ(requests("sendRequest"), 0) << moment.what;
        const auto saved = files();
        ASSERT_EQ(saved.size(), 1u) << moment.what << testing::PrintToString(saved);
        EXPECT_TRUE(saved[0].starts_with("R_")) << saved[0];
        EXPECT_EQ(ReadFileData(folder + "/" + saved[0]), ReadFileData(archive));
        // After success the pending code is cleared.
        EXPECT_EQ(savedSettings().get(keys::LastCodeSlot), "") << moment.what;
        // Removed so the next moment again expects exactly one file.
        std::filesystem::remove(folder + "/" + saved[0]);
    }
}

// Kills at moments drawn from a fixed-seed sequence, so that a failure can be run again:
// during the submission, the polls, a slow download, the rename, retention and the saves
// of vardex.ini. After each kill the settings file is whole, every archive by its name is
// complete and the next fetch gets its archive.
TEST_F(KilledRun, AKillAtAnyMomentLeavesWholeFilesAndTheNextRunSucceeds) {
    // A storage period is saved for slot 1, so each run performs retention and may be killed
    // during it.
    settings.set(keys::Slot(keys::StoragePeriod, 1), "1");
    SaveSettings(settings, iniPath);
    // Chosen by run index in turn: a stalled submission, not-ready polls, a stalled result, and a
    // normal service.
    const std::vector<std::vector<std::string>> services = {
        {"--fail", "sendRequest:stall:1", "--stall-seconds", "1"},
        {"--not-ready", "1"},
        {"--fail", "getResult:stall:1", "--stall-seconds", "1"},
        {},
    };
    // A fixed seed gives the same delays, from 0 to 3000 ms, on every test run.
    std::mt19937 random(20261213);
    std::uniform_int_distribution<int> delayMs(0, 3000);
    const std::string served = ReadFileData(archive);
    constexpr int kRuns = 20;
    for (int run = 0; run < kRuns; ++run) {
        // Runs 4 to 7 and 12 to 15 start the foreground loop; for example run 5 gives 5/4 = 1,
        // odd, so a loop against services[1].
        const bool loop = run / 4 % 2 == 1;
        const auto& serviceArgs = services[size_t(run) % services.size()];
        const auto delay = std::chrono::milliseconds(delayMs(random));
        const std::string what = std::string(loop ? "loop" : "fetch") + " run " +
                                 std::to_string(run) + ", killed after " +
                                 std::to_string(delay.count()) + " ms";
        // Old archives for retention to delete (all but the newest).
        for (const char* name : {"R_20000101000000.zip", "R_20000102000000.zip"}) {
            const std::string old = folder + "/" + name;
            WriteFileAtomically(old, served);
            // Backdated by 30 days so retention finds them old.
            std::filesystem::last_write_time(
                old, std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 30));
        }

        serve(serviceArgs);
        const pid_t pid =
            test::SpawnVardex(loop ? std::vector<std::string>{}
                                   : std::vector<std::string>{"fetch", "--poll-interval", "1"},
                              dir.file("killed.out"));
        std::this_thread::sleep_for(delay);
        kill9(pid);

        SettingsStore saved;
        // The settings file must still parse after a kill at any moment.
        ASSERT_NO_THROW(LoadSettings(saved, iniPath)) << what;
        EXPECT_EQ(saved.get(keys::Slot(keys::ReestrDir, 1)), folder) << what;
        EXPECT_EQ(saved.get(keys::FileLog), dir.file("vardex.log")) << what;
        EXPECT_EQ(saved.get(keys::CountP), "0") << what;
        for (const std::string& name : files()) {
            if (name.starts_with("R_")) {
                // Any archive under its final R_ name must be complete.
                EXPECT_EQ(ReadFileData(folder + "/" + name), served) << what << ": " << name;
            }
        }
        // A saved code decides whether the next fetch resumes or submits anew.
        const bool pending = !saved.get(keys::LastCodeSlot).empty();

        serve();
        std::string output;
        EXPECT_EQ(test::RunShell(VARDEX_BINARY " fetch --poll-interval 1 2>&1", &output), 0)
            << what << "\n"
            << output;
        // A resumed run sends no submission, otherwise exactly one.
        EXPECT_EQ(requests("sendRequest"), pending ? 0 : 1) << what << "\n" << output;
        // The next fetch must leave no partial archive behind.
        EXPECT_FALSE(downloading()) << what << testing::PrintToString(files());
        for (const std::string& name : files()) {
            EXPECT_EQ(ReadFileData(folder + "/" + name), served) << what << ": " << name;
            // Every remaining file must equal the served archive; all are removed so the next run
            // starts from an empty folder.
            std::filesystem::remove(folder + "/" + name);
        }
    }
}

}  // namespace
}  // namespace vardex
