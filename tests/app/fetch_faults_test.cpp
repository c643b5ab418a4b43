// Faults injected into whole runs of `vardex fetch`, and of the foreground loop where a
// long-lived process matters: each operation of the registry service failing in its own
// way or the service killed in the middle of an answer, the mail and FTP servers
// failing, and the slot folder, the file-size limit, the work log and vardex.ini failing
// under the cycle. Every run must write the work-log lines and send the mails that its
// failure calls for, leave no partial archive and a whole vardex.ini, and go on to the
// cycle's next step.
#include "common/cp1251.h"
#include "common/files.h"
#include "exchange_fixture.h"
#include "settings/settings_file.h"
#include "settings/settings_keys.h"
#include "settings/stored_password.h"
#include "vardex_process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <regex>
#include <thread>

namespace vardex {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kCode = "5eed";
constexpr const char* kLastDate = "1765432100";  // 11.12.2025 08:48:20 in Moscow
// An expected line that ends with this is matched by what comes before it.
constexpr std::string_view kAnyRest = "…";

// A loopback port on which nothing listens, for as long as the object lives: every
// connection to it is refused at once.
class RefusedPort {
public:
    RefusedPort() : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length), 0);
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = std::to_string(ntohs(address.sin_port));
    }
    ~RefusedPort() { ::close(m_fd); }
    RefusedPort(const RefusedPort&) = delete;
    RefusedPort& operator=(const RefusedPort&) = delete;

    const std::string& port() const { return m_port; }

private:
    int m_fd;
    std::string m_port;
};

class FetchFaults;

enum class Runner { Fetch, Loop };
// What the work-log file holds at the end: every line the run wrote; only those after
// the fault (its folder was removed); the lines it held before the run and then whole
// lines of the run up to the fault (its file reached the size limit); or nothing (it
// is not a file).
enum class LogFile { Whole, Tail, Head, None };

struct FaultCase {
    const char* name;
    Runner runner = Runner::Fetch;
    // Options of the fake service besides the code and the archive.
    std::vector<std::string> serviceArgs = {};
    bool noService = false;
    std::function<void(FetchFaults&)> arrange = {};
    // Done once during the run, as soon as `midRunWhen` holds.
    std::function<bool(FetchFaults&)> midRunWhen = {};
    std::function<void(FetchFaults&)> midRun = {};
    // Runs vardex; "{folder}" stands for the slot folder.
    std::vector<std::string> launcher = {};

    bool archiveSaved = true;
    bool codeIssued = true;
    // The run's work-log lines that must come, in this order, among its others;
    // "{archive}", "{ini}" and "{log}" stand for the saved archive, vardex.ini and the log.
    std::vector<std::string> lines = {};
    std::vector<std::string> mails = {};     // subjects, in the order they arrive
    std::vector<std::string> requests = {};  // operations the service got, in order
    LogFile log = LogFile::Whole;
    // A text the program must print exactly once (on standard error); "{log}" as above.
    std::string notice = {};
    // The fault leaves a folder where vardex.ini was.
    bool iniReplaced = false;
};

void PrintTo(const FaultCase& fault, std::ostream* out) {
    *out << fault.name;
}

std::vector<std::string> Repeated(int times, const std::string& line) {
    return std::vector<std::string>(size_t(times), line);
}

std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

bool Matches(const std::string& line, const std::string& expected) {
    if (expected.ends_with(kAnyRest)) {
        return line.starts_with(expected.substr(0, expected.size() - kAnyRest.size()));
    }
    return line == expected;
}

// The served archive is made once for every case.
std::unique_ptr<test::TempDir> g_archiveFolder;
std::string g_served;

class FetchFaults : public test::ExchangeTest, public testing::WithParamInterface<FaultCase> {
public:
    static void SetUpTestSuite() {
        g_archiveFolder = std::make_unique<test::TempDir>();
        // Large enough that half of it reaches the slot folder before the answer stops.
        test::MakeRegistryArchive(g_archiveFolder->file("served.zip"), 6000);
        g_served = g_archiveFolder->file("served.zip");
    }
    static void TearDownTestSuite() { g_archiveFolder.reset(); }

    FetchFaults() {
        stores.addMachine(test::TestCerts().org256);
        settings.set(keys::Slot(keys::Periodicity, 1), "0");
        settings.set(keys::Slot(keys::PeriodTime, 1), "60");
        settings.set(keys::Slot(keys::ReestrDir, 1), folder);
        settings.set(keys::TimeoutZ, "1");
        settings.set(keys::ReqData, "0");
        settings.set(keys::FileLog, logPath);
        settings.set(keys::Alive, "0");
        settings.set(keys::MailErr, "1");
        settings.set(keys::CountP, "2");
        settings.set(keys::RequeryCnt, "0");
    }

    void serve(std::vector<std::string> args) {
        args.insert(args.end(), {"--code", kCode, "--archive", g_served});
        startService(args);
    }

    // The work-log lines the program printed so far, without their time stamps.
    std::vector<std::string> printedLines() const {
        static const std::regex dated(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d (.*)$)");
        std::vector<std::string> lines;
        const std::string text = fs::exists(outputPath) ? ReadFileData(outputPath) : "";
        size_t begin = 0;
        for (size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1) {
            std::smatch match;
            const std::string line = text.substr(begin, end - begin);
            if (std::regex_match(line, match, dated)) {
                lines.push_back(match[1]);
            }
        }
        return lines;
    }

    bool printed(const std::string& start) const {
        for (const std::string& line : printedLines()) {
            if (line.starts_with(start)) {
                return true;
            }
        }
        return false;
    }

    // The log's lines without their time stamps; a last line without its line break
    // comes as it is.
    std::vector<std::string> logFileLines() const {
        std::vector<std::string> lines;
        if (!fs::is_regular_file(logPath)) {
            return lines;
        }
        const std::string text = Cp1251ToUtf8(ReadFileData(logPath));
        size_t begin = 0;
        for (size_t end; (end = text.find("\r\n", begin)) != std::string::npos; begin = end + 2) {
            lines.push_back(text.substr(begin + 20, end - begin - 20));
        }
        if (begin < text.size()) {
            lines.push_back("(torn) " + text.substr(begin));
        }
        return lines;
    }

    std::vector<std::string> files() const { return test::NamesInFolder(folder); }

    bool downloading() const {
        for (const std::string& name : files()) {
            if (name.starts_with(".vardex-archive-")) {
                return true;
            }
        }
        return false;
    }

    std::string archivePath() const {
        for (const std::string& name : files()) {
            if (name.starts_with("R_")) {
                return folder + "/" + name;
            }
        }
        return "(no archive)";
    }

    std::string expand(std::string line) const {
        for (const auto& [name, value] :
             {std::pair<std::string, std::string>{"{archive}", archivePath()},
              {"{ini}", iniPath},
              {"{log}", logPath},
              {"{folder}", folder}}) {
            if (const auto at = line.find(name); at != std::string::npos) {
                line.replace(at, name.size(), value);
            }
        }
        return line;
    }

    // How many of the expected lines came so far, in their order.
    size_t linesSeen(const std::vector<std::string>& expected) const {
        size_t seen = 0;
        for (const std::string& line : printedLines()) {
            if (seen < expected.size() && Matches(line, expand(expected[seen]))) {
                ++seen;
            }
        }
        return seen;
    }

    std::vector<std::string> operations() const {
        std::vector<std::string> names;
        for (int n = 1; service && n <= service->requestCount(); ++n) {
            names.push_back(service->piece(n, "operation"));
        }
        return names;
    }

    std::vector<std::string> mailSubjects() const {
        std::vector<std::string> subjects;
        for (int n = 1; smtp.hasMessage(n); ++n) {
            subjects.push_back(smtp.piece(n, "subject"));
        }
        return subjects;
    }

    std::vector<std::string> launcherOf(const FaultCase& fault) const {
        std::vector<std::string> launcher;
        for (const std::string& word : fault.launcher) {
            launcher.push_back(expand(word));
        }
        return launcher;
    }

    // Runs the case's process to its end (the loop: until every expected line came, then
    // SIGTERM) and returns its wait status.
    int run(const FaultCase& fault) {
        std::optional<test::ScopedEnv> fastLoop;
        std::vector<std::string> arguments = {"fetch", "--poll-interval", "1"};
        if (fault.runner == Runner::Loop) {
            // A poll and a resubmission a second apart.
            fastLoop.emplace("VARDEX_SOAK_SPEED", "60");
            arguments.clear();
        }
        const pid_t pid = test::SpawnVardex(arguments, outputPath, launcherOf(fault));
        bool midRunDone = !fault.midRun;
        bool stopSent = false;
        const auto deadline = std::chrono::steady_clock::now() + 40s;
        int status = -1;
        while (pid > 0 && ::waitpid(pid, &status, WNOHANG) == 0) {
            if (!midRunDone && fault.midRunWhen(*this)) {
                fault.midRun(*this);
                midRunDone = true;
            }
            if (fault.runner == Runner::Loop && !stopSent && midRunDone &&
                linesSeen(fault.lines) == fault.lines.size()) {
                ::kill(pid, SIGTERM);
                stopSent = true;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the run hangs";
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(20ms);
        }
        EXPECT_TRUE(midRunDone) << "the moment for the fault never came";
        return status;
    }

    using test::ExchangeTest::dir;
    using test::ExchangeTest::service;
    using test::ExchangeTest::settings;
    using test::ExchangeTest::smtp;

    RefusedPort refused;
    std::optional<test::TempDir> ftpRoot;
    std::optional<test::FakeFtpServer> ftp;
    std::optional<test::ScopedEnv> serviceHost;
    std::string folder = dir.file("registry");
    std::string logPath = dir.file("vardex.log");
    std::string iniPath = dir.file("vardex.ini");
    std::string outputPath = dir.file("run.out");
    size_t oldLogLines = 0;  // lines the log held before the run
};

TEST_P(FetchFaults, TheRunLogsAndMailsTheFaultAndGoesOnWithItsNextStep) {
    const FaultCase& fault = GetParam();
    if (!fault.noService) {
        serve(fault.serviceArgs);
    }
    if (fault.arrange) {
        fault.arrange(*this);
    }
    if (!fault.launcher.empty()) {
        // A container or chroot may forbid what the launcher does (a namespace, a mount).
        if (const std::string failure = test::LauncherFailure(launcherOf(fault));
            !failure.empty()) {
            GTEST_SKIP() << fault.launcher[0] << " cannot run here: " << failure;
        }
    }
    SaveSettings(settings, iniPath);
    const std::string iniBefore = ReadFileData(iniPath);

    const int status = run(fault);
    const std::string output = fs::exists(outputPath) ? ReadFileData(outputPath) : "";
    const auto printed = printedLines();
    SCOPED_TRACE(output);

    ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
    if (fault.runner == Runner::Fetch) {
        EXPECT_EQ(WEXITSTATUS(status), fault.archiveSaved ? 0 : 1);
    } else {
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(printed.empty() ? "" : printed.back(), "Остановка службы");
    }
    EXPECT_EQ(linesSeen(fault.lines), fault.lines.size())
        << "the next expected line: " << expand(fault.lines[linesSeen(fault.lines)]);
    EXPECT_EQ(mailSubjects(), fault.mails);
    if (!fault.noService) {
        EXPECT_EQ(operations(), fault.requests);
    }

    switch (fault.log) {
        case LogFile::Whole:
            EXPECT_EQ(logFileLines(), printed);
            break;
        case LogFile::Tail: {
            const auto logged = logFileLines();
            ASSERT_FALSE(logged.empty());
            ASSERT_LE(logged.size(), printed.size());
            EXPECT_TRUE(std::equal(logged.begin(), logged.end(), printed.end() - logged.size()));
            break;
        }
        case LogFile::Head: {
            auto logged = logFileLines();
            ASSERT_GE(logged.size(), oldLogLines);
            logged.erase(logged.begin(), logged.begin() + std::ptrdiff_t(oldLogLines));
            ASSERT_LE(logged.size(), printed.size());
            EXPECT_TRUE(std::equal(logged.begin(), logged.end(), printed.begin()))
                << testing::PrintToString(logged);
            break;
        }
        case LogFile::None:
            EXPECT_FALSE(fs::exists(logPath));
            break;
    }
    if (!fault.notice.empty()) {
        const std::string notice = expand(fault.notice);
        const auto first = output.find(notice);
        EXPECT_NE(first, std::string::npos) << notice;
        EXPECT_EQ(output.find(notice, first + 1), std::string::npos) << notice;
    }

    // The archive is there whole under its name, or nothing is.
    const auto saved = files();
    if (fault.archiveSaved) {
        ASSERT_EQ(saved.size(), 1u) << testing::PrintToString(saved);
        EXPECT_TRUE(saved[0].starts_with("R_") && saved[0].ends_with(".zip")) << saved[0];
        EXPECT_EQ(ReadFileData(folder + "/" + saved[0]), ReadFileData(g_served));
    } else {
        EXPECT_TRUE(saved.empty()) << testing::PrintToString(saved);
    }

    // vardex.ini is whole; the cycle changes only the keys of its request code, and the
    // code is no longer pending once the cycle is over.
    for (const std::string& name : test::NamesInFolder(dir.path())) {
        EXPECT_FALSE(name.starts_with(".vardex.ini.")) << name;
    }
    if (fault.iniReplaced) {
        EXPECT_TRUE(fs::is_directory(iniPath) && fs::is_empty(iniPath));
        return;
    }
    auto withoutCodeKeys = [](const SettingsStore& store) {
        std::vector<std::string> lines;
        for (const std::string& line : store.rawLines()) {
            if (!line.starts_with("LASTCODE")) {
                lines.push_back(line);
            }
        }
        return lines;
    };
    SettingsStore before;
    before.parse(iniBefore);
    SettingsStore loaded;
    ASSERT_NO_THROW(LoadSettings(loaded, iniPath));
    // As the file holds it, without the defaults a load fills in.
    SettingsStore after;
    after.parse(ReadFileData(iniPath));
    EXPECT_EQ(withoutCodeKeys(after), withoutCodeKeys(before));
    EXPECT_EQ(after.get(keys::LastCode), fault.codeIssued ? kCode : "");
    EXPECT_EQ(after.get(keys::LastCodeSlot), "");
}

const std::string kSaved = "Реестр получен и сохранен в файле {archive}";
const std::string kSubmitFailed = "Ошибка при отправке запроса: …";
const std::string kPollFailed =
    std::string("Ошибка при запросе результата по коду ") + kCode + " по причине:…";
const std::string kErrorMailed = "На email noc@operator.ru отправлено сообщение об ошибке";

void SetMailServerDown(FetchFaults& t) {
    t.settings.set(keys::SmtpPort, t.refused.port());
}

void SetDateCheck(FetchFaults& t) {
    t.settings.set(keys::ReqData, "1");
    t.settings.set(keys::LastDate, kLastDate);
}

void SetForwarding(FetchFaults& t) {
    t.settings.set(keys::MailRstr, "archive@operator.ru");
    t.settings.set(keys::Alive, "1");
    t.settings.set(keys::FtpServer, "127.0.0.1");
    t.settings.set(keys::FtpUserName, "registry");
    t.settings.set(keys::FtpPassword, EncodeStoredPassword("ftp-secret"));
}

const std::vector<FaultCase> kFaults = {
    {
        .name = "DateQueryAnsweredWithAFaultAndNoErrorMailsWanted",
        .serviceArgs = {"--fail", "getLastDumpDate:fault500"},
        .arrange =
            [](FetchFaults& t) {
                SetDateCheck(t);
                t.settings.set(keys::MailErr, "0");
            },
        .lines = {"Ошибка при запросе даты с сервера Роскомнадзора:…",
                  "Получен идентификатор запроса (5eed)",
                  "Запрошен новый реестр от 11.12.2025 08:48:20, код 5eed",
                  kSaved + " (дата выгрузки неизвестна, файл назван по текущему времени)"},
        .requests = {"getLastDumpDate", "sendRequest", "getResult"},
    },
    {
        // Someone else has made the folder for the report's attachments, open to all.
        .name = "ServiceRefusesEveryConnectionAndTheReportFolderIsTaken",
        .noService = true,
        .arrange =
            [](FetchFaults& t) {
                SetDateCheck(t);
                t.serviceHost.emplace("VARDEX_SERVICE_HOST", "127.0.0.1:" + t.refused.port());
                const std::string taken = t.dir.file("vardex-" + std::to_string(::getuid()));
                fs::create_directory(taken);
                fs::permissions(taken, fs::perms::all);
            },
        .archiveSaved = false,
        .codeIssued = false,
        .lines = Joined({{"Ошибка при запросе даты с сервера Роскомнадзора:…", kErrorMailed},
                         Repeated(5, kSubmitFailed),
                         {"На email noc@operator.ru НЕ отправлено сообщение об ошибке по причине: "
                          "Папка …"}}),
        .mails = {"Ошибка при запросе даты", "Ошибка при отправке запроса. Письмо 1"},
    },
    {
        .name = "SubmissionResetThenMalformedThenAccepted",
        .serviceArgs = {"--fail", "sendRequest:reset:1", "--fail", "sendRequest:malformed:1"},
        .lines = {kSubmitFailed, kSubmitFailed, "Получен идентификатор запроса (5eed)",
                  "Запрошен новый реестр, код 5eed", kSaved},
        .requests = {"sendRequest", "sendRequest", "sendRequest", "getResult"},
    },
    {
        .name = "PollAnswerMalformedOnceThenTheArchive",
        .serviceArgs = {"--fail", "getResult:malformed:1"},
        .arrange = [](FetchFaults& t) { t.settings.set(keys::Alive, "1"); },
        .lines = {kPollFailed, kSaved,
                  "На email noc@operator.ru отправлено сообщение об успешном результате"},
        .mails = {"Результат успешно получен и сохранен"},
        .requests = {"sendRequest", "getResult", "getResult"},
    },
    {
        .name = "PollResetInTheMiddleOfTheArchiveUntilGivenUp",
        .serviceArgs = {"--fail", "getResult:reset"},
        .archiveSaved = false,
        .lines = {kPollFailed, kPollFailed, kErrorMailed},
        .mails = {"Ошибка при запросе результата"},
        .requests = {"sendRequest", "getResult", "getResult"},
    },
    {
        .name = "ArchiveNotReadyUntilGivenUp",
        .serviceArgs = {"--not-ready", "100"},
        .archiveSaved = false,
        .lines = {"Реестр не получен по причине: Запрос обрабатывается",
                  "Реестр не получен по причине: Запрос обрабатывается",
                  "На email noc@operator.ru отправлено сообщение о неполучении реестра"},
        .mails = {"Реестр не получен"},
        .requests = {"sendRequest", "getResult", "getResult"},
    },
    {
        // The service comes back on its port; polls made while it was away fail too.
        .name = "ServiceKilledInTheMiddleOfTheArchive",
        .serviceArgs = {"--fail", "getResult:stall"},
        .arrange = [](FetchFaults& t) { t.settings.set(keys::CountP, "5"); },
        .midRunWhen = [](FetchFaults& t) { return t.downloading(); },
        .midRun =
            [](FetchFaults& t) {
                const int port = t.service->port();
                t.service->killAbruptly();
                t.serve({"--port", std::to_string(port)});
            },
        .lines = {kPollFailed, kSaved},
        .requests = {"getResult"},
    },
    {
        // With a single poll allowed, the first failed one gives up.
        .name = "ArchiveBeyondTheFileSizeLimitAndTheMailServerDown",
        .arrange =
            [](FetchFaults& t) {
                SetMailServerDown(t);
                t.settings.set(keys::CountP, "1");
            },
        .launcher = {"prlimit", "--fsize=32768", "--"},
        .archiveSaved = false,
        .lines = {std::string("Ошибка при запросе результата по коду ") + kCode +
                      " по причине:0 Не удалось записать файл …",
                  "На email noc@operator.ru НЕ отправлено сообщение об ошибке по причине: …"},
        .requests = {"sendRequest", "getResult"},
    },
    {
        // A file stands where the slot folder's parent should be, until it is removed.
        .name = "SlotFolderCannotBeCreatedAtFirst",
        .arrange =
            [](FetchFaults& t) {
                t.dir.write("blocked", "");
                t.folder = t.dir.file("blocked/registry");
                t.settings.set(keys::Slot(keys::ReestrDir, 1), t.folder);
                t.settings.set(keys::CountP, "3");
            },
        .midRunWhen = [](FetchFaults& t) { return t.printed("Ошибка при запросе результата"); },
        .midRun = [](FetchFaults& t) { fs::remove(t.dir.file("blocked")); },
        .lines = {std::string("Ошибка при запросе результата по коду ") + kCode +
                      " по причине:0 Не могу создать папку …",
                  kSaved},
        .requests = {"sendRequest", "getResult", "getResult"},
    },
    {
        // Mounted read-only for vardex alone, in a mount namespace of its own.
        .name = "SlotFolderReadOnly",
        .arrange = [](FetchFaults& t) { fs::create_directories(t.folder); },
        .launcher = {"unshare", "--map-root-user", "--mount", "sh", "-c",
                     "mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" && "
                     "exec \"$@\"",
                     "{folder}"},
        .archiveSaved = false,
        .lines = {std::string("Ошибка при запросе результата по коду ") + kCode +
                      " по причине:0 Не удалось создать файл в папке …",
                  kPollFailed, kErrorMailed},
        .mails = {"Ошибка при запросе результата"},
        .requests = {"sendRequest", "getResult", "getResult"},
    },
    {
        .name = "EveryMailAndTheFtpUploadFail",
        .arrange =
            [](FetchFaults& t) {
                SetForwarding(t);
                SetMailServerDown(t);
                t.settings.set(keys::FtpPort, t.refused.port());
            },
        .lines = {kSaved,
                  "На email archive@operator.ru НЕ отправлено сообщение с реестром {archive}: …",
                  "По параметрам FTP НЕ был успешно отправлен реестр {archive}",
                  "На email noc@operator.ru НЕ отправлено сообщение об успешном результате: …"},
        .requests = {"sendRequest", "getResult"},
    },
    {
        .name = "FtpFolderMissingButTheMailsGoOut",
        .arrange =
            [](FetchFaults& t) {
                SetForwarding(t);
                t.ftpRoot.emplace();
                t.ftp.emplace(t.ftpRoot->path(), t.dir.file("ftp.log"), "registry", "ftp-secret");
                t.settings.set(keys::FtpPort, std::to_string(t.ftp->port()));
                t.settings.set(keys::FtpDir, "/missing");
            },
        .lines = {kSaved, "На email archive@operator.ru отправлено сообщение с реестром {archive}",
                  "По параметрам FTP НЕ был успешно отправлен реестр {archive}",
                  "На email noc@operator.ru отправлено сообщение об успешном результате"},
        .mails = {"Реестр Роскомнадзора", "Результат успешно получен и сохранен"},
        .requests = {"sendRequest", "getResult"},
    },
    {
        .name = "LogFolderRemovedWhileTheLoopRuns",
        .runner = Runner::Loop,
        .serviceArgs = {"--not-ready", "1"},
        .arrange =
            [](FetchFaults& t) {
                t.logPath = t.dir.file("logs/vardex.log");
                t.settings.set(keys::FileLog, t.logPath);
            },
        .midRunWhen = [](FetchFaults& t) { return t.printed("Реестр не получен по причине"); },
        .midRun = [](FetchFaults& t) { fs::remove_all(t.dir.file("logs")); },
        .lines = {"Старт службы", "Реестр не получен по причине: Запрос обрабатывается", kSaved},
        .requests = {"sendRequest", "getResult", "getResult"},
        .log = LogFile::Tail,
    },
    {
        // The archive fits under the limit; the log, nearly full already, does not.
        .name = "LogReachesTheFileSizeLimit",
        .arrange =
            [](FetchFaults& t) {
                constexpr size_t kLimit = 1 << 20;
                const std::string line = "2026-12-01 00:00:00 " + std::string(78, '-') + "\r\n";
                std::string old;
                while (old.size() + line.size() <= kLimit - 60) {
                    old += line;
                    ++t.oldLogLines;
                }
                t.dir.write("vardex.log", old);
            },
        .launcher = {"prlimit", "--fsize=1048576", "--"},
        .lines = {kSaved},
        .requests = {"sendRequest", "getResult"},
        .log = LogFile::Head,
        .notice = "vardex: запись в лог {log} невозможна (файл не дописан); строки лога "
                  "теряются\n",
    },
    {
        .name = "LogIsDevFull",
        .arrange = [](FetchFaults& t) { t.settings.set(keys::FileLog, "/dev/full"); },
        .lines = {kSaved},
        .requests = {"sendRequest", "getResult"},
        .log = LogFile::None,
        .notice = "vardex: запись в лог /dev/full невозможна (это не обычный файл); строки "
                  "лога теряются\n",
    },
    {
        // Even root cannot save over a folder.
        .name = "SettingsFileReplacedByAFolderBeforeTheCodeIsSaved",
        .runner = Runner::Loop,
        .serviceArgs = {"--fail", "sendRequest:fault500:1"},
        .midRunWhen = [](FetchFaults& t) { return t.printed("Ошибка при отправке запроса: "); },
        .midRun =
            [](FetchFaults& t) {
                fs::remove(t.iniPath);
                fs::create_directory(t.iniPath);
            },
        .lines = {kSubmitFailed, "Получен идентификатор запроса (5eed)",
                  "Код запроса 5eed не сохранен в файле настроек {ini}: …", kErrorMailed,
                  "Запрошен новый реестр, код 5eed",
                  "Окончание запроса по коду 5eed не сохранено в файле настроек {ini}: …", kSaved},
        .mails = {"Ошибка при сохранении настроек"},
        .requests = {"sendRequest", "sendRequest", "getResult"},
        .iniReplaced = true,
    },
};

INSTANTIATE_TEST_SUITE_P(Faults, FetchFaults, testing::ValuesIn(kFaults),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vardex
