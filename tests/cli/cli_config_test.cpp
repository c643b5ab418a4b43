/*
 * Runs the config subcommands in-process through RunCommandLine, with VARDEX_HOME pointed at a
 * temporary folder for each test so vardex.ini is read and written there. Each run gets fresh
 * output streams and optional standard input. ini() returns the file's raw bytes, so tests can
 * check what is actually stored: CRLF line ends, Windows-1251 text, encoded passwords, and whether
 * a refused change left the file unchanged.
 */
#include "cli/cli.h"
#include "common/files.h"
#include "settings/stored_password.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace vardex {
namespace {

struct Result {
    int exitCode;
    std::string out;
    std::string err;
};

class CliConfigTest : public ::testing::Test {
protected:
    Result run(const CommandArgs& args, const std::string& input = "") {
        std::istringstream in(input);
        std::ostringstream out;
        std::ostringstream err;
        const int code = RunCommandLine(args, in, out, err);
        return {code, out.str(), err.str()};
    }
    std::string ini() const { return ReadFileData(m_home.file("vardex.ini")); }

    test::TempDir m_home;
    // m_env is declared after m_home, so the folder exists before the variable is set. It is
    // destroyed first, restoring the environment before the folder is removed.
    test::ScopedEnv m_env{"VARDEX_HOME", m_home.path()};
};

TEST_F(CliConfigTest, SetGetAndUnsetGoThroughTheFileWithItsDefaults) {
    // The first set creates the file with default-valued keys around the new one. The key is
    // matched whatever its case and stored as REESTRDIR1, and its Cyrillic value is written as
    // Windows-1251 bytes.
    EXPECT_EQ(run({"config", "set", "reestrdir1", "/srv/Реестр"}).exitCode, kExitOk);
    EXPECT_EQ(ini(),
              "REQUERYCNT=5\r\nJOTTINGCHECK=1\r\nREESTRDIR1=/srv/\xD0\xE5\xE5\xF1\xF2\xF0\r\n"
              "COUNTP=5\r\n");
    const Result get = run({"config", "get", "REESTRDIR1"});
    EXPECT_EQ(get.exitCode, kExitOk);
    EXPECT_EQ(get.out, "/srv/Реестр\n");

    EXPECT_EQ(run({"config", "unset", "REESTRDIR1"}).exitCode, kExitOk);
    EXPECT_EQ(ini().find("REESTRDIR1"), std::string::npos);
    // After unset, get prints an empty line.
    EXPECT_EQ(run({"config", "get", "REESTRDIR1"}).out, "\n");
}

TEST_F(CliConfigTest, UnsetLeavesNoLaterLineOfTheSameNameBehind) {
    // Each key appears twice with differing case. unset must remove every line of that name, or
    // the later line would show through on get.
    m_home.write("vardex.ini",
                 "email=a@x.ru\r\nSMTPPassword=" + EncodeStoredPassword("old") +
                     "\r\nEMAIL=b@x.ru\r\nsmtppassword=" + EncodeStoredPassword("older") + "\r\n");
    for (const char* key : {"EMAIL", "SMTPPassword"}) {
        EXPECT_EQ(run({"config", "unset", key}).exitCode, kExitOk);
        EXPECT_EQ(run({"config", "get", key}).out, "\n") << key;
    }
}

TEST_F(CliConfigTest, PasswordsAreEncodedInTheFileAndDecodedOnGet) {
    EXPECT_EQ(run({"config", "set", "SMTPPassword", "s3cret"}).exitCode, kExitOk);
    // The plain text must be absent. The stored form is exactly EncodeStoredPassword's output, and
    // get decodes it whatever the key's case.
    EXPECT_EQ(ini().find("s3cret"), std::string::npos);
    EXPECT_NE(ini().find("SMTPPassword=" + EncodeStoredPassword("s3cret")), std::string::npos);
    EXPECT_EQ(run({"config", "get", "smtppassword"}).out, "s3cret\n");

    // "-" reads the value from standard input, keeping it off the command line.
    EXPECT_EQ(run({"config", "set", "FTPPASSWORD", "-"}, "пароль ftp\r\n").exitCode, kExitOk);
    // The CRLF ending the input line is dropped; the space inside the value is kept.
    EXPECT_EQ(run({"config", "get", "FTPPASSWORD"}).out, "пароль ftp\n");
}

TEST_F(CliConfigTest, EmptyStandardInputChangesNothing) {
    ASSERT_EQ(run({"config", "set", "SMTPPassword", "s3cret"}).exitCode, kExitOk);
    const std::string before = ini();
    // Empty input, or input that is only a line end, fails. The message points to config unset as
    // the way to clear the value, and the file is left untouched.
    for (const char* input : {"", "\n", "\r\n"}) {
        const Result result = run({"config", "set", "SMTPPassword", "-"}, input);
        EXPECT_EQ(result.exitCode, kExitFailure);
        EXPECT_NE(result.err.find("vardex config unset SMTPPassword"), std::string::npos)
            << result.err;
        EXPECT_EQ(ini(), before);
    }
    EXPECT_EQ(run({"config", "get", "SMTPPassword"}).out, "s3cret\n");
}

TEST_F(CliConfigTest, RefusesUnknownKeysBadValuesAndBadUsage) {
    // An unknown key is a usage error, with a different code from a bad value.
    const Result unknown = run({"config", "set", "SMTPHOTS", "mail"});
    EXPECT_EQ(unknown.exitCode, kExitUsage);
    EXPECT_EQ(unknown.err, "Неизвестный параметр: SMTPHOTS\n");

    // A newline in a value would add another key line to the file, so the value is refused.
    const Result injected = run({"config", "set", "EMAIL", "a@b.ru\nSMTPHost=evil"});
    EXPECT_EQ(injected.exitCode, kExitFailure);
    EXPECT_NE(injected.err.find("перевод строки"), std::string::npos);

    // A missing value, a bare config and an unknown command all give the usage code.
    EXPECT_EQ(run({"config", "set", "EMAIL"}).exitCode, kExitUsage);
    EXPECT_EQ(run({"config"}).exitCode, kExitUsage);
    EXPECT_EQ(run({"frobnicate"}).exitCode, kExitUsage);
}

TEST_F(CliConfigTest, ValuesThatWindows1251CannotHoldAreRefusedNotChanged) {
    m_home.write("vardex.ini", "SMTPAccount=user\r\n");
    const std::string before = ini();
    const struct {
        const char* key;
        std::string value;
        std::string error;
    } cases[] = {
        {"SMTPPassword", "pass✓word", "символ «✓» (U+2713) в позиции 5"},
        {"SMTPAccount", "pass✓word", "символ «✓» (U+2713) в позиции 5"},
        {"SMTPAccount", "\xFFuser", "недопустимый байт UTF-8 0xFF в позиции 1"},
        {"FTPPASSWORD", "\xFFuser", "недопустимый байт UTF-8 0xFF в позиции 1"},
    };
    // Each case runs once as an argument and once through standard input. Positions count
    // characters from 1, so the check mark in "pass✓word" is at 5, and the bad leading byte is at
    // 1.
    for (const auto& c : cases) {
        for (const bool fromInput : {false, true}) {
            const Result result = fromInput ? run({"config", "set", c.key, "-"}, c.value + "\n")
                                            : run({"config", "set", c.key, c.value});
            EXPECT_EQ(result.exitCode, kExitFailure) << c.key << " " << c.value;
            EXPECT_NE(result.err.find("Значение параметра " + std::string(c.key)),
                      std::string::npos)
                << result.err;
            EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
            EXPECT_EQ(ini(), before);
        }
    }
}

TEST_F(CliConfigTest, WorkLogGivenAsAFolderGoesIntoThatFolder) {
    // A value naming an existing folder, with or without a trailing slash, gets vardex.log added.
    // Files, paths inside the folder and missing paths are stored as given, and set prints
    // something only when it changed the value.
    std::filesystem::create_directory(m_home.file("logs"));
    const std::string logs = m_home.file("logs");
    const std::string file = m_home.write("own.log", "");
    const struct {
        std::string value;
        std::string stored;
    } cases[] = {
        {logs, logs + "/vardex.log"},
        {logs + "/", logs + "/vardex.log"},
        {file, file},
        {logs + "/later.log", logs + "/later.log"},
        {m_home.file("missing"), m_home.file("missing")},
    };
    for (const auto& c : cases) {
        const Result set = run({"config", "set", "FILELOG", c.value});
        EXPECT_EQ(set.exitCode, kExitOk) << c.value;
        EXPECT_EQ(run({"config", "get", "FILELOG"}).out, c.stored + "\n") << c.value;
        EXPECT_EQ(set.out.empty(), c.stored == c.value) << set.out;
    }
}

TEST_F(CliConfigTest, CheckPrintsFindingsAndFailsUntilSettingsAreComplete) {
    // Slot 3 has periodicity -1 and draws no finding, though it has no time or folder. Slot 2
    // lacks its folder, and START_TYPE is absent.
    m_home.write("vardex.ini",
                 "PERIODICITY1=1\r\nPERIODTIME1=10:00\r\nREESTRDIR1=/srv\r\nSTORAGEPERIOD1=0\r\n"
                 "PERIODICITY2=1\r\nPERIODTIME2=11:00\r\nSTORAGEPERIOD2=0\r\n"
                 "PERIODICITY3=-1\r\nFILELOG=/tmp/v.log\r\nTIMEOUTZ=1\r\n"
                 "SKZI_TYPE=3\r\nALIVE=0\r\nMAILERR=0\r\n");
    // Each finding names the key to set, the slot's own for a slot's value.
    const Result incomplete = run({"config", "check"});
    EXPECT_EQ(incomplete.exitCode, kExitFailure);
    EXPECT_EQ(incomplete.out,
              "Значение параметра \"Основные - Параметры запросов на получение реестров - "
              "Каталог для реестров\" не может быть пустым (ключ REESTRDIR2)\n"
              "Значение параметра \"Тип запуска\" не может быть пустым (ключ START_TYPE)\n");

    EXPECT_EQ(run({"config", "set", "REESTRDIR2", "/srv"}).exitCode, kExitOk);
    EXPECT_EQ(run({"config", "set", "START_TYPE", "2"}).exitCode, kExitOk);
    const Result complete = run({"config", "check"});
    EXPECT_EQ(complete.exitCode, kExitOk);
    // A complete file gives exit OK and prints nothing.
    EXPECT_EQ(complete.out, "");

    // The command run after each archive must be one that can run.
    EXPECT_EQ(run({"config", "set", "ONSAVE", "no-such-reload-tool --now"}).exitCode, kExitOk);
    // The first word of ONSAVE has to be found as an executable program: the made-up name fails,
    // sh passes.
    const Result command = run({"config", "check"});
    EXPECT_EQ(command.exitCode, kExitFailure);
    EXPECT_EQ(command.out,
              "Программа команды ONSAVE не найдена или не является исполняемым файлом: "
              "no-such-reload-tool\n");
    EXPECT_EQ(run({"config", "set", "ONSAVE", "sh -c true"}).exitCode, kExitOk);
    EXPECT_EQ(run({"config", "check"}).exitCode, kExitOk);

    // A stale-registry limit that cannot apply is named with the one that does.
    for (const char* hours : {"9000", "сутки", "-1"}) {
        // A value above 8760, a non-number and a negative number are each reported together with
        // the 24 in force; 0 passes the check.
        EXPECT_EQ(run({"config", "set", "STALEHOURS", hours}).exitCode, kExitOk);
        const Result stale = run({"config", "check"});
        EXPECT_EQ(stale.exitCode, kExitFailure) << hours;
        EXPECT_EQ(stale.out,
                  "STALEHOURS должен быть целым числом часов от 0 до 8760 (0 отключает "
                  "оповещения); сейчас \"" +
                      std::string(hours) + "\" и действует 24\n");
    }
    EXPECT_EQ(run({"config", "set", "STALEHOURS", "0"}).exitCode, kExitOk);
    EXPECT_EQ(run({"config", "check"}).exitCode, kExitOk);
}

TEST_F(CliConfigTest, SlotValuesMustFitTheirSlotOnSetAndOnCheck) {
    m_home.write(
        "vardex.ini",
        "PERIODICITY1=11\r\nPERIODTIME1=05 10:00\r\nREESTRDIR1=/srv\r\nSTORAGEPERIOD1=7\r\n"
        "FILELOG=/tmp/v.log\r\nTIMEOUTZ=1\r\nSKZI_TYPE=3\r\nALIVE=0\r\nMAILERR=0\r\n"
        "START_TYPE=2\r\n");
    // Each refused set must leave this starting file byte for byte as it was.
    const std::string before = ini();
    const struct {
        const char* key;
        const char* value;
        const char* error;
    } refused[] = {
        {"PERIODTIME1", "00 10:00", "время PERIODTIME1 не подходит к периодичности"},
        {"PERIODTIME1", "abc", "время PERIODTIME1 не подходит к периодичности"},
        {"STORAGEPERIOD1", "-1", "срок хранения STORAGEPERIOD1 \"-1\""},
        {"PERIODICITY1", "12", "неверная периодичность PERIODICITY1"},
    };
    for (const auto& c : refused) {
        const Result result = run({"config", "set", c.key, c.value});
        EXPECT_EQ(result.exitCode, kExitFailure) << c.key << " " << c.value;
        EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
        EXPECT_EQ(ini(), before);
    }

    // A periodicity that leaves the slot's time unfitting is saved with a warning: the
    // time may well be the next value to change.
    const Result daily = run({"config", "set", "PERIODICITY1", "1"});
    // Switching slot 1 to daily leaves "05 10:00" unfitting. set succeeds with a warning, but
    // check fails naming schedule row 1 until the time is changed to fit.
    EXPECT_EQ(daily.exitCode, kExitOk);
    EXPECT_NE(daily.err.find("Внимание: время PERIODTIME1"), std::string::npos) << daily.err;
    const Result check = run({"config", "check"});
    EXPECT_EQ(check.exitCode, kExitFailure);
    EXPECT_TRUE(check.out.starts_with("Строка 1 расписания: время PERIODTIME1")) << check.out;
    EXPECT_EQ(run({"config", "set", "PERIODTIME1", "10:00"}).exitCode, kExitOk);
    EXPECT_EQ(run({"config", "check"}).exitCode, kExitOk);
}

// Every key is listed with its default and meaning, a stored password never in any form;
// --changed keeps only what the file sets to something else than the default.
TEST_F(CliConfigTest, ListShowsEveryKeyAndChangedOnlyTheSetOnes) {
    // Three keys are set, one of them to 25, to test what list and --changed show.
    ASSERT_EQ(run({"config", "set", "SMTPPassword", "s3cret"}).exitCode, kExitOk);
    ASSERT_EQ(run({"config", "set", "SMTPPort", "25"}).exitCode, kExitOk);
    ASSERT_EQ(run({"config", "set", "EMAIL", "noc@operator.ru"}).exitCode, kExitOk);

    const Result all = run({"config", "list"});
    EXPECT_EQ(all.exitCode, kExitOk);
    std::istringstream lines(all.out);
    std::vector<std::string> names;
    // Each line's key name is the text before its first '='.
    for (std::string line; std::getline(lines, line);) {
        names.push_back(line.substr(0, line.find('=')));
    }
    // More than 50 keys are listed, including PERIODICITY3, which the file never sets.
    EXPECT_GT(names.size(), 50u);
    EXPECT_NE(std::find(names.begin(), names.end(), "PERIODICITY3"), names.end());
    EXPECT_NE(all.out.find("SMTPPassword=***  [по умолчанию: пусто] mail server password\n"),
              std::string::npos)
        << all.out;
    // The password appears only as ***, never in plain or encoded form.
    EXPECT_EQ(all.out.find("s3cret"), std::string::npos);
    EXPECT_EQ(all.out.find(EncodeStoredPassword("s3cret")), std::string::npos);

    const Result changed = run({"config", "list", "--changed"});
    EXPECT_EQ(changed.exitCode, kExitOk);
    // SMTPPort is missing although it was set to 25, so under the --changed rule 25 must be its
    // default.
    EXPECT_EQ(changed.out,
              "EMAIL=noc@operator.ru  [по умолчанию: пусто] recipient of notices\n"
              "SMTPPassword=***  [по умолчанию: пусто] mail server password\n");
    // --all is not an option of list.
    EXPECT_EQ(run({"config", "list", "--all"}).exitCode, kExitUsage);
}

TEST_F(CliConfigTest, UnreadableSettingsFileIsAOneLineError) {
    // A folder where the file should be makes reading fail, and the error is one line beginning
    // with "Ошибка: ".
    std::filesystem::create_directory(m_home.file("vardex.ini"));
    const Result result = run({"config", "get", "EMAIL"});
    EXPECT_EQ(result.exitCode, kExitFailure);
    EXPECT_EQ(result.err.rfind("Ошибка: ", 0), 0u);
}

}  // namespace
}  // namespace vardex
