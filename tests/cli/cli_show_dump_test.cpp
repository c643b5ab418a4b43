/*
 * These tests run the show-dump command end to end through RunCli on registry archives built in a
 * temporary folder. They check the exit code, what goes to standard output and standard error, and
 * the CSV or XLSX tables written to disk. Each test builds its own archive with
 * MakeRegistryArchive or WriteDumpArchive and runs the command once or a few times. The cases
 * cover the summary alone, writing both tables, values too long for an XLSX cell, failures and
 * usage errors, and an empty registry. They also cover destinations that are symbolic links,
 * FIFOs, one file named twice, or standard output.
 */
#include "cli/cli.h"
#include "cli_run.h"
#include "common/files.h"
#include "gost_fixture.h"
#include "registry/dump_fixture.h"
#include "registry/zip_fixture.h"
#include "support/fake_registry.h"
#include "support/temp_dir.h"
#include "support/xlsx_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace vardex {
namespace {

using test::CliResult;
using test::RunCli;

TEST(CliShowDump, PrintsTheSummaryOrWritesTheTables) {
    test::TempDir dir;
    const std::string archive = dir.file("R_20261212100000.zip");
    // The archive holds 120 records, and both reports below must say "Записей: 120".
    test::MakeRegistryArchive(archive, 120);

    // With no --csv or --xlsx, the command only prints the summary: format, update time, record
    // count and the signature verdict.
    const CliResult summary = RunCli({"show-dump", archive});
    EXPECT_EQ(summary.exitCode, kExitOk) << summary.err;
    // Only the start of the verdict line is checked, because the line goes on after "подписан".
    const std::string verified =
        "Подпись реестра проверена: Роскомнадзор, ОГРН 1087746736296, подписан ";
    EXPECT_TRUE(summary.out.starts_with(
        "Формат: 2.4\nВремя обновления: 2026-12-12T10:00:00+03:00\nЗаписей: 120\n" + verified))
        << summary.out;

    const std::string xlsx = dir.file("r.xlsx");
    const std::string csv = dir.file("r.csv");
    // Here --csv comes before --xlsx, yet the report still names the XLSX table first, as in the
    // next test where the switches are swapped.
    const CliResult written = RunCli({"show-dump", archive, "--csv", csv, "--xlsx", xlsx});
    EXPECT_EQ(written.exitCode, kExitOk) << written.err;
    // When tables are written, the format and update-time lines are left out, and the report
    // starts with the written paths.
    EXPECT_TRUE(written.out.starts_with("Таблица записана: " + xlsx + "\nТаблица записана: " + csv +
                                        "\nЗаписей: 120\n" + verified))
        << written.out;
    EXPECT_TRUE(FileExists(xlsx));
    const std::string table = ReadFileData(csv);
    // rfind with position 0 is a starts-with check: the CSV opens with the UTF-8 byte order mark
    // and then a semicolon-separated header.
    EXPECT_EQ(table.rfind("\xEF\xBB\xBFID;INCLUDETIME;URGENCYTYPE;", 0), 0u) << table.substr(0, 80);
}

TEST(CliShowDump, SaysHowManyValuesACellCouldNotHold) {
    test::TempDir dir;
    // Both url and domain hold 40000 characters each, which is more than an XLSX cell can take, so
    // the report below counts 2 cut values. The second record is empty.
    const std::string archive = test::WriteDumpArchive(
        dir.file("R_20150212120000.zip"),
        test::DumpXml("formatVersion=\"2.4\" updateTime=\"u\"",
                      "<content id=\"1\"><url>" + std::string(40000, 'u') + "</url><domain>" +
                          std::string(40000, 'd') + "</domain></content>\n<content id=\"2\"/>\n"));
    const std::string xlsx = dir.file("r.xlsx");
    const std::string csv = dir.file("r.csv");
    const CliResult written = RunCli({"show-dump", archive, "--xlsx", xlsx, "--csv", csv});
    EXPECT_EQ(written.exitCode, kExitOk) << written.err;
    // This archive has no valid CMS signature, so the verdict is "not confirmed", yet the run
    // still exits OK. The cut-value line names only the XLSX file.
    EXPECT_EQ(written.out, "Таблица записана: " + xlsx + "\nТаблица записана: " + csv +
                               "\nЗаписей: 2\nПодпись реестра не подтверждена: подпись не "
                               "читается: это не подпись CMS в кодировке DER\nОбрезано значений, "
                               "не вместившихся в ячейку, в " +
                               xlsx + ": 2\n");
}

TEST(CliShowDump, FailsWithOneLineOrShowsTheUsage) {
    test::TempDir dir;
    const std::string missing = dir.file("R_1.zip");
    // A missing archive fails with kExitFailure and a single "Ошибка:" line on standard error.
    const CliResult failed = RunCli({"show-dump", missing, "--csv", dir.file("r.csv")});
    EXPECT_EQ(failed.exitCode, kExitFailure);
    EXPECT_EQ(failed.err, "Ошибка: Файл \"" + missing + "\" не найден\n");
    EXPECT_EQ(RunCli({"show-dump", dir.write("a.zip", "text")}).exitCode, kExitFailure);
    // After both failed runs the folder holds only a.zip, so the failed --csv run did not create
    // r.csv.
    EXPECT_TRUE(test::NamesInFolder(dir.path()) == std::vector<std::string>{"a.zip"});
    // An archive without dump.xml is no registry, not an empty one.
    const std::string noDump = dir.file("b.zip");
    test::WriteZip(noDump, {{"readme.txt", "hello"}});
    // The refusal is the same with and without "--csv -", and standard output stays empty, so no
    // partial table gets piped anywhere.
    for (const CommandArgs& args :
         {CommandArgs{"show-dump", noDump}, CommandArgs{"show-dump", noDump, "--csv", "-"}}) {
        const CliResult refused = RunCli(args);
        EXPECT_EQ(refused.exitCode, kExitFailure);
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(refused.err,
                  "Ошибка: В архиве \"" + noDump + "\" нет файла dump.xml: это не архив реестра\n");
    }

    // Each of these is a usage error: no archive, --xlsx with no path, --csv given twice, two
    // archives, or an unknown switch.
    for (const CommandArgs& args : std::vector<CommandArgs>{
             {"show-dump"},
             {"show-dump", "a.zip", "--xlsx"},
             {"show-dump", "a.zip", "--csv", "1.csv", "--csv", "2.csv"},
             {"show-dump", "a.zip", "b.zip"},
             {"show-dump", "a.zip", "--pdf", "x.pdf"},
         }) {
        const CliResult usage = RunCli(args);
        // Streaming args.size() shows which case failed.
        EXPECT_EQ(usage.exitCode, kExitUsage) << args.size();
        EXPECT_NE(usage.err.find("vardex show-dump АРХИВ"), std::string::npos) << usage.err;
    }
}

TEST(CliShowDump, AnEmptyRegistryShorterThanItsReadAheadIsAnEmptyTable) {
    test::TempDir dir;
    const std::string archive = dir.file("R_20261212100000.zip");
    test::MakeRegistryArchive(archive, 0);
    // The archive has zero records.
    const CliResult written = RunCli({"show-dump", archive, "--csv", dir.file("r.csv")});
    EXPECT_EQ(written.exitCode, kExitOk) << written.err;
    const std::string table = ReadFileData(dir.file("r.csv"));
    EXPECT_EQ(table.rfind("\xEF\xBB\xBFID;", 0), 0u) << table;
    // Exactly one line break means the file holds the header row and no records.
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 1) << table;
}

// lstat looks at the link itself rather than its target. The function returns false when the path
// does not exist.
bool IsSymbolicLink(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

TEST(CliShowDump, WritesThroughALinkToItsTargetAndKeepsTheLink) {
    test::TempDir dir;
    const std::string archive = dir.file("R_20261212100000.zip");
    test::MakeRegistryArchive(archive, 3);
    std::filesystem::create_directory(dir.file("tables"));
    const struct {
        const char* name;
        bool targetExists;
    } cases[] = {{"to an older table", true}, {"to no file yet", false}};
    for (const auto& link : cases) {
        const std::string target = dir.file("tables/r.csv");
        // Target and link are removed at the start of each pass so the cases do not affect each
        // other. create_symlink throws if the link already exists.
        std::filesystem::remove(target);
        if (link.targetExists) {
            dir.write("tables/r.csv", "older table");
        }
        std::filesystem::remove(dir.file("latest.csv"));
        // The relative target "tables/r.csv" is resolved from the link's own folder.
        std::filesystem::create_symlink("tables/r.csv", dir.file("latest.csv"));

        const CliResult written = RunCli({"show-dump", archive, "--csv", dir.file("latest.csv")});
        EXPECT_EQ(written.exitCode, kExitOk) << link.name << ": " << written.err;
        EXPECT_TRUE(IsSymbolicLink(dir.file("latest.csv"))) << link.name;
        EXPECT_EQ(ReadFileData(target).rfind("\xEF\xBB\xBFID;", 0), 0u) << link.name;
        // Only r.csv is left in the tables folder, so writing through the link left no extra file
        // beside the target.
        EXPECT_EQ(test::NamesInFolder(dir.file("tables")), std::vector<std::string>{"r.csv"})
            << link.name;
    }
}

TEST(CliShowDump, WritesIntoAFifoInsteadOfReplacingIt) {
    test::TempDir dir;
    const std::string archive = dir.file("R_20261212100000.zip");
    test::MakeRegistryArchive(archive, 3);
    const std::string fifo = dir.file("table.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A reader that is there before the writer, so that opening the FIFO does not wait;
    // the small table fits into the pipe's buffer.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);

    const CliResult written = RunCli({"show-dump", archive, "--csv", fifo});
    EXPECT_EQ(written.exitCode, kExitOk) << written.err;
    // A single read of up to 64 KiB is enough for the three-record table. With O_NONBLOCK, n is -1
    // if nothing was written, so the size is clamped to zero.
    std::string table(65536, '\0');
    const ssize_t n = ::read(reader, table.data(), table.size());
    ::close(reader);
    table.resize(n > 0 ? size_t(n) : 0);
    EXPECT_EQ(table.rfind("\xEF\xBB\xBFID;", 0), 0u) << table;
    // Four line breaks mean the header plus the three records.
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 4) << table;
    struct stat info {};
    // The path is still a FIFO: the command wrote into it and did not replace it with a regular
    // file.
    EXPECT_TRUE(::lstat(fifo.c_str(), &info) == 0 && S_ISFIFO(info.st_mode));
}

TEST(CliShowDump, RefusesOneFileForBothTables) {
    test::TempDir dir;
    const std::string archive = dir.file("R_20261212100000.zip");
    test::MakeRegistryArchive(archive, 3);
    dir.write("old.csv", "older table");
    std::filesystem::create_symlink("old.csv", dir.file("link.csv"));
    // Each pair names one file in a different way: the same path twice, a path with "./" in it, or
    // a symbolic link and its target.
    const std::pair<std::string, std::string> sameFile[] = {
        {dir.file("new.csv"), dir.file("new.csv")},
        {dir.file("new.csv"), dir.path() + "/./new.csv"},
        {dir.file("link.csv"), dir.file("old.csv")},
    };
    for (const auto& [xlsx, csv] : sameFile) {
        const CliResult refused = RunCli({"show-dump", archive, "--xlsx", xlsx, "--csv", csv});
        EXPECT_EQ(refused.exitCode, kExitUsage) << xlsx << " " << csv;
        EXPECT_EQ(refused.err,
                  "Ошибка: таблицы XLSX и CSV нельзя записать в один файл: " + csv + "\n");
    }
    // The refusal happens before anything is written: the old file is unchanged and new.csv never
    // appears.
    EXPECT_EQ(ReadFileData(dir.file("old.csv")), "older table");
    EXPECT_FALSE(FileExists(dir.file("new.csv")));
}

TEST(CliShowDump, PipesATableToStandardOutputAndReportsOnTheErrorStream) {
    test::TempDir dir;
    const std::string archive = dir.file("R_20261212100000.zip");
    test::MakeRegistryArchive(archive, 5);
    // The command runs from the temporary folder, so relative names such as table.csv and
    // report.txt land there.
    const std::string run = "cd " + dir.path() + " && " VARDEX_BINARY " show-dump " + archive;

    // With "--csv -" the table goes to standard output and the report moves to standard error. Six
    // line breaks mean the header plus the 5 records.
    EXPECT_EQ(test::RunShell(run + " --csv - 2>report.txt | cat >piped.csv"), 0);
    const std::string table = ReadFileData(dir.file("piped.csv"));
    EXPECT_EQ(table.rfind("\xEF\xBB\xBFID;", 0), 0u) << table;
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 6) << table;
    EXPECT_TRUE(ReadFileData(dir.file("report.txt"))
                    .starts_with("Таблица записана: -\nЗаписей: 5\nПодпись реестра проверена: "));

    EXPECT_EQ(test::RunShell(run + " --xlsx - --csv table.csv 2>report.txt | cat >piped.xlsx"), 0);
    const std::string csv = ReadFileData(dir.file("table.csv"));
    // The CSV header ends in "\r\n", so firstRow starts at the first record.
    const std::string firstRow = csv.substr(csv.find("\r\n") + 2);
    // The first record's ID is in cell A3 of the XLSX sheet, and it must equal the first field of
    // the first CSV record.
    EXPECT_EQ(test::ReadXlsx(dir.file("piped.xlsx")).text("Лист1", "A3"),
              firstRow.substr(0, firstRow.find(';')));
    // No file named "-" is created, and nothing else is left behind.
    EXPECT_EQ(test::NamesInFolder(dir.path()),
              (std::vector<std::string>{"R_20261212100000.zip", "piped.csv", "piped.xlsx",
                                        "report.txt", "table.csv"}));
}

}  // namespace
}  // namespace vardex
