/*
 * Tests polling the service for a registry result. Each test starts a fake service that serves a
 * prepared archive, calls PollForResult through the fixture's context, then checks the outcome
 * kind, the files left in the slot folder, the log lines and the mails sent. Most tests then hand
 * the outcome to ForwardArchive, ReportArchiveNotReceived or ReportPollFailure. serve must run
 * before poll, because the service only exists once startService has been given the code and
 * archive. An outcome carries the saved path, the previous archive and its update-time marker.
 * ChangeNote and ForwardArchive read these to tell whether the registry changed and to forward the
 * archive.
 */
#include "exchange/result_poll.h"

#include "common/date_time.h"
#include "common/files.h"
#include "common/text.h"
#include "exchange_fixture.h"
#include "registry/dump_header.h"
#include "settings/settings_keys.h"
#include "settings/stored_password.h"
#include "support/zip_bytes.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <ctime>
#include <filesystem>

namespace vardex {
namespace {

namespace fs = std::filesystem;
using test::ExchangeTest;
using Kind = PollOutcome::Kind;

// The code the service is started with and also the one stored as LastCode, so the poll asks for
// exactly the result the service holds.
constexpr const char* kCode = "0123456789abcdef";
// Update time written into the served dump; the change tests compare it with the time stored in an
// older archive.
constexpr const char* kUpdateTime = "2026-12-12T10:00:00+03:00";

class ResultPoll : public ExchangeTest {
protected:
    // Builds a 300-entry archive once per test and points slot 1 at a folder under the test
    // directory. ReqData and Alive start at 0; tests that need other values set them after
    // construction.
    ResultPoll() {
        archive = dir.file("served.zip");
        test::MakeRegistryArchive(archive, 300, kUpdateTime);
        folder = dir.file("registry/slot1");
        // The folder key of a slot is the ReestrDir name with the slot number appended, here slot
        // 1.
        settings.set(std::string(keys::ReestrDir) + "1", folder);
        settings.set(keys::LastCode, kCode);
        settings.set(keys::ReqData, "0");
        settings.set(keys::Alive, "0");
    }

    // Mode flags from the test come first and the code and archive always follow, so every service
    // started here serves this archive for kCode.
    void serve(std::vector<std::string> args = {}) {
        args.insert(args.end(), {"--code", kCode, "--archive", archive});
        startService(args);
    }

    // A default PollRequest is enough for most tests; only the dump-date test fills in its fields.
    PollOutcome poll(const PollRequest& request = {}) { return PollForResult(context, request); }

    // Every file of the slot folder, hidden ones included.
    std::vector<std::string> folderFiles() const { return test::NamesInFolder(folder); }

    std::string archive;
    std::string folder;
};

// The first answer is not ready and the second carries the archive, so one test covers both kinds
// and shows that a not-ready answer writes nothing.
TEST_F(ResultPoll, SavesTheArchiveUnderThePresentTimeAndReportsIt) {
    serve({"--not-ready", "1", "--not-ready-comment", "Запрос обрабатывается"});
    settings.set(keys::Alive, "1");

    PollOutcome outcome = poll();
    EXPECT_EQ(outcome.kind, Kind::NotReady);
    EXPECT_EQ(outcome.comment, "Запрос обрабатывается");
    EXPECT_TRUE(logged("Реестр не получен по причине: Запрос обрабатывается"));
    EXPECT_EQ(folderFiles(), std::vector<std::string>{});

    outcome = poll();
    ASSERT_EQ(outcome.kind, Kind::ArchiveSaved) << outcome.message;
    // The service records each request; the second one, which brought the archive, must have
    // carried the stored code.
    EXPECT_EQ(service->piece(2, "code"), kCode);
    // With ReqData at 0 the dump date is not used, so the name is R_ followed by the fixture
    // clock's time as year, month, day, hour, minute and second.
    const std::string path = folder + "/R_20270115120000.zip";
    EXPECT_EQ(outcome.archivePath, path);
    EXPECT_EQ(ReadFileData(path), ReadFileData(archive));
    EXPECT_EQ(folderFiles(), std::vector<std::string>{"R_20270115120000.zip"});
    // No older archive exists in the folder, so there is nothing to compare and the change note is
    // empty.
    EXPECT_EQ(ChangeNote(outcome), "");

    // ForwardArchive writes the success line to the log and sends the success mail to the
    // notification address.
    ForwardArchive(context, outcome);
    EXPECT_TRUE(logged("Реестр получен и сохранен в файле " + path));
    ASSERT_EQ(mailCount(), 1);
    EXPECT_EQ(smtp.piece(1, "subject"), "Результат успешно получен и сохранен");
    EXPECT_EQ(smtp.piece(1, "body"), "Результат получен, сохранен в файле " + path);
    EXPECT_TRUE(logged("На email noc@operator.ru отправлено сообщение об успешном результате"));
}

TEST_F(ResultPoll, AnEnormousCommentIsCutForTheLogAndTheMail) {
    std::string comment;
    for (int i = 0; i < 6000; ++i) {
        comment += "Ожидайте ";  // 100 KB: near what one argument of a command line may hold
    }
    serve({"--not-ready", "1", "--not-ready-comment", comment});

    const PollOutcome outcome = poll();
    ASSERT_EQ(outcome.kind, Kind::NotReady) << outcome.message;
    // The test expects the first 2000 characters to survive unchanged, then kShortenedMark, and
    // fewer than 2100 characters in all, which leaves under 100 characters for the mark.
    const std::string start(Utf8Prefix(comment, 2000));
    EXPECT_TRUE(outcome.comment.starts_with(start));
    EXPECT_TRUE(outcome.comment.ends_with(kShortenedMark));
    EXPECT_LT(Utf8Length(outcome.comment), 2100u);
    // Exactly one log line appears, and it holds the shortened comment rather than the 100 KB
    // original.
    const auto lines = loggedStartingWith("Реестр не получен по причине: " + start);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Реестр не получен по причине: " + outcome.comment);

    // The mail reuses the already shortened text, so the log and the mail match.
    ReportArchiveNotReceived(context, outcome.comment);
    ASSERT_EQ(mailCount(), 1);
    EXPECT_EQ(smtp.piece(1, "body"), "Реестр не получен по причине: " + outcome.comment);
}

// The same served archive is compared with an older archive whose update time is equal in the
// first case and earlier in the second, which selects the "НЕ изменился" or "изменился" note.
TEST_F(ResultPoll, TellsWhetherTheRegistryChangedSinceTheNewestArchive) {
    const struct {
        std::string previousUpdateTime;
        std::string note;
    } cases[] = {
        {kUpdateTime, ". Со времени последней загрузки реестр НЕ изменился."},
        {"2026-12-11T10:00:00+03:00", ". Со времени последней загрузки реестр изменился."},
    };
    serve();
    settings.set(keys::Alive, "1");
    // Each case sets a new minute, so each saved path is different and the search in the growing
    // log finds this case's line, not the one left by the previous case.
    int minute = 0;
    for (const auto& c : cases) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        const std::string older = folder + "/R_20270101000000.zip";
        test::MakeRegistryArchive(older, 3, c.previousUpdateTime);
        // The older archive gets an earlier modification time than the new one, which makes it the
        // archive the new one is compared with.
        test::SetLastWriteTime(older, MakeLocal(2027, 1, 1));
        clock.clock().set(MakeLocal(2027, 1, 15, 12, ++minute, 0));

        const PollOutcome outcome = poll();
        ASSERT_EQ(outcome.kind, Kind::ArchiveSaved) << outcome.message;
        // previousMarker is the update time read from the older archive and is what the note is
        // decided from.
        EXPECT_EQ(outcome.previousMarker, c.previousUpdateTime);
        EXPECT_EQ(ChangeNote(outcome), c.note);
        ForwardArchive(context, outcome);
        // The older archive holds the first three entries of the new one.
        const std::string changes = "Изменения реестра: добавлено 297, удалено 0, изменено 0";
        const std::vector<std::string> lines = logLines();
        // The changes line must come directly after the saved line in the log. The newest mail
        // joins both lines with CRLF.
        const auto saved =
            std::find(lines.begin(), lines.end(),
                      "Реестр получен и сохранен в файле " + outcome.archivePath + c.note);
        ASSERT_NE(saved, lines.end());
        ASSERT_NE(saved + 1, lines.end());
        EXPECT_EQ(*(saved + 1), changes);
        EXPECT_EQ(smtp.piece(mailCount(), "body"), "Результат получен, сохранен в файле " +
                                                       outcome.archivePath + c.note + "\r\n" +
                                                       changes);
    }
}

// Without an older archive there is nothing to compare; an older one that cannot be read
// leaves the change unknown, said so in the log, and nothing else is held up.
TEST_F(ResultPoll, TheChangesAreLeftOutWithoutAReadableOlderArchive) {
    // The first round has no older archive, so previousArchive stays empty and no changes line is
    // logged or mailed.
    serve();
    settings.set(keys::Alive, "1");
    PollOutcome outcome = poll();
    ASSERT_EQ(outcome.kind, Kind::ArchiveSaved) << outcome.message;
    EXPECT_EQ(outcome.previousArchive, "");
    ForwardArchive(context, outcome);
    EXPECT_EQ(loggedStartingWith("Изменения реестра").size(), 0u);
    EXPECT_EQ(smtp.piece(1, "body"), "Результат получен, сохранен в файле " + outcome.archivePath);

    // The first saved archive is removed so the damaged file becomes the only older archive.
    fs::remove(outcome.archivePath);
    const std::string damaged = folder + "/R_20270101000000.zip";
    WriteFileData("PK\x03\x04 damaged", damaged, true);
    clock.clock().set(MakeLocal(2027, 1, 15, 12, 30, 0));
    outcome = poll();
    ASSERT_EQ(outcome.kind, Kind::ArchiveSaved) << outcome.message;
    // The damaged file is still chosen as the previous archive; the failure shows up only once its
    // contents are read in ForwardArchive.
    EXPECT_EQ(outcome.previousArchive, damaged);
    ForwardArchive(context, outcome);
    const auto unknown = loggedStartingWith("Изменения реестра не определены: ");
    ASSERT_EQ(unknown.size(), 1u);
    // The log line names the unreadable file, and the mail is sent as usual without a change note.
    EXPECT_NE(unknown[0].find(damaged), std::string::npos) << unknown[0];
    EXPECT_EQ(smtp.piece(2, "body"), "Результат получен, сохранен в файле " + outcome.archivePath);
}

// With ReqData at 1 and the dump date known, the name comes from LASTDATE in Unix seconds. An
// empty or non-numeric LASTDATE, or an unknown dump date, falls back to the present time and sets
// namedAfterNow.
TEST_F(ResultPoll, NamesTheArchiveAfterTheDumpDateWhenDatesAreChecked) {
    serve();
    settings.set(keys::ReqData, "1");
    const struct {
        std::string lastDate;
        bool dumpDateKnown;
        std::string name;
        bool namedAfterNow;
    } cases[] = {
        // 2026-12-12 07:00:01 UTC is 10:00:01 in Moscow; the odd second is rounded down.
        {"1797058801", true, "R_20261212100000.zip", false},
        {"1797058802", true, "R_20261212100002.zip", false},
        // This cycle's date query failed: LASTDATE names an earlier unloading.
        {"1797058802", false, "R_20270115120000.zip", true},
        {"", true, "R_20270115120000.zip", true},
        {"not a number", true, "R_20270115120000.zip", true},
    };
    for (const auto& c : cases) {
        // The folder is wiped each round, so no name is taken and no older archive exists; that is
        // why previousMarker stays empty.
        fs::remove_all(folder);
        settings.set(keys::LastDate, c.lastDate);
        const PollOutcome outcome = poll({.slot = 1, .dumpDateKnown = c.dumpDateKnown});
        ASSERT_EQ(outcome.kind, Kind::ArchiveSaved) << outcome.message;
        EXPECT_EQ(outcome.archivePath, folder + "/" + c.name) << c.lastDate;
        EXPECT_EQ(outcome.namedAfterNow, c.namedAfterNow) << c.lastDate;
        EXPECT_EQ(outcome.previousMarker, "");
    }
    const PollOutcome unknown = poll({.slot = 1, .dumpDateKnown = false});
    // An outcome named after the present time makes ForwardArchive add the parenthesised note
    // about the unknown unloading date.
    ForwardArchive(context, unknown);
    EXPECT_TRUE(logged("Реестр получен и сохранен в файле " + unknown.archivePath +
                       " (дата выгрузки неизвестна, файл назван по текущему времени)"));
}

// An archive whose name is taken goes under the next free numbered name, unless a file of
// one of those names holds the same bytes: then that file is the saved one, dated now, and
// no copy appears beside it.
TEST_F(ResultPoll, ATakenNameGivesTheNextFreeNameUnlessItHoldsTheSameArchive) {
    // sameSize flips the lowest bit of the last byte: the size is the same but the content
    // differs, so a size-only comparison would wrongly reuse the file.
    const std::string served = ReadFileData(archive);
    std::string sameSize = served;
    sameSize.back() ^= 1;
    const std::string base = "R_20270115120000";
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> there;  // name, bytes
        std::string saved;
    } cases[] = {
        {"another archive", {{base + ".zip", "the first archive"}}, base + "-2.zip"},
        {"the same archive", {{base + ".zip", served}}, base + ".zip"},
        {"one byte differs", {{base + ".zip", sameSize}}, base + "-2.zip"},
        {"the same as -2", {{base + ".zip", "other"}, {base + "-2.zip", served}}, base + "-2.zip"},
        {"-2 differs", {{base + ".zip", "other"}, {base + "-2.zip", "x"}}, base + "-3.zip"},
    };
    serve();
    for (const auto& c : cases) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        // Expected listing: the saved name plus every file that was already there, listed once if
        // the saved name is one of them, sorted because the folder listing is compared as a sorted
        // vector.
        std::vector<std::string> names = {c.saved};
        for (const auto& [name, bytes] : c.there) {
            WriteFileAtomically(folder + "/" + name, bytes);
            // The existing files get an old modification time, so the check below can prove that a
            // reused file's time was renewed.
            test::SetLastWriteTime(folder + "/" + name, UnixTimeToLocal(1577836800));
            if (name != c.saved) {
                names.push_back(name);
            }
        }
        std::sort(names.begin(), names.end());
        // A reused file must end up with a modification time at or after this moment; that is the
        // "dated now" rule.
        const std::time_t before = std::time(nullptr);
        const PollOutcome outcome = poll();
        ASSERT_EQ(outcome.kind, Kind::ArchiveSaved) << c.what << ": " << outcome.message;
        EXPECT_EQ(outcome.archivePath, folder + "/" + c.saved) << c.what;
        EXPECT_EQ(ReadFileData(outcome.archivePath), served) << c.what;
        EXPECT_EQ(folderFiles(), names) << c.what;
        // No file that was already there has its bytes changed, whether it was reused or skipped.
        for (const auto& [name, bytes] : c.there) {
            EXPECT_EQ(ReadFileData(folder + "/" + name), bytes) << c.what << ": " << name;
        }
        struct stat saved {};
        ASSERT_EQ(::stat(outcome.archivePath.c_str(), &saved), 0);
        EXPECT_GE(saved.st_mtime, before) << c.what << ": the registry's age counts from now";
    }
}

// Every failure mode of the fake service must end in Failed with a message, leave the folder
// exactly as it was and keep the older archive's bytes.
TEST_F(ResultPoll, AFailedAnswerLeavesNoArchiveAndTouchesNoneOfTheOldOnes) {
    fs::create_directories(folder);
    const std::string older = folder + "/R_20270101000000.zip";
    test::MakeRegistryArchive(older, 3, "old");
    const std::string olderBytes = ReadFileData(older);
    const std::vector<std::vector<std::string>> failures = {
        {"--fail", "getResult:fault500"},
        {"--fail", "getResult:reset"},
        {"--fail", "getResult:cut"},
        {"--fail", "getResult:stall", "--stall-seconds", "10"},
        {"--fail", "getResult:malformed"},
        {"--fail", "getResult:empty"},
        {"--prefix", "S"},
    };
    for (const auto& args : failures) {
        serve(args);
        const PollOutcome outcome = poll();
        EXPECT_EQ(outcome.kind, Kind::Failed) << args[1];
        EXPECT_FALSE(outcome.message.empty());
        EXPECT_EQ(folderFiles(), std::vector<std::string>{"R_20270101000000.zip"}) << args[1];
        EXPECT_EQ(ReadFileData(older), olderBytes);
    }
    const auto lines = loggedStartingWith(std::string("Ошибка при запросе результата по коду ") +
                                          kCode + " по причине:");
    // Each failed poll writes one error line, no more and no fewer.
    ASSERT_EQ(lines.size(), failures.size());
    EXPECT_EQ(mailCount(), 0);  // only a poll that gives up mails, and that is the caller's
}

// MaxArchiveSize is read in megabytes, as the expected message shows. Each mode streams without
// end, so the poll ends only when a limit or an unreadable fault stops it.
TEST_F(ResultPoll, AnAnswerBeyondItsLimitsStopsWithTheLimitNamedAndLeavesNothing) {
    fs::create_directories(folder);
    const std::string older = folder + "/R_20270101000000.zip";
    test::MakeRegistryArchive(older, 3, "old");
    const std::string olderBytes = ReadFileData(older);
    // Each answer goes on until the client hangs up: only a limit ends the poll.
    const struct {
        std::string mode;
        std::string reason;
    } cases[] = {
        {"getResult:endless", "Архив реестра больше 1 МБ (MAXARCHIVESIZE), загрузка прервана"},
        {"getResult:blanks", "Ответ сервера слишком велик"},
        // Nothing after the fault can be read, so the transfer ends there, long before
        // the size limit would end it.
        {"getResult:malformed-endless",
         "В ответе сервера нет элемента SOAP-ENV:Body/ns1:getResultResponse/registerZipArchive "
         "(ответ искажен: "},
    };
    settings.set(keys::MaxArchiveSize, "1");
    for (const auto& c : cases) {
        serve({"--fail", c.mode});
        const PollOutcome outcome = poll();
        EXPECT_EQ(outcome.kind, Kind::Failed) << c.mode;
        // The message must begin with the named limit; the malformed case goes on with the
        // parser's own text after the opening parenthesis.
        EXPECT_TRUE(outcome.message.starts_with(c.reason)) << c.mode << ": " << outcome.message;
        // Stopping on a limit leaves no partial archive beside the older one.
        EXPECT_EQ(folderFiles(), std::vector<std::string>{"R_20270101000000.zip"}) << c.mode;
        EXPECT_FALSE(loggedStartingWith(std::string("Ошибка при запросе результата по коду ") +
                                        kCode + " по причине:0 " + c.reason)
                         .empty())
            << c.mode;
    }
    EXPECT_EQ(ReadFileData(older), olderBytes);
}

// MinFreeSpace is in megabytes and is checked only when an archive arrives. The failure message
// names the folder with a trailing slash and the margin that was not met.
TEST_F(ResultPoll, ADiskShortOfTheFreeSpaceMarginTakesNoArchive) {
    serve({"--not-ready", "1"});
    settings.set(keys::MinFreeSpace, "16777216");  // 16 TB: more than any test disk has
    EXPECT_EQ(poll().kind, Kind::NotReady);        // only an archive needs the room

    const PollOutcome outcome = poll();
    EXPECT_EQ(outcome.kind, Kind::Failed);
    EXPECT_TRUE(outcome.message.starts_with("На диске папки " + folder + "/ свободно "))
        << outcome.message;
    EXPECT_TRUE(outcome.message.ends_with(
        ", меньше запаса 16777216 МБ (MINFREESPACE), загрузка архива прервана"))
        << outcome.message;
    // A failed space check leaves the folder empty.
    EXPECT_EQ(folderFiles(), std::vector<std::string>{});

    // A margin of 0 lets the same archive be saved on the next poll.
    settings.set(keys::MinFreeSpace, "0");
    EXPECT_EQ(poll().kind, Kind::ArchiveSaved);
}

// Leftover downloads are files whose names start with ".vardex-archive-". Both the old and the
// recent one are removed, so age does not matter. The one under an exclusive lock is kept.
// ".vardex-archived-notes" does not match the prefix and stays although it is old.
TEST_F(ResultPoll, DownloadsLeftByAKilledProcessAreRemovedAtOnceButNotOnesStillWritten) {
    fs::create_directories(folder);
    const std::string old = folder + "/.vardex-archive-AbCd12";
    const std::string recent = folder + "/.vardex-archive-XyZ789";
    const std::string live = folder + "/.vardex-archive-Live00";
    const std::string other = folder + "/.vardex-archived-notes";
    for (const std::string& path : {old, recent, live, other}) {
        WriteFileAtomically(path, "partial");
    }
    const auto dayAndMore = fs::file_time_type::clock::now() - std::chrono::hours(25);
    fs::last_write_time(old, dayAndMore);
    fs::last_write_time(other, dayAndMore);
    // Another download, in this process or another, is still writing this one.
    const int liveFd = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(liveFd, 0);
    ASSERT_EQ(::flock(liveFd, LOCK_EX), 0);
    serve();
    ASSERT_EQ(poll().kind, Kind::ArchiveSaved);
    ::close(liveFd);
    EXPECT_EQ(folderFiles(),
              (std::vector<std::string>{".vardex-archive-Live00", ".vardex-archived-notes",
                                        "R_20270115120000.zip"}));
}

// The bytes start with a zip local-header signature but are not an archive. The poll fails with a
// "поврежден" message and saves nothing.
TEST_F(ResultPoll, AnArchiveThatIsNoZipIsAFailure) {
    archive = dir.write("broken.zip", "PK\x03\x04 this is not really an archive");
    serve();
    const PollOutcome outcome = poll();
    EXPECT_EQ(outcome.kind, Kind::Failed);
    EXPECT_NE(outcome.message.find("поврежден"), std::string::npos) << outcome.message;
    EXPECT_EQ(folderFiles(), std::vector<std::string>{});
}

// A valid but empty zip fails because it has no dump.xml, and that reason is logged.
TEST_F(ResultPoll, AnArchiveWithoutADumpIsAFailureLoggedWithItsReason) {
    archive = dir.write("no-files.zip", test::EmptyZip());
    serve();
    const PollOutcome outcome = poll();
    EXPECT_EQ(outcome.kind, Kind::Failed);
    EXPECT_TRUE(logged(std::string("Ошибка при запросе результата по коду ") + kCode +
                       " по причине:0 В полученном архиве реестра нет файла dump.xml"))
        << testing::PrintToString(logLines());
    EXPECT_EQ(folderFiles(), std::vector<std::string>{});
}

// The saved file must be byte-for-byte what was served, and the dump's update time must still be
// readable from it.
TEST_F(ResultPoll, SavesAnArchiveWhoseLocalHeaderTimeDiffersFromItsDirectory) {
    archive = dir.write("skewed.zip", test::WithSkewedLocalTime(ReadFileData(archive)));
    serve();
    const PollOutcome outcome = poll();
    ASSERT_EQ(outcome.kind, Kind::ArchiveSaved) << outcome.message;
    EXPECT_EQ(ReadFileData(outcome.archivePath), ReadFileData(archive));
    EXPECT_EQ(ReadDumpUpdateTime(outcome.archivePath), kUpdateTime);
}

// The file-size limit is set below the archive size so writing fails partway. The limit and signal
// handler are restored before the checks, so a failing check cannot leave them in place.
TEST_F(ResultPoll, AFullDiskLeavesNoPartOfTheArchive) {
    const std::string big = dir.file("big.zip");
    test::MakeRegistryArchive(big, 20000);
    archive = big;
    serve();
    fs::create_directories(folder);
    // Writes beyond the limit fail with EFBIG instead of killing the process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limited = old;
    limited.rlim_cur = 256 * 1024;
    ASSERT_LT(limited.rlim_cur, fs::file_size(big));
    setrlimit(RLIMIT_FSIZE, &limited);
    const PollOutcome outcome = poll();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(outcome.kind, Kind::Failed);
    // The write failure leaves no part of the archive, and no partial download either.
    EXPECT_EQ(folderFiles(), std::vector<std::string>{});
}

// The slot folder sits under a regular file, so it cannot be created. This is reported as one poll
// error line.
TEST_F(ResultPoll, AFolderThatCannotBeMadeIsAPollFailure) {
    const std::string file = dir.write("plain-file", "x");
    settings.set(std::string(keys::ReestrDir) + "1", file + "/registry");
    serve();
    const PollOutcome outcome = poll();
    EXPECT_EQ(outcome.kind, Kind::Failed);
    EXPECT_EQ(loggedStartingWith("Ошибка при запросе результата по коду ").size(), 1u);
}

TEST_F(ResultPoll, AnythingButFalseCountsAsTheArchiveAndUnknownElementsDoNotMatter) {
    // The service answers with result text "TRUE", unknown elements, base64 wrapped at 64
    // characters and CRLF line ends; the decoded archive must still match the served bytes
    // exactly.
    serve({"--result-text", "TRUE", "--extra-elements", "--b64-line", "64", "--crlf"});
    const PollOutcome outcome = poll();
    ASSERT_EQ(outcome.kind, Kind::ArchiveSaved) << outcome.message;
    EXPECT_EQ(ReadFileData(outcome.archivePath), ReadFileData(archive));
    EXPECT_EQ(ReadDumpUpdateTime(outcome.archivePath), kUpdateTime);
}

TEST_F(ResultPoll, ForwardsTheArchiveByMailAndFtp) {
    test::TempDir ftpRoot;
    test::FakeFtpServer ftp(ftpRoot.path(), dir.file("ftp.log"), "registry", "ftp-secret");
    // MailRstr is the address that receives the archive itself as an attachment, apart from the
    // notification mail.
    settings.set(keys::MailRstr, "archive@operator.ru");
    useFtpServer(ftp, "registry", "wrong");  // not even stored encoded: the login fails
    serve();
    const PollOutcome outcome = poll();
    ASSERT_EQ(outcome.kind, Kind::ArchiveSaved) << outcome.message;
    ForwardArchive(context, outcome);
    const std::string& path = outcome.archivePath;

    ASSERT_EQ(mailCount(), 1);
    EXPECT_EQ(smtp.piece(1, "subject"), "Реестр Роскомнадзора");
    EXPECT_EQ(smtp.piece(1, "envelope_to"), "archive@operator.ru");
    EXPECT_EQ(smtp.piece(1, "body"), "Реестр Роскомнадзора " + path);
    EXPECT_EQ(smtp.piece(1, "attachment_names"), "R_20270115120000.zip");
    EXPECT_EQ(smtp.piece(1, "attachments/0"), ReadFileData(path));
    EXPECT_TRUE(logged("На email archive@operator.ru отправлено сообщение с реестром " + path));
    EXPECT_TRUE(logged("По параметрам FTP НЕ был успешно отправлен реестр " + path));
    // A failed FTP upload is followed by a line giving its reason.
    EXPECT_FALSE(loggedStartingWith("Причина: ").empty());

    // The FTP password is stored encoded; once it is right, the second ForwardArchive uploads the
    // archive under its own file name in the FTP root.
    settings.set(keys::FtpPassword, EncodeStoredPassword("ftp-secret"));
    ForwardArchive(context, outcome);
    EXPECT_TRUE(logged("По параметрам FTP был успешно отправлен реестр " + path));
    EXPECT_EQ(ReadFileData(ftpRoot.file("R_20270115120000.zip")), ReadFileData(path));
}

// Both give-up reports mail the notification address until MailErr is 0; after that, neither of
// them sends a mail.
TEST_F(ResultPoll, GivingUpReportsByMailUnlessErrorMailsAreOff) {
    ReportArchiveNotReceived(context, "Запрос обрабатывается");
    ReportPollFailure(context, "Нет связи с сервером");
    ASSERT_EQ(mailCount(), 2);
    EXPECT_EQ(smtp.piece(1, "subject"), "Реестр не получен");
    EXPECT_EQ(smtp.piece(1, "body"), "Реестр не получен по причине: Запрос обрабатывается");
    EXPECT_EQ(smtp.piece(2, "subject"), "Ошибка при запросе результата");
    // The reason follows the fixed text on a line of its own.
    EXPECT_EQ(smtp.piece(2, "body"),
              "Ошибка при запросе результата 2027.01.15 12:00:00\r\nПричина: Нет связи с сервером");
    EXPECT_TRUE(logged("На email noc@operator.ru отправлено сообщение о неполучении реестра"));
    EXPECT_TRUE(logged("На email noc@operator.ru отправлено сообщение об ошибке"));

    settings.set(keys::MailErr, "0");
    ReportArchiveNotReceived(context, "x");
    ReportPollFailure(context, "x");
    EXPECT_EQ(mailCount(), 2);
}

}  // namespace
}  // namespace vardex
