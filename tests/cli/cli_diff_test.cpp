/*
 * Runs the `diff` subcommand in this process through RunCli. It builds two dump archives and
 * checks the counts of added, removed and changed entries and each archive's signature status. The
 * test also covers the `--csv` table, written either to a file or to standard output. The failure
 * cases check that a missing or non-registry archive gives kExitFailure with the reason, and that
 * each wrong argument shape gives kExitUsage with the usage line.
 */
#include "cli/cli.h"
#include "cli_run.h"
#include "common/files.h"
#include "registry/dump_fixture.h"
#include "registry/zip_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace vardex {
namespace {

using test::CliResult;
using test::RunCli;

// Fixes the root attributes to format version 2.4 only, so each case supplies just the `<content>`
// elements.
std::string Dump(const std::string& body) {
    return test::DumpXml("formatVersion=\"2.4\"", body);
}

// The expected numbers come from comparing entries by id. The older archive has 1:A and 2:B, and
// the newer has 2:C, 3:D and 4:E. Ids 3 and 4 are added (2), id 1 is removed (1), and id 2 keeps
// its id but its hash changes from B to C (1).
TEST(CliDiff, PrintsTheThreeCountsAndWritesTheTableWhereAsked) {
    test::TempDir dir;
    const std::string older = test::WriteDumpArchive(
        dir.file("old.zip"), Dump("<content id=\"1\" hash=\"A\"/><content id=\"2\" hash=\"B\"/>"));
    const std::string newer = test::WriteDumpArchive(
        dir.file("new.zip"), Dump("<content id=\"2\" hash=\"C\"/><content id=\"3\" hash=\"D\"/>"
                                  "<content id=\"4\" hash=\"E\"/>"));
    const std::string counts = "Добавлено: 2\nУдалено: 1\nИзменено: 1\n";
    // Whether the registry operator signed each is said beside the three lines.
    const std::string unsigned_ =
        "Подпись реестра не подтверждена: подпись не читается: это не подпись CMS в кодировке "
        "DER\n";
    // The older archive's line comes first, in the same order as the arguments.
    const std::string signatures = "Старый архив: " + unsigned_ + "Новый архив: " + unsigned_;

    const CliResult plain = RunCli({"diff", older, newer});
    EXPECT_EQ(plain.exitCode, kExitOk) << plain.err;
    EXPECT_EQ(plain.out, counts);
    EXPECT_EQ(plain.err, signatures);

    const std::string csv = dir.file("changes.csv");
    const CliResult table = RunCli({"diff", older, newer, "--csv", csv});
    EXPECT_EQ(table.exitCode, kExitOk) << table.err;
    EXPECT_EQ(table.out, counts);
    // The table is semicolon-separated, and the removed id 1 appears as a row beginning with the
    // "removed" word and the id.
    EXPECT_NE(ReadFileData(csv).find("удалено;1;"), std::string::npos);

    // On standard output the table stays unmixed: the counts go to the error stream.
    const CliResult piped = RunCli({"diff", older, newer, "--csv", "-"});
    EXPECT_EQ(piped.exitCode, kExitOk) << piped.err;
    // The counts come before the signature lines on the error stream, so the piped table on
    // standard output carries nothing else.
    EXPECT_EQ(piped.err, counts + signatures);
}

TEST(CliDiff, FailsWithTheReasonOrTheUsage) {
    test::TempDir dir;
    const std::string good = test::WriteDumpArchive(dir.file("good.zip"), Dump(""));
    // A missing second archive must fail before anything is printed, with the error naming the
    // exact path.
    const CliResult missing = RunCli({"diff", good, dir.file("missing.zip")});
    EXPECT_EQ(missing.exitCode, kExitFailure);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("Ошибка: Файл \"" + dir.file("missing.zip") + "\" не найден"),
              std::string::npos)
        << missing.err;

    const std::string noDump = dir.file("nodump.zip");
    // The ZIP is valid but has no dump.xml, so the failure must say which file the archive lacks.
    test::WriteZip(noDump, {{"readme.txt", "hello"}});
    const CliResult notRegistry = RunCli({"diff", good, noDump});
    EXPECT_EQ(notRegistry.exitCode, kExitFailure);
    EXPECT_EQ(notRegistry.out, "");
    EXPECT_NE(notRegistry.err.find("нет файла dump.xml"), std::string::npos) << notRegistry.err;

    // The shapes are: no archives, one archive, three archives, `--csv` with no value, and an
    // option `diff` does not know.
    const CommandArgs wrong[] = {{"diff"},
                                 {"diff", good},
                                 {"diff", good, good, good},
                                 {"diff", good, good, "--csv"},
                                 {"diff", good, good, "--xlsx", "x"}};
    for (const CommandArgs& args : wrong) {
        const CliResult usage = RunCli(args);
        // Streaming args.size() tells which of the shapes failed.
        EXPECT_EQ(usage.exitCode, kExitUsage) << args.size();
        EXPECT_NE(usage.err.find("Использование: vardex diff"), std::string::npos) << usage.err;
    }
}

}  // namespace
}  // namespace vardex
