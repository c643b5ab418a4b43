/*
 * Tests the show-dump command through RunCommandLine with in-memory streams. It covers the printed
 * summary of a registry archive, the tables written with --csv and --xlsx, and the count of values
 * cut to fit an xlsx cell. It also covers the failure and usage exit codes together with their
 * messages. Each test works in its own TempDir, on archives built by the test fixtures.
 */
#include "app/cli.h"
#include "common/files.h"
#include "registry/dump_fixture.h"
#include "support/fake_registry.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vardex {
namespace {

// Holds the exit code and the text of both output streams from one run.
struct Result {
    int exitCode;
    std::string out;
    std::string err;
};

Result RunShowDump(const CommandArgs& args) {
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    const int code = RunCommandLine(args, in, out, err);
    return {code, out.str(), err.str()};
}

TEST(CliShowDump, PrintsTheSummaryOrWritesTheTables) {
    test::TempDir dir;
    const std::string archive = dir.file("R_20261212100000.zip");
    // The expected summary below depends on this fixture: format 2.4 and 120 records.
    test::MakeRegistryArchive(archive, 120);

    const Result summary = RunShowDump({"show-dump", archive});
    EXPECT_EQ(summary.exitCode, kExitOk) << summary.err;
    EXPECT_EQ(summary.out,
              "Формат: 2.4\nВремя обновления: 2026-12-12T10:00:00+03:00\nЗаписей: 120\n");

    const std::string xlsx = dir.file("r.xlsx");
    const std::string csv = dir.file("r.csv");
    const Result written = RunShowDump({"show-dump", archive, "--csv", csv, "--xlsx", xlsx});
    EXPECT_EQ(written.exitCode, kExitOk) << written.err;
    // The xlsx line comes before the csv line even though --csv is given first, so the order of
    // options does not set the output order.
    EXPECT_EQ(written.out,
              "Таблица записана: " + xlsx + "\nТаблица записана: " + csv + "\nЗаписей: 120\n");
    EXPECT_TRUE(FileExists(xlsx));
    const std::string table = ReadFileData(csv);
    // rfind with start position 0 only checks that the file begins with these bytes and header
    // columns.
    EXPECT_EQ(table.rfind("\xEF\xBB\xBFID;INCLUDETIME;URGENCYTYPE;", 0), 0u) << table.substr(0, 80);
}

TEST(CliShowDump, SaysHowManyValuesACellCouldNotHold) {
    test::TempDir dir;
    // One record holds two 40000-character values, both over the 32767-character limit of an xlsx
    // cell, which gives the count 2 expected below.
    const std::string archive = test::WriteDumpArchive(
        dir.file("R_20150212120000.zip"),
        test::DumpXml("formatVersion=\"2.4\" updateTime=\"u\"",
                      "<content id=\"1\"><url>" + std::string(40000, 'u') + "</url><domain>" +
                          std::string(40000, 'd') + "</domain></content>\n<content id=\"2\"/>\n"));
    const std::string xlsx = dir.file("r.xlsx");
    const std::string csv = dir.file("r.csv");
    const Result written = RunShowDump({"show-dump", archive, "--xlsx", xlsx, "--csv", csv});
    EXPECT_EQ(written.exitCode, kExitOk) << written.err;
    // The truncation line names only the xlsx file.
    EXPECT_EQ(written.out, "Таблица записана: " + xlsx + "\nТаблица записана: " + csv +
                               "\nЗаписей: 2\nОбрезано значений, не вместившихся в ячейку, в " +
                               xlsx + ": 2\n");
}

TEST(CliShowDump, FailsWithOneLineOrShowsTheUsage) {
    test::TempDir dir;
    const std::string missing = dir.file("R_1.zip");
    const Result failed = RunShowDump({"show-dump", missing, "--csv", dir.file("r.csv")});
    EXPECT_EQ(failed.exitCode, kExitFailure);
    EXPECT_EQ(failed.err, "Ошибка: Файл \"" + missing + "\" не найден\n");
    // A file that exists but is not an archive also fails.
    EXPECT_EQ(RunShowDump({"show-dump", dir.write("a.zip", "text")}).exitCode, kExitFailure);
    // After both failed runs the folder holds only a.zip, so the --csv target of the failed run
    // was not created.
    EXPECT_TRUE(test::NamesInFolder(dir.path()) == std::vector<std::string>{"a.zip"});

    // Cases in order: no archive, an option without a value, a repeated option, two archives, an
    // unknown option.
    for (const CommandArgs& args : std::vector<CommandArgs>{
             {"show-dump"},
             {"show-dump", "a.zip", "--xlsx"},
             {"show-dump", "a.zip", "--csv", "1.csv", "--csv", "2.csv"},
             {"show-dump", "a.zip", "b.zip"},
             {"show-dump", "a.zip", "--pdf", "x.pdf"},
         }) {
        const Result usage = RunShowDump(args);
        // args.size() is added to the failure message to show which case failed.
        EXPECT_EQ(usage.exitCode, kExitUsage) << args.size();
        EXPECT_NE(usage.err.find("vardex show-dump АРХИВ"), std::string::npos) << usage.err;
    }
}

}  // namespace
}  // namespace vardex
