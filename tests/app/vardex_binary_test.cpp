#include "common/cp1251.h"
#include "common/files.h"
#include "gost_fixture.h"
#include "qt_test_app.h"
#include "service/instance_guard.h"
#include "service/start_failures.h"
#include "support/fake_servers.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

// The executable itself, as an administrator runs it.
TEST(VardexBinary, PrintsItsVersion) {
    FILE* pipe = popen(VARDEX_BINARY " --version", "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[128] = {};
    const size_t n = fread(buffer, 1, sizeof buffer - 1, pipe);
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(std::string(buffer, n), "vardex " VARDEX_VERSION "\n");
}

// On a desktop, bare vardex hands over to vardex-desktop beside it, with /hide when the
// autostart entry asked for it and settings exist; without it, it says how to get it.
TEST(VardexBinary, OnADesktopBareVardexHandsOverToTheDesktopProgram) {
    vardex::test::TempDir dir;
    std::filesystem::copy_file(VARDEX_BINARY, dir.file("vardex"));
    std::filesystem::permissions(dir.file("vardex"), std::filesystem::perms::owner_all);
    const std::string run =
        "cd " + dir.path() + " && env -u VARDEX_HOME -u WAYLAND_DISPLAY DISPLAY=:99 ";
    std::string output;
    EXPECT_EQ(vardex::test::RunShell(run + "./vardex 2>&1", &output), 1);
    EXPECT_NE(output.find("установите пакет vardex-desktop"), std::string::npos) << output;

    dir.write("vardex-desktop", "#!/bin/sh\necho \"desktop $*\"\n");
    std::filesystem::permissions(dir.file("vardex-desktop"), std::filesystem::perms::owner_all);
    EXPECT_EQ(vardex::test::RunShell(run + "./vardex", &output), 0);
    EXPECT_EQ(output, "desktop \n");
    dir.write("vardex.ini", "EMAIL=noc@x.ru\r\n");
    EXPECT_EQ(vardex::test::RunShell(run + "./vardex /hide", &output), 0);
    EXPECT_EQ(output, "desktop /hide\n");
}

TEST(VardexBinary, SaveBeyondTheFileSizeLimitFailsCleanly) {
    vardex::test::TempDir dir;
    const std::string ini = dir.write("vardex.ini", "EMAIL=noc@x.ru\r\n");
    std::string output;
    const int status = vardex::test::RunShell(
        "ulimit -f 8 && VARDEX_HOME=" + vardex::test::ShellQuote(dir.path()) +
            " " VARDEX_BINARY " config set FILELOG /var/log/" + std::string(20000, 'x') + " 2>&1",
        &output);
    EXPECT_EQ(status, 1) << output;
    EXPECT_NE(output.find("Не удалось записать файл " + ini), std::string::npos) << output;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_EQ(entry.path().filename(), "vardex.ini");
    }
}

// The program as systemd starts it, in a program folder of its own, with no display and
// no certificate stores.
// `environment` adds variables (NAME=value ...); `wrapper` runs the program (timeout ...).
std::string ProgramCommand(const vardex::test::TempDir& home, const std::string& arguments = "",
                           const std::string& environment = "", const std::string& wrapper = "") {
    using vardex::test::ShellQuote;
    return "cd " + ShellQuote(home.path()) + " && " + wrapper +
           " env -u DISPLAY -u WAYLAND_DISPLAY VARDEX_HOME=" + ShellQuote(home.path()) +
           " XDG_DATA_HOME=" + ShellQuote(home.file("data")) +
           " VARDEX_MACHINE_STORE=" + ShellQuote(home.file("machine")) + " " + environment +
           " " VARDEX_BINARY " " + arguments + " 2>&1";
}

// What systemd would be told on NOTIFY_SOCKET.
class NotifySocket {
public:
    explicit NotifySocket(const std::string& path) : m_path(path) {
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(m_fd, (sockaddr*)&address, sizeof address), 0) << path;
    }
    ~NotifySocket() { ::close(m_fd); }
    const std::string& path() const { return m_path; }
    std::vector<std::string> received() {
        std::vector<std::string> messages;
        char buffer[4096];
        for (ssize_t n; (n = ::recv(m_fd, buffer, sizeof buffer, 0)) >= 0;) {
            messages.emplace_back(buffer, size_t(n));
        }
        return messages;
    }

private:
    std::string m_path;
    int m_fd = -1;
};

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// systemd tries a service that cannot start again and again; the administrator hears of
// it once, and both systemd and `vardex status` keep showing why.
TEST(VardexBinary, AServiceThatCannotStartTellsItOncePerRunOfFailures) {
    vardex::test::TempDir home;
    vardex::test::TempDir mails;
    vardex::test::FakeSmtpServer smtp(mails.path());
    home.write("vardex.ini",
               "EMAIL=noc@operator.ru\r\nFROMMAIL=vardex@operator.ru\r\n"
               "SMTPHost=127.0.0.1\r\nSMTPPort=" +
                   std::to_string(smtp.port()) + "\r\nFILELOG=" + home.file("vardex.log") + "\r\n");
    NotifySocket notify(home.file("notify"));

    for (int attempt = 1; attempt <= 3; ++attempt) {
        std::string output;
        EXPECT_EQ(vardex::test::RunShell(
                      ProgramCommand(home, "",
                                     "NOTIFY_SOCKET=" + vardex::test::ShellQuote(notify.path())),
                      &output),
                  1)
            << output;
        const std::vector<std::string> told = notify.received();
        ASSERT_FALSE(told.empty()) << output;
        EXPECT_EQ(told.back().rfind("STATUS=Ошибка запуска: ", 0), 0u) << told.back();
        EXPECT_NE(told.back().find("(попыток: " + std::to_string(attempt) + " с "),
                  std::string::npos)
            << told.back();
    }

    EXPECT_TRUE(smtp.hasMessage(1));
    EXPECT_FALSE(smtp.hasMessage(2));
    EXPECT_EQ(smtp.piece(1, "subject"), vardex::kStartFailureSubject);
    const std::string log = vardex::Cp1251ToUtf8(vardex::ReadFileData(home.file("vardex.log")));
    EXPECT_EQ(Count(log, " Ошибка запуска: "), 1u) << log;
    EXPECT_EQ(Count(log, " На email noc@operator.ru отправлено сообщение об ошибке запуска"), 1u)
        << log;

    std::string status;
    vardex::test::RunShell(ProgramCommand(home, "status"), &status);
    EXPECT_NE(status.find("Не запущен\nОшибка запуска: "), std::string::npos) << status;
    EXPECT_NE(status.find("(попыток: 3 с "), std::string::npos) << status;
}

// The program folder, not the executable's path, makes the program: a copy of the
// executable elsewhere that works with the same folder must not run beside it.
TEST(VardexBinary, AnotherExecutableWithTheSameProgramFolderIsRefused) {
    vardex::test::EnsureQtApp();
    vardex::test::TempDir home;
    vardex::test::TempDir runtime;
    vardex::test::ScopedEnv env("XDG_RUNTIME_DIR", runtime.path());
    vardex::test::ScopedEnv serviceEnv("RUNTIME_DIRECTORY", std::nullopt);
    home.write("vardex.ini", "FILELOG=" + home.file("vardex.log") + "\r\n");
    vardex::InstanceGuard running(home.path());
    ASSERT_TRUE(running.tryAcquire());

    // This one runs as the service, with a runtime folder of its own.
    vardex::test::TempDir serviceRuntime;
    std::string output;
    EXPECT_EQ(
        vardex::test::RunShell(
            ProgramCommand(home, "",
                           "RUNTIME_DIRECTORY=" + vardex::test::ShellQuote(serviceRuntime.path())),
            &output),
        1)
        << output;
    EXPECT_NE(output.find("уже запущена"), std::string::npos) << output;
    EXPECT_FALSE(std::filesystem::exists(home.file("vardex.log"))) << output;
}

// `vardex status` reads the program's state files only as small regular files: a FIFO
// would hang it, a link to /dev/zero would read without end.
TEST(VardexBinary, StatusRefusesStateFilesThatAreNotSmallRegularFiles) {
    const struct {
        const char* name;
        bool fifo;
    } cases[] = {
        {"vardex.status", true},
        {"vardex.status", false},
        {"vardex.startfail", true},
        {"vardex.startfail", false},
    };
    for (const auto& c : cases) {
        vardex::test::TempDir home;
        const std::string path = home.file(c.name);
        if (c.fifo) {
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        } else {
            std::filesystem::create_symlink("/dev/zero", path);
        }
        std::string output;
        // timeout only ends a hang; the memory limit a read without end (AddressSanitizer
        // reserves far more address space than any limit, so there the timeout does both).
#ifdef __SANITIZE_ADDRESS__
        const std::string memoryLimit;
#else
        const std::string memoryLimit = "ulimit -v 2000000 && ";
#endif
        const int status = vardex::test::RunShell(
            memoryLimit + ProgramCommand(home, "status", "", "timeout 60"), &output);
        EXPECT_NE(status, 124) << c.name << " " << output;
        EXPECT_NE(output.find("Файл " + path + " не является обычным файлом"), std::string::npos)
            << c.name << " " << output;
    }
}

}  // namespace
