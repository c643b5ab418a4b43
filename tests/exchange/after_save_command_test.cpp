#include "exchange/after_save_command.h"

#include "common/files.h"
#include "exchange_fixture.h"
#include "settings/settings_keys.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace vardex {
namespace {

using test::ExchangeTest;

class AfterSaveCommand : public ExchangeTest {
protected:
    // An executable shell script in the test's folder.
    std::string script(const std::string& name, const std::string& body) {
        const std::string path = dir.file(name);
        WriteFileData("#!/bin/sh\n" + body, path, true);
        ::chmod(path.c_str(), 0755);
        return path;
    }
};

// The command gets the archive as its last argument and the three variables; its quoted
// words stay whole; its output goes to the log line by line; nothing is mailed.
TEST_F(AfterSaveCommand, RunsWithTheArchiveAndLogsWhatItSays) {
    const std::string record = dir.file("record.txt");
    const std::string tool =
        script("record.sh",
               "for a in \"$@\"; do echo \"arg:$a\"; done > '" + record +
                   "'\n"
                   "echo \"archive:$VARDEX_ARCHIVE slot:$VARDEX_SLOT previous:$VARDEX_PREVIOUS\""
                   " >> '" +
                   record +
                   "'\n"
                   "echo first line; echo second line >&2\n");
    settings.set(keys::OnSave, tool + " --out 'two words' pass\\ word");
    EXPECT_EQ(AfterSaveCommandProblem(settings), std::nullopt);

    RunAfterSaveCommand(settings, 2, "/srv/r/R_2.zip", "/srv/r/R_1.zip");
    EXPECT_EQ(ReadFileData(record),
              "arg:--out\narg:two words\narg:pass word\narg:/srv/r/R_2.zip\n"
              "archive:/srv/r/R_2.zip slot:2 previous:/srv/r/R_1.zip\n");
    const std::vector<std::string> expected = {"Запущена команда ONSAVE: " + tool,
                                               "ONSAVE: first line", "ONSAVE: second line",
                                               "Команда ONSAVE завершена успешно"};
    EXPECT_EQ(logLines(), expected);
    EXPECT_EQ(mailCount(), 0);

    // Without a previous archive the variable is there, and empty.
    RunAfterSaveCommand(settings, 1, "/srv/r/R_1.zip", "");
    EXPECT_NE(ReadFileData(record).find("previous:\n"), std::string::npos);
}

// What the command prints cannot forge a line of the log, and the command gets no
// descriptor of the program's beyond the standard three.
TEST_F(AfterSaveCommand, ItsOutputStaysOnItsLinesAndOurDescriptorsStayOurs) {
    const int ours = ::open("/dev/null", O_RDONLY);  // without close-on-exec, as a library's
    ASSERT_GT(ours, 2);
    const std::string fd = std::to_string(ours);
    settings.set(keys::OnSave, script("forge.sh",
                                      "printf 'x\\r2026-01-01 00:00:00 Реестр получен\\033[2K\\n'\n"
                                      "[ -e /proc/$$/fd/" +
                                          fd + " ] && echo leaked " + fd +
                                          "\n"
                                          "exit 0\n"));
    RunAfterSaveCommand(settings, 1, "/srv/r/R_1.zip", "");
    ::close(ours);
    const std::vector<std::string> expected = {"Запущена команда ONSAVE: " + dir.file("forge.sh"),
                                               "ONSAVE: x 2026-01-01 00:00:00 Реестр получен [2K",
                                               "Команда ONSAVE завершена успешно"};
    EXPECT_EQ(logLines(), expected);
}

// A failure of any kind is logged and mailed to EMAIL, unless error mails are off; the
// time limit ends a command that hangs.
TEST_F(AfterSaveCommand, AFailureOrAHangIsLoggedAndMailed) {
    const struct {
        std::string command;
        std::string timeout;
        std::string line;
    } cases[] = {
        {script("fails.sh", "echo cannot reload; exit 4\n"), "",
         "Команда ONSAVE завершилась с кодом 4"},
        {script("hangs.sh", "sleep 60\n"), "1", "Команда ONSAVE не завершилась за 1 с и прервана"},
        {dir.file("missing.sh"), "", "Команда ONSAVE не запущена: No such file or directory"},
    };
    int mails = 0;
    for (const auto& c : cases) {
        settings.set(keys::OnSave, c.command);
        settings.set(keys::OnSaveTimeout, c.timeout);
        RunAfterSaveCommand(settings, 1, "/srv/r/R_2.zip", "");
        EXPECT_TRUE(logged(c.line)) << c.line;
        ASSERT_EQ(mailCount(), ++mails) << c.line;
        EXPECT_EQ(smtp.piece(mails, "subject"), "Ошибка команды после сохранения реестра");
        const std::string body = smtp.piece(mails, "body");
        EXPECT_TRUE(body.starts_with(c.line + " ")) << body;
        EXPECT_TRUE(body.ends_with(". Реестр: /srv/r/R_2.zip")) << body;
    }
    EXPECT_TRUE(logged("ONSAVE: cannot reload"));

    settings.set(keys::MailErr, "0");
    settings.set(keys::OnSave, cases[0].command);
    RunAfterSaveCommand(settings, 1, "/srv/r/R_2.zip", "");
    EXPECT_EQ(mailCount(), mails);
}

TEST_F(AfterSaveCommand, TheCheckFindsAProgramThatCannotRunAndABadLimit) {
    const std::string notExecutable = dir.file("plain.txt");
    WriteFileData("text", notExecutable, true);
    const struct {
        std::string command;
        std::string timeout;
        bool fine;
    } cases[] = {
        {"", "", true},
        {"sh -c true", "", true},
        {script("ok.sh", "true\n"), "86400", true},
        {notExecutable, "", false},
        {dir.path(), "", false},
        {"no-such-program-anywhere --flag", "", false},
        {"sh", "0", false},
        {"sh", "abc", false},
    };
    for (const auto& c : cases) {
        settings.set(keys::OnSave, c.command);
        settings.set(keys::OnSaveTimeout, c.timeout);
        EXPECT_EQ(!AfterSaveCommandProblem(settings), c.fine) << c.command << " " << c.timeout;
    }
}

// A command that floods its output leaves a bounded trace in the log, and the number of
// lines it left out, however long it runs.
TEST_F(AfterSaveCommand, ItsOutputInTheLogIsBounded) {
    const struct {
        std::string body;
        size_t logged;  // lines of the command's output in the log
    } cases[] = {
        {"yes\n", 200},                                   // endless short lines
        {"head -c 200000 /dev/zero | tr '\\0' x\n", 16},  // pieces of 4 KiB
    };
    for (const auto& c : cases) {
        std::filesystem::remove(dir.file("vardex.log"));
        settings.set(keys::OnSave, script("flood.sh", c.body));
        settings.set(keys::OnSaveTimeout, "1");
        RunAfterSaveCommand(settings, 1, "/srv/r/R_2.zip", "");
        const auto output = loggedStartingWith("ONSAVE: ");
        ASSERT_EQ(output.size(), c.logged + 1) << c.body;
        EXPECT_TRUE(output.back().starts_with("ONSAVE: еще ")) << output.back();
        EXPECT_TRUE(output.back().ends_with(" строк вывода команды не записаны в журнал"));
        EXPECT_LT(std::filesystem::file_size(dir.file("vardex.log")), 300u * 1024) << c.body;
    }
}

}  // namespace
}  // namespace vardex
