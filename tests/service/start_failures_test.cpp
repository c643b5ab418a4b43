#include "service/start_failures.h"
#include "common/cp1251.h"
#include "common/date_time.h"
#include "common/files.h"
#include "log/work_log.h"
#include "service/loop_status.h"
#include "support/fake_servers.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

namespace vardex {
namespace {

class StartFailuresTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_home.write("vardex.ini",
                     "EMAIL=noc@operator.ru\r\nFROMMAIL=vardex@operator.ru\r\n"
                     "SMTPHost=127.0.0.1\r\nSMTPPort=" +
                         std::to_string(m_smtp.port()) +
                         "\r\nFILELOG=" + m_home.file("vardex.log") + "\r\n");
        SetWorkLogPath(m_home.file("vardex.log"));
    }
    void TearDown() override { SetWorkLogPath("vardex.log"); }

    std::string log() const {
        // The work log is in Windows-1251.
        return FileExists(m_home.file("vardex.log"))
                   ? Cp1251ToUtf8(ReadFileData(m_home.file("vardex.log")))
                   : std::string();
    }
    int mails() const {
        int count = 0;
        while (m_smtp.hasMessage(count + 1)) {
            ++count;
        }
        return count;
    }

    test::TempDir m_home;
    test::ScopedEnv m_env{"VARDEX_HOME", m_home.path()};
    test::TempDir m_mails;
    test::FakeSmtpServer m_smtp{m_mails.path()};
    test::ScopedClock m_clock{MakeLocal(2026, 12, 13, 8, 0, 0)};
};

// Each step: what happens, then how many "Ошибка запуска" lines and mails there are in
// all, and the attempts the run has counted (0: no run).
TEST_F(StartFailuresTest, ARunOfFailuresIsLoggedAndMailedOnceAndEndsWithAGoodStart) {
    const struct {
        const char* failure;  // nullptr: a good start
        int logged;
        int mailed;
        long long attempts;
    } steps[] = {
        {"Не найден сертификат", 1, 1, 1},
        {"Не найден сертификат", 1, 1, 2},
        // The administrator fixed one thing and hit the next: the log tells, the mail
        // already sent stands.
        {"Неверная периодичность\nT2", 2, 1, 3},
        {"Неверная периодичность\nT2", 2, 1, 4},
        {nullptr, 2, 1, 0},
        {"Не найден сертификат", 3, 2, 1},
    };
    for (const auto& step : steps) {
        if (step.failure) {
            const StartFailures failures = NoteStartFailure(step.failure);
            EXPECT_EQ(failures.attempts, step.attempts) << step.failure;
            EXPECT_EQ(failures.since, "13.12.2026 08:00:00");
        } else {
            NoteGoodStart();
        }
        const std::string text = log();
        size_t logged = 0;
        for (size_t at = text.find(" Ошибка запуска: "); at != std::string::npos;
             at = text.find(" Ошибка запуска: ", at + 1)) {
            ++logged;
        }
        EXPECT_EQ(logged, size_t(step.logged)) << text;
        EXPECT_EQ(mails(), step.mailed) << text;
        const auto kept = ReadStartFailures();
        EXPECT_EQ(kept ? kept->attempts : 0, step.attempts) << text;
    }
    EXPECT_EQ(m_smtp.piece(1, "subject"), kStartFailureSubject);
    EXPECT_NE(m_smtp.piece(1, "body").find("Не найден сертификат"), std::string::npos)
        << m_smtp.piece(1, "body");
    EXPECT_NE(
        log().find(" Служба запущена после ошибок запуска с 13.12.2026 08:00:00 (попыток: 4)"),
        std::string::npos)
        << log();
    // The reason is kept on one line, as `vardex status` and systemd show it.
    NoteStartFailure("Неверная периодичность\nT2");
    EXPECT_EQ(StartFailuresText(*ReadStartFailures()),
              "Ошибка запуска: Неверная периодичность T2 (попыток: 2 с 13.12.2026 08:00:00)");
}

TEST_F(StartFailuresTest, NoMailWhenErrorMailsAreOff) {
    m_home.write("vardex.ini", ReadFileData(m_home.file("vardex.ini")) + "MAILERR=0\r\n");
    NoteStartFailure("Не найден сертификат");
    EXPECT_EQ(mails(), 0);
    EXPECT_NE(log().find(" Ошибка запуска: Не найден сертификат"), std::string::npos) << log();
}

// A folder where the run cannot be kept would turn "once per run" into a mail every few
// minutes: then every failure is logged and none is mailed.
TEST_F(StartFailuresTest, AFailureThatCannotBeCountedIsLoggedButNotMailed) {
    std::filesystem::create_directory(StartFailuresPath());
    NoteStartFailure("Не найден сертификат");
    NoteStartFailure("Не найден сертификат");
    EXPECT_EQ(mails(), 0);
    const std::string text = log();
    EXPECT_NE(text.find(" Ошибка запуска: "), text.rfind(" Ошибка запуска: ")) << text;
}

// The state files are read for a terminal and the window: what a planted file holds
// reaches them without escape sequences or bells.
TEST_F(StartFailuresTest, StateFilesAreReadWithoutControlCharacters) {
    WriteFileData("3\n13.12.2026 08:00:00\x07\nнет\x1b[2J сертификата\n", StartFailuresPath(),
                  true);
    const auto failures = ReadStartFailures();
    ASSERT_TRUE(failures.has_value());
    EXPECT_EQ(failures->since, "13.12.2026 08:00:00 ");
    EXPECT_EQ(failures->reason, "нет [2J сертификата");

    WriteFileData(std::to_string(::getpid()) + "\n13.12.2026 08:00:00\nожидание\x1b]0;x\x07\n",
                  LoopStatusPath(), true);
    const auto loop = ReadLoopStatus();
    ASSERT_TRUE(loop.has_value());
    EXPECT_EQ(loop->text, "ожидание ]0;x ");
}

}  // namespace
}  // namespace vardex
