// `vardex fetch` and the foreground loop as an administrator runs them, against the fake
// registry service, the mail server and the FTP server on loopback.
#include "../monitor/prometheus_text.h"
#include "common/files.h"
#include "exchange_fixture.h"
#include "settings/settings_file.h"
#include "settings/settings_keys.h"
#include "settings/stored_password.h"
#include "support/fake_registry.h"
#include "support/zip_bytes.h"
#include "vardex_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

namespace vardex {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Fixture for running the built vardex binary: it serves a 500-entry archive, configures slot 1
// with its own folder, and keeps the settings in memory until fetch() writes them out. A test can
// therefore change any setting right up to each run.
class VardexRun : public test::ExchangeTest {
protected:
    // All member initializers, including `folder` and the environment guards below, run before
    // this body, so `folder` is already set when slot 1 is pointed at it.
    VardexRun() {
        archive = dir.file("served.zip");
        // The 500 entries are the figure the metrics and the shrink checks in the tests below
        // compare against.
        test::MakeRegistryArchive(archive, 500);
        stores.addMachine(test::TestCerts().org256);
        settings.set(keys::Slot(keys::Periodicity, 1), "0");
        settings.set(keys::Slot(keys::PeriodTime, 1), "60");
        // Slot 1's archives go to `folder`, which files() lists; every test reads its results from
        // there.
        settings.set(keys::Slot(keys::ReestrDir, 1), folder);
        settings.set(keys::TimeoutZ, "1");
        settings.set(keys::ReqData, "0");
        settings.set(keys::FileLog, dir.file("vardex.log"));
    }

    // Bare vardex on a desktop would open the tray application instead of the loop.
    test::ScopedEnv noX11{"DISPLAY", std::nullopt};
    test::ScopedEnv noWayland{"WAYLAND_DISPLAY", std::nullopt};

    // Writes the current settings to vardex.ini before every run, so a key set between two fetches
    // (DUMP_STRICT below) applies to the second. Standard error is merged into `output`. The
    // result is the program's exit code, which tests compare with 0, 1 and 2.
    int fetch(const std::string& arguments, std::string& output) {
        SaveSettings(settings, dir.file("vardex.ini"));
        return test::RunShell(VARDEX_BINARY " fetch " + arguments + " 2>&1", &output);
    }

    std::vector<std::string> files() const { return test::NamesInFolder(folder); }

    std::string archive;
    std::string folder = dir.file("registry");
};

// One full cycle with both forwarding routes on: the archive goes by mail to MAILRSTR and to the
// FTP server, and a success report is mailed as well.
TEST_F(VardexRun, FetchSavesForwardsAndReportsTheArchive) {
    test::TempDir ftpRoot;
    test::FakeFtpServer ftp(ftpRoot.path(), dir.file("ftp.log"), "registry", "ftp-secret");
    settings.set(keys::MailRstr, "archive@operator.ru");
    useFtpServer(ftp, "registry", EncodeStoredPassword("ftp-secret"));
    // With `--not-ready 1` the first poll is answered as still processing and the second carries
    // the archive, so both output lines below are expected.
    startService({"--archive", archive, "--not-ready", "1"});

    std::string output;
    EXPECT_EQ(fetch("--poll-interval 1", output), 0) << output;
    const auto saved = files();
    ASSERT_EQ(saved.size(), 1u) << output;
    const std::string path = folder + "/" + saved[0];
    EXPECT_EQ(ReadFileData(path), ReadFileData(archive));
    // The path of the saved archive must be the last thing printed.
    EXPECT_TRUE(output.ends_with("Реестр сохранен: " + path + "\n")) << output;
    EXPECT_NE(output.find(" Реестр не получен по причине: Запрос обрабатывается\n"),
              std::string::npos);
    EXPECT_NE(output.find(" Реестр получен и сохранен в файле " + path), std::string::npos);
    EXPECT_TRUE(logged("Реестр получен и сохранен в файле " + path));

    // The service records whether the signature on the first request checked out.
    EXPECT_EQ(service->piece(1, "signature_verified"), "1");
    // Two mails: the archive for MAILRSTR, then the success report.
    ASSERT_EQ(mailCount(), 2);
    EXPECT_EQ(smtp.piece(1, "subject"), "Реестр Роскомнадзора");
    EXPECT_EQ(smtp.piece(2, "subject"), "Результат успешно получен и сохранен");
    // The FTP copy lands under the same file name as the local one.
    EXPECT_EQ(ReadFileData(ftpRoot.file(saved[0])), ReadFileData(archive));
}

// A fetch by hand leaves its figures where monitoring looks: the metrics file, which keeps
// the schedule's other slot, and the plugin line of `vardex status --check`.
TEST_F(VardexRun, AFetchUpdatesTheMetricsFileAndTheStatusCheck) {
    // Slot 2 is scheduled but never fetched here; it exists so the metrics file must keep a slot
    // other than the one that ran.
    settings.set(keys::Slot(keys::StoragePeriod, 1), "0");
    settings.set(keys::Slot(keys::Periodicity, 2), "1");
    settings.set(keys::Slot(keys::PeriodTime, 2), "03:00");
    settings.set(keys::Slot(keys::ReestrDir, 2), dir.file("registry2"));
    settings.set(keys::Slot(keys::StoragePeriod, 2), "0");
    settings.set(keys::StartType, "2");
    settings.set(keys::Alive, "0");
    settings.set(keys::MailErr, "0");
    settings.set(keys::Email, "");
    settings.set(keys::MetricsFile, dir.file("vardex.prom"));
    startService({"--archive", archive, "--not-ready", "1"});

    std::string output;
    // ASSERT, because the metrics and status checks below need the archive that was saved.
    ASSERT_EQ(fetch("--poll-interval 1", output), 0) << output;
    ASSERT_EQ(files().size(), 1u);
    const std::string saved = folder + "/" + files()[0];
    const auto metrics = test::ReadPrometheusText(ReadFileData(dir.file("vardex.prom")));
    EXPECT_EQ(metrics.at("vardex_last_archive_entries{slot=\"1\"}"), 500);
    // Two polls: one not-ready answer from `--not-ready 1`, then the one that carried the archive.
    EXPECT_EQ(metrics.at("vardex_last_cycle_polls{slot=\"1\"}"), 2);
    // Slot 2 still has its figures after a run that touched only slot 1.
    EXPECT_EQ(metrics.at("vardex_given_up_cycles{slot=\"2\"}"), 0);

    std::string line;
    // Exit 0 is the plugin's OK. The perfdata `size=…B;;;0 polls=2;;;0` follows the
    // monitoring-plugin form label=value;warn;crit;min, with empty thresholds and a minimum of 0.
    EXPECT_EQ(test::RunShell(VARDEX_BINARY " status --check", &line), 0) << line;
    EXPECT_TRUE(line.starts_with("VARDEX OK - реестр от ")) << line;
    EXPECT_TRUE(
        line.ends_with(" size=" + std::to_string(FileSizeOf(saved)) + "B;;;0 polls=2;;;0\n"))
        << line;
}

// Next to an older archive the fetch logs what changed right after the saved archive, and
// once the archive has been forwarded and reported, ONSAVE runs with it.
TEST_F(VardexRun, FetchNextToAnOlderArchiveTellsWhatChangedAndRunsTheCommandAfter) {
    fs::create_directories(folder);
    const std::string older = folder + "/R_20200101000000.zip";
    test::MakeRegistryArchive(older, 450);  // the first 450 of the 500 served
    const std::string record = dir.file("onsave.txt");
    const std::string tool = dir.file("onsave.sh");
    // The script records its argument and the three VARDEX_ variables in `record`. It then prints
    // a line that must reappear in the log as "ONSAVE: reloaded".
    WriteFileData("#!/bin/sh\necho \"$1|$VARDEX_ARCHIVE|$VARDEX_SLOT|$VARDEX_PREVIOUS\" > '" +
                      record + "'\necho reloaded\n",
                  tool, true);
    // Without the execute bit the program could not start the script.
    fs::permissions(tool, fs::perms::owner_all);
    settings.set(keys::OnSave, tool);
    // ALIVE 1 turns on the success report, which is the line at saved + 2 and the only mail
    // expected below.
    settings.set(keys::Alive, "1");
    // No `--not-ready`, so the first poll already carries the archive.
    startService({"--archive", archive});

    std::string output;
    EXPECT_EQ(fetch("--poll-interval 1", output), 0) << output;
    std::string path;
    // The folder holds the older archive and the new one; the new one is whichever name differs
    // from `older`.
    for (const std::string& name : files()) {
        if (folder + "/" + name != older) {
            path = folder + "/" + name;
        }
    }
    ASSERT_FALSE(path.empty()) << output;
    const std::vector<std::string> lines = logLines();
    const auto saved = std::find(lines.begin(), lines.end(),
                                 "Реестр получен и сохранен в файле " + path +
                                     ". Со времени последней загрузки реестр НЕ изменился.");
    ASSERT_NE(saved, lines.end()) << output;
    // Makes sure the five lines after the match exist before they are dereferenced.
    ASSERT_LT(saved + 5, lines.end()) << output;
    EXPECT_EQ(*(saved + 1), "Изменения реестра: добавлено 50, удалено 0, изменено 0");
    EXPECT_EQ(*(saved + 2), "На email noc@operator.ru отправлено сообщение об успешном результате");
    EXPECT_TRUE((saved + 3)->starts_with("Подпись реестра проверена: Роскомнадзор"))
        << *(saved + 3);
    EXPECT_EQ(*(saved + 4), "Запущена команда ONSAVE: " + tool);
    EXPECT_EQ(*(saved + 5), "ONSAVE: reloaded");
    EXPECT_TRUE(logged("Команда ONSAVE завершена успешно"));
    // Both the argument and VARDEX_ARCHIVE are the new path, the slot is 1, and VARDEX_PREVIOUS is
    // the older archive the changes were counted against.
    EXPECT_EQ(ReadFileData(record), path + "|" + path + "|1|" + older + "\n");
    // MAILRSTR is not set here, so the success report is the only mail, and its body ends with the
    // change summary.
    ASSERT_EQ(mailCount(), 1);
    EXPECT_TRUE(smtp.piece(1, "body").ends_with(
        "\r\nИзменения реестра: добавлено 50, удалено 0, изменено 0"));
}

// A forged archive is kept, mailed and reported as any, but reaches nothing that acts on
// it: ONSAVE does not run, the administrator is mailed, the check is CRITICAL and the
// metrics say so. With DUMP_STRICT it is not saved at all.
TEST_F(VardexRun, AnArchiveWhoseSignatureFailsNeverReachesTheCommandAfter) {
    const std::string forged = dir.file("forged.zip");
    // 50 entries whose signature the archive helper spoils on purpose.
    test::MakeRegistryArchiveWith(forged, 50, {"--signature", "tampered"});
    const std::string record = dir.file("onsave.txt");
    const std::string tool = dir.file("onsave.sh");
    WriteFileData("#!/bin/sh\necho ran > '" + record + "'\n", tool, true);
    fs::permissions(tool, fs::perms::owner_all);
    settings.set(keys::OnSave, tool);
    settings.set(keys::Alive, "0");
    settings.set(keys::MetricsFile, dir.file("vardex.prom"));
    startService({"--archive", forged});

    std::string output;
    // Exit 0: without DUMP_STRICT the forged archive still counts as saved.
    EXPECT_EQ(fetch("--poll-interval 1", output), 0) << output;
    ASSERT_EQ(files().size(), 1u) << output;
    const std::vector<std::string> lines = logLines();
    const auto verdict = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with(
            "Подпись реестра не подтверждена: подпись не соответствует реестру");
    });
    EXPECT_NE(verdict, lines.end()) << output;
    // The script writes `record` as soon as it starts, so a missing file proves it never ran.
    EXPECT_FALSE(fs::exists(record)) << "ONSAVE ran for a forged archive";
    EXPECT_FALSE(logged("Запущена команда ONSAVE: " + tool));
    ASSERT_EQ(mailCount(), 1);
    EXPECT_EQ(smtp.piece(1, "subject"), "Подпись реестра не подтверждена");
    const auto metrics = test::ReadPrometheusText(ReadFileData(dir.file("vardex.prom")));
    EXPECT_EQ(metrics.at("vardex_last_archive_signature_verified{slot=\"1\"}"), 0);
    std::string line;
    // Exit 2 is the plugin's CRITICAL.
    EXPECT_EQ(test::RunShell(VARDEX_BINARY " status --check", &line), 2) << line;
    EXPECT_NE(line.find("подпись последнего реестра T1 не подтверждена"), std::string::npos)
        << line;

    // fetch() rewrites vardex.ini, so this run sees DUMP_STRICT. It fails with 1 and leaves the
    // count at the archive from the first run.
    settings.set(keys::DumpStrict, "1");
    EXPECT_EQ(fetch("--poll-interval 1", output), 1) << output;
    EXPECT_EQ(files().size(), 1u) << "DUMP_STRICT saved a forged archive";
    EXPECT_FALSE(fs::exists(record));
}

// A registry that lost most of its entries, or all of them, is saved and reported as any,
// but the filters keep what they have: ONSAVE does not run, the administrator is mailed
// and the check warns.
TEST_F(VardexRun, AShrunkenOrEmptyRegistryIsSavedButNeverReachesTheCommandAfter) {
    fs::create_directories(folder);
    // A 500-entry previous archive. With it, 100 entries is below half of what came before.
    test::MakeRegistryArchive(folder + "/R_20200101000000.zip", 500);
    const std::string record = dir.file("onsave.txt");
    const std::string tool = dir.file("onsave.sh");
    WriteFileData("#!/bin/sh\necho ran > '" + record + "'\n", tool, true);
    fs::permissions(tool, fs::perms::owner_all);
    settings.set(keys::OnSave, tool);
    settings.set(keys::Alive, "0");
    const struct {
        int entries;
        const char* problem;
    } cases[] = {
        {100, "в реестре 100 записей против 500 в предыдущем архиве, меньше 50 % прежнего"},
        {0, "в реестре нет ни одной записи"},
    };
    // `mails` keeps its count across cases because the mail server and its messages persist
    // through the loop. Each case must add exactly one mail.
    int mails = 0;
    for (const auto& c : cases) {
        // A separate served archive per case, named by its entry count.
        const std::string served = dir.file("served-" + std::to_string(c.entries) + ".zip");
        test::MakeRegistryArchive(served, c.entries);
        startService({"--archive", served});
        std::string output;
        EXPECT_EQ(fetch("--poll-interval 1", output), 0) << output;
        EXPECT_TRUE(logged(std::string("Реестр подозрительно мал: ") + c.problem +
                           ". Команда ONSAVE для этого архива не запускается"))
            << output;
        EXPECT_FALSE(fs::exists(record)) << "ONSAVE ran for " << c.problem;
        ASSERT_EQ(mailCount(), ++mails);
        EXPECT_EQ(smtp.piece(mails, "subject"), "Реестр подозрительно мал");
        std::string line;
        // Any non-zero exit is accepted; the test only requires that the check does not report OK.
        EXPECT_NE(test::RunShell(VARDEX_BINARY " status --check", &line), 0) << line;
        EXPECT_NE(line.find(std::string("последний реестр T1 подозрительно мал: ") + c.problem),
                  std::string::npos)
            << line;
    }
    // The older archive plus one saved archive per case: both shrunken registries are kept.
    EXPECT_EQ(files().size(), 3u);
}

TEST_F(VardexRun, FetchWithoutAnArchiveSaysSoAndFails) {
    // Every sendRequest is answered with an HTTP 500 fault, so no code is ever issued.
    startService({"--fail", "sendRequest:fault500"});
    std::string output;
    EXPECT_EQ(fetch("--poll-interval 1", output), 1) << output;
    EXPECT_TRUE(output.ends_with("Реестр не получен\n")) << output;
    // The service counted five submissions before the program gave up.
    EXPECT_EQ(service->requestCount(), 5);
    EXPECT_EQ(mailCount(), 2);  // the report of the fifth attempt

    // An out-of-range slot and a non-numeric interval each end with exit code 2.
    EXPECT_EQ(fetch("--slot 4", output), 2);
    EXPECT_EQ(fetch("--poll-interval x", output), 2);
}

TEST_F(VardexRun, FetchSavesAnyArchiveUnzipReadsButNoAnswerWithoutADump) {
    // A single poll is allowed, so the first unusable archive ends the run.
    settings.set(keys::CountP, "1");
    // The ZIP opens but holds no entries, so dump.xml is missing and nothing may be saved.
    startService({"--archive", dir.write("no-files.zip", test::EmptyZip())});
    std::string output;
    EXPECT_EQ(fetch("--poll-interval 1", output), 1) << output;
    EXPECT_NE(output.find("В полученном архиве реестра нет файла dump.xml"), std::string::npos)
        << output;
    EXPECT_EQ(output.find("Реестр получен и сохранен"), std::string::npos) << output;
    EXPECT_TRUE(files().empty()) << output;

    // The same archive with its local time fields shifted must still be saved byte for byte.
    const std::string skewed =
        dir.write("skewed.zip", test::WithSkewedLocalTime(ReadFileData(archive)));
    startService({"--archive", skewed});
    EXPECT_EQ(fetch("--poll-interval 1", output), 0) << output;
    const auto saved = files();
    ASSERT_EQ(saved.size(), 1u) << output;
    EXPECT_EQ(ReadFileData(folder + "/" + saved[0]), ReadFileData(skewed));
}

// The whole cycle with provider type 2: the stand-in Verba-OW library signs (its key
// loaded only after the first attempt), and the service checks the signature with openssl.
TEST_F(VardexRun, FetchSignsThroughTheVerbaLibraries) {
    const std::string directory = dir.file("verba-certs");
    // Builds the certificate directory the signing library reads, from the same org256 certificate
    // the machine store has.
    test::MakeVerbaDirectory(directory, test::TestCerts().org256);
    test::ScopedEnv libraries{"VARDEX_VERBA_DIR", VARDEX_VERBA_STANDIN_LIBS};
    test::ScopedEnv certificates{"VARDEX_VERBA_STANDIN_DIR", directory};
    // The first signing attempt fails. Exit 0 below then shows the cycle signed on a later
    // attempt.
    test::ScopedEnv keyNotLoaded{"VARDEX_VERBA_STANDIN_FAIL_SIGN", "first"};
    settings.set(keys::SkziType, "2");
    settings.set(keys::CertSn, "");
    startService({"--archive", archive});

    std::string output;
    EXPECT_EQ(fetch("--poll-interval 1", output), 0) << output;
    EXPECT_EQ(service->piece(1, "signature_verified"), "1");
    const auto saved = files();
    ASSERT_EQ(saved.size(), 1u) << output;
    EXPECT_EQ(ReadFileData(folder + "/" + saved[0]), ReadFileData(archive));
}

// Starts vardex with the arguments, waits until `ready` holds, sends SIGTERM and returns
// how long the process took to end; its exit status goes to `status`.
std::chrono::milliseconds StopWhen(const std::vector<std::string>& arguments,
                                   const std::string& outputPath,
                                   const std::function<bool()>& ready, int& status) {
    // A return of 0 means no process was started. The function then returns a zero duration and
    // leaves `status` as the caller set it.
    const pid_t pid = test::SpawnVardex(arguments, outputPath);
    if (pid == 0) {
        return {};
    }
    // Up to 30 s for the condition. If it never holds, the expectation below fails but SIGTERM is
    // still sent.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!ready() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(ready()) << ReadFileData(outputPath);
    // The measured time starts just before SIGTERM, so it covers only how long the stop took.
    const auto stopAt = std::chrono::steady_clock::now();
    kill(pid, SIGTERM);
    // Polls without blocking every 20 ms for up to 10 s.
    while (waitpid(pid, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() - stopAt < 10s) {
        std::this_thread::sleep_for(20ms);
    }
    const auto took = std::chrono::steady_clock::now() - stopAt;
    // A process still alive after 10 s is killed and reaped. The returned time of at least 10 s
    // then fails the caller's bound.
    if (took >= 10s) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(took);
}

TEST_F(VardexRun, StopDuringADownloadEndsAtOnceAndLeavesNoPartialArchive) {
    // 20 000 entries make the answer long enough that the temporary file is seen before the stall.
    test::MakeRegistryArchive(archive, 20000);
    startService({"--archive", archive, "--fail", "getResult:stall"});
    // StopWhen spawns vardex directly rather than through fetch(), so the settings must be written
    // out here.
    SaveSettings(settings, dir.file("vardex.ini"));
    // The answer stops half-way through the archive and the line stays silent.
    auto partialArchive = [&] {
        for (const std::string& name : files()) {
            if (name.starts_with(".vardex-archive-")) {
                return true;
            }
        }
        return false;
    };
    int status = 0;
    const auto took =
        StopWhen({"fetch", "--poll-interval", "1"}, dir.file("fetch.out"), partialArchive, status);
    EXPECT_LT(took, 1500ms);
    // Exit 1 with an empty folder: the temporary file was removed and no archive counts as saved.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1)
        << ReadFileData(dir.file("fetch.out"));
    EXPECT_TRUE(files().empty()) << ReadFileData(dir.file("fetch.out"));
}

TEST_F(VardexRun, TheForegroundLoopStopsOnSigtermEvenInTheMiddleOfAPost) {
    // sendRequest never answers. The empty argument list runs the foreground loop.
    startService({"--fail", "sendRequest:stall"});
    SaveSettings(settings, dir.file("vardex.ini"));
    int status = 0;
    const auto took = StopWhen(
        {}, dir.file("loop.out"), [&] { return logged("Запрос подписан"); }, status);
    EXPECT_LT(took, 1500ms);
    // The loop ends with 0 on SIGTERM, unlike fetch.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << ReadFileData(dir.file("loop.out"));
    EXPECT_TRUE(logged("Остановка службы"));
    EXPECT_NE(ReadFileData(dir.file("loop.out")).find(" Старт службы\n"), std::string::npos);
}

// A stop while ONSAVE sleeps ends the command's whole group and the program within a few
// seconds, and neither the fetch nor the loop reports it as a success.
TEST_F(VardexRun, AStopWhileTheCommandAfterSavingRunsEndsBoth) {
    const std::string tool = dir.file("onsave.sh");
    // The script prints "reloading", which the test waits for, then sleeps long enough that only a
    // stop can end it before "reloaded".
    WriteFileData("#!/bin/sh\necho reloading\nsleep 120\necho reloaded\n", tool, true);
    fs::permissions(tool, fs::perms::owner_all);
    settings.set(keys::OnSave, tool);
    // A 600 s timeout cannot fire within the test, so the program's stop alone must end the
    // command.
    settings.set(keys::OnSaveTimeout, "600");
    // The same stop is checked once for `fetch` and once for the loop.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"fetch", "--poll-interval", "1"}, std::vector<std::string>{}}) {
        startService({"--archive", archive});
        SaveSettings(settings, dir.file("vardex.ini"));
        // The loop polls a minute after its request: on a clock sixty times as fast.
        test::ScopedEnv fast("VARDEX_SOAK_SPEED",
                             arguments.empty() ? std::optional<std::string>("60") : std::nullopt);
        int status = 0;
        const auto took = StopWhen(
            arguments, dir.file("run.out"), [&] { return logged("ONSAVE: reloading"); }, status);
        const std::string output = ReadFileData(dir.file("run.out"));
        EXPECT_LT(took, 3s) << output;
        EXPECT_TRUE(logged("Команда ONSAVE прервана: программа останавливается")) << output;
        EXPECT_FALSE(logged("ONSAVE: reloaded"));
        // system returns 256 when pgrep exits with 1, which means no `sleep 120` survived the
        // stop.
        EXPECT_EQ(system("pgrep -f '^sleep 120$' >/dev/null"), 256) << "the command lives on";
        // Only fetch reports the interrupted work with exit 1 and the message; the loop's exit
        // code is not checked.
        if (!arguments.empty()) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << output;
            EXPECT_NE(output.find("Работа остановлена до завершения"), std::string::npos) << output;
        }
        // Removing the log keeps the loop's checks from matching lines left by the fetch run.
        std::filesystem::remove(dir.file("vardex.log"));
    }
}

// Ctrl+C or SIGTERM ends `vardex lists` within a second, with the older lists as they
// were and nothing of its own left beside them.
TEST_F(VardexRun, AStopOfTheListsEndsThemAtOnceAndLeavesTheFolderAsItWas) {
    const std::string big = dir.file("R_big.zip");
    // 20 000 entries keep the lists run busy long enough to be interrupted mid-read.
    test::MakeRegistryArchive(big, 20000);
    const std::string out = dir.file("lists");
    std::string output;
    // A first, complete run with the 500-entry archive produces the lists that must survive the
    // interrupted runs.
    ASSERT_EQ(
        test::RunShell(VARDEX_BINARY " lists " + archive + " --out " + out + " 2>&1", &output), 0)
        << output;
    const std::string older = ReadFileData(out + "/urls.txt");
    // The output file is created before the listing is taken, so its own name is part of
    // `namesBefore`.
    dir.write("lists.out", "");
    const auto namesBefore = test::NamesInFolder(dir.path());
    for (const int signal : {SIGINT, SIGTERM}) {
        const pid_t pid = test::SpawnVardex({"lists", big, "--out", out}, dir.file("lists.out"));
        ASSERT_GT(pid, 0);
        // The run's own folder beside DIR appears before the reading starts.
        const auto pending = [&] {
            for (const std::string& name : test::NamesInFolder(dir.path())) {
                if (name.starts_with("lists.tmp-")) {
                    return true;
                }
            }
            return false;
        };
        // Polls every 5 ms for up to 10 s. The signal is sent even if the folder never appeared.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!pending() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
        }
        const auto stopAt = std::chrono::steady_clock::now();
        kill(pid, signal);
        int status = 0;
        // Blocking wait: the one-second bound below is what catches a run that does not stop.
        waitpid(pid, &status, 0);
        const auto took = std::chrono::steady_clock::now() - stopAt;
        const std::string said = ReadFileData(dir.file("lists.out"));
        EXPECT_LT(took, 1s) << said;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << signal << ": " << said;
        EXPECT_NE(said.find("Прервано, списки не записаны"), std::string::npos) << said;
        EXPECT_EQ(ReadFileData(out + "/urls.txt"), older);
        // Comparing the whole directory listing shows the temporary folder was removed.
        EXPECT_EQ(test::NamesInFolder(dir.path()), namesBefore) << said;
    }
}

}  // namespace
}  // namespace vardex
