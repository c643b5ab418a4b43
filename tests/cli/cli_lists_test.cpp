/*
 * Runs the `lists` subcommand, which turns a registry archive into the nine list files in a folder
 * and reports what they hold and what was skipped. The failure cases (unreadable archive,
 * unwritable folder, file-size limit) must leave the older lists and the parent folder exactly as
 * they were. An archive whose signature fails is refused unless `--no-verify` is given. A registry
 * that lost most of its values is refused unless `--allow-shrink` is given or DUMP_SHRINK allows
 * it. Wrong arguments print only the usage line.
 */
#include "cli_run.h"
#include "common/files.h"
#include "registry/dump_fixture.h"
#include "registry/zip_fixture.h"
#include "support/fake_registry.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>

namespace vardex {
namespace {

using Names = std::vector<std::string>;

// Every successful run must leave exactly these nine names. Folders are compared as whole vectors,
// so any extra, missing or renamed file fails the checks.
const Names kListFiles = {"domain-masks.txt", "domains.txt",      "ipv4-subnets.txt",
                          "ipv4.txt",         "ipv6-subnets.txt", "ipv6.txt",
                          "rpz.zone",         "urls.txt",         "vardex.nft"};

TEST(CliLists, WritesTheListsAndSaysWhatTheyHoldAndWhatWasLeftOut) {
    test::TempDir dir;
    // The single entry mixes good and bad values: an IPv4 address with an octet of 300, a domain
    // containing a space, and an empty `<url/>`. Each bad value is one of the three skips reported
    // on the error stream.
    const std::string archive = test::SignRegistryArchive(test::WriteDumpArchive(
        dir.file("R_1.zip"),
        test::DumpXml(R"(formatVersion="2.4" updateTime="2026-12-12T10:00:00+03:00")",
                      "<content id=\"1\" blockType=\"ip\"><ip>192.0.2.1</ip><ip>192.0.2.300</ip>"
                      "<ipv6>2001:db8::1</ipv6><ipSubnet>10.0.0.0/8</ipSubnet>"
                      "<domain>пример.рф</domain><domain>a b</domain><url>http://a/</url><url/>"
                      "</content>")));
    const std::string out = dir.file("lists");
    const test::CliResult written = test::RunCli({"lists", archive, "--out", out});
    EXPECT_EQ(written.exitCode, kExitOk) << written.err;
    EXPECT_TRUE(written.out.starts_with(
        "Списки записаны: " + out +
        "\nПодпись реестра проверена: Роскомнадзор, ОГРН 1087746736296, подписан "))
        << written.out;
    // The counts left after the skips are one domain, one URL, one IPv4 address, one IPv4 subnet
    // and one IPv6 address. No masks appear, and no IPv6 subnets.
    EXPECT_TRUE(
        written.out.ends_with("\nЗаписей: 1\nДоменов: 1, масок доменов: 0, URL: 1\n"
                              "Адресов IPv4: 1, подсетей IPv4: 1, адресов IPv6: 1, "
                              "подсетей IPv6: 0\n"))
        << written.out;
    // Skipped values go only to the error stream, one line per kind. The last line counts a value
    // that stays in the text lists but is left out of vardex.nft as special-purpose.
    EXPECT_EQ(written.err,
              "Пропущено доменов, не переводимых в ASCII или не являющихся именами хостов: 1\n"
              "Пропущено неверных IP-адресов и подсетей: 1\n"
              "Пропущено пустых, многострочных и длиннее 8 МиБ URL: 1\n"
              "Не вошло в vardex.nft адресов и подсетей специального назначения (своя сеть, "
              "петля, частные, локальные, групповые, зарезервированные): 1\n");
    EXPECT_EQ(test::NamesInFolder(out), kListFiles);
    // The domain is written in its ASCII form, one name per line.
    EXPECT_EQ(ReadFileData(out + "/domains.txt"), "xn--e1afmkfd.xn--p1ai\n");
}

using test::FileSizeLimit;

TEST(CliLists, AFailureSaysWhyNamingTheFileAndLeavesTheOlderListsAsTheyWere) {
    test::TempDir dir;
    const std::string good = dir.file("R_good.zip");
    // 200 entries make urls.txt larger than 4096 bytes, which the assertion below checks. That
    // size lets the full-disk case fail partway through writing.
    test::MakeRegistryArchive(good, 200);
    const std::string notZip = dir.write("R_text.zip", "not an archive");
    const std::string damaged = test::WriteDumpArchive(
        dir.file("R_damaged.zip"),
        test::DumpXml(R"(formatVersion="2.4")", "<content id=\"1\"><ip>1.2.3.4</ip>\n<cont"));
    const std::string missing = dir.file("R_missing.zip");
    // Neither is a registry, not even an empty one: lists that unblock everything must
    // not replace the older ones.
    const std::string noDump = dir.file("R_nodump.zip");
    test::WriteZip(noDump, {{"readme.txt", "hello"}});
    const std::string notRegistry = test::WriteDumpArchive(
        dir.file("R_html.zip"), "<?xml version=\"1.0\"?><html><content id=\"1\"/></html>");
    const std::string out = dir.file("lists");
    ASSERT_EQ(test::RunCli({"lists", good, "--out", out}).exitCode, kExitOk);
    const std::string olderUrls = ReadFileData(out + "/urls.txt");
    ASSERT_GT(olderUrls.size(), 4096u);
    // The output path lies under a regular file, so creating the folder fails.
    const std::string underFile = dir.write("file", "") + "/lists";
    // Snapshot of the parent folder: no failed run may leave temporary files or folders beside it.
    const Names before = test::NamesInFolder(dir.path());

    const struct {
        const char* what;
        std::string archive;
        std::string out;
        std::string named;  // the file the error names
        // RLIM_INFINITY leaves writes unbounded. Only the full-disk case lowers it, to 4096 bytes,
        // below the older urls.txt, so rewriting that file must fail.
        rlim_t largestFile = RLIM_INFINITY;
    } cases[] = {
        {"no archive", missing, out, "Файл \"" + missing + "\" не найден"},
        {"not a ZIP", notZip, out, "\"" + notZip + "\" не является ZIP-архивом"},
        {"a malformed dump", damaged, out, "(архив \"" + damaged + "\")"},
        {"no dump.xml", noDump, out, "В архиве \"" + noDump + "\" нет файла dump.xml"},
        {"not the registry", notRegistry, out, "корневой элемент <html>"},
        {"a folder under a file", good, underFile, "Не удалось записать папку " + underFile},
        {"a full disk", good, out, "Не удалось записать файл " + out + "/", 4096},
    };
    for (const auto& c : cases) {
        test::CliResult failed;
        {
            // The limit is released when this block ends, before the checks below read and compare
            // files.
            FileSizeLimit limit(c.largestFile);
            failed = test::RunCli({"lists", c.archive, "--out", c.out});
        }
        EXPECT_EQ(failed.exitCode, kExitFailure) << c.what;
        EXPECT_TRUE(failed.err.starts_with("Ошибка: ")) << c.what << ": " << failed.err;
        EXPECT_NE(failed.err.find(c.named), std::string::npos) << c.what << ": " << failed.err;
        EXPECT_EQ(failed.out, "") << c.what;
        // A failure leaves the parent folder with the same names, the output folder with exactly
        // the nine files, and urls.txt with identical bytes.
        EXPECT_EQ(test::NamesInFolder(dir.path()), before) << c.what;
        EXPECT_EQ(test::NamesInFolder(out), kListFiles) << c.what;
        EXPECT_EQ(ReadFileData(out + "/urls.txt"), olderUrls) << c.what;
    }
}

// Lists from an archive the registry operator did not sign would reach the filters root
// loads: they never replace the older ones unless the administrator says so.
TEST(CliLists, AnArchiveWhoseSignatureFailsLeavesTheListsAsTheyWereUnlessTold) {
    test::TempDir dir;
    // Settings come from the temp folder, which has no vardex.ini, so only the signature can cause
    // the refusal.
    test::ScopedEnv home("VARDEX_HOME", dir.path());
    const std::string good = dir.file("R_good.zip");
    test::MakeRegistryArchive(good, 50);
    const std::string out = dir.file("lists");
    ASSERT_EQ(test::RunCli({"lists", good, "--out", out}).exitCode, kExitOk);
    const std::string olderUrls = ReadFileData(out + "/urls.txt");
    const struct {
        const char* signature;
        const char* reason;
    } cases[] = {
        {"tampered", "подпись не соответствует реестру"},
        {"none", "в архиве нет подписи dump.xml.sig"},
    };
    for (const auto& c : cases) {
        const std::string forged = dir.file(std::string("R_") + c.signature + ".zip");
        // 60 entries instead of 50 make the lists grow, so the shrink check cannot be what refuses
        // them. It also makes urls.txt differ once `--no-verify` writes it.
        test::MakeRegistryArchiveWith(forged, 60, {"--signature", c.signature, "--seed", "2"});
        const test::CliResult refused = test::RunCli({"lists", forged, "--out", out});
        EXPECT_EQ(refused.exitCode, kExitFailure) << c.signature;
        EXPECT_TRUE(refused.err.starts_with("Ошибка: Подпись реестра не подтверждена: " +
                                            std::string(c.reason)))
            << refused.err;
        EXPECT_TRUE(
            refused.err.ends_with(". Списки не записаны, папка оставлена как была; "
                                  "построить их из этого архива все же: vardex lists " +
                                  forged + " --out " + out + " --no-verify\n"))
            << refused.err;
        EXPECT_EQ(ReadFileData(out + "/urls.txt"), olderUrls) << c.signature;
        EXPECT_EQ(test::NamesInFolder(out), kListFiles) << c.signature;

        const test::CliResult told = test::RunCli({"lists", forged, "--out", out, "--no-verify"});
        EXPECT_EQ(told.exitCode, kExitOk) << told.err;
        // With `--no-verify` the only message is that the signature was not checked.
        EXPECT_EQ(told.err, "Подпись реестра не проверялась (--no-verify)\n");
        EXPECT_NE(ReadFileData(out + "/urls.txt"), olderUrls) << c.signature;
        // Puts the 50-entry lists back, so the next case starts from the same olderUrls.
        ASSERT_EQ(test::RunCli({"lists", good, "--out", out}).exitCode, kExitOk);
    }
}

// A registry that lost most of its values is more likely damaged or forged than real:
// its lists, which would unblock what they no longer hold, replace the older ones only
// when the administrator says so, or within DUMP_SHRINK.
TEST(CliLists, ListsThatLostMostOfTheirValuesReplaceTheOlderOnlyWhenAsked) {
    test::TempDir dir;
    test::ScopedEnv home("VARDEX_HOME", dir.path());
    const std::string full = dir.file("R_full.zip");
    const std::string shrunk = dir.file("R_shrunk.zip");
    test::MakeRegistryArchive(full, 200);
    // Going from 200 entries to 20 loses 90% of the values, and the empty archive loses all of
    // them. Both must be refused against the 200-entry lists.
    test::MakeRegistryArchive(shrunk, 20);  // the first 20 of the 200
    const std::string empty = test::SignRegistryArchive(test::WriteDumpArchive(
        dir.file("R_empty.zip"), test::DumpXml(R"(formatVersion="2.4")", "")));
    const std::string out = dir.file("lists");
    ASSERT_EQ(test::RunCli({"lists", full, "--out", out}).exitCode, kExitOk);
    const std::string olderUrls = ReadFileData(out + "/urls.txt");

    for (const std::string& archive : {shrunk, empty}) {
        const test::CliResult refused = test::RunCli({"lists", archive, "--out", out});
        EXPECT_EQ(refused.exitCode, kExitFailure) << archive;
        EXPECT_NE(refused.err.find("реестр мог быть поврежден или подделан"), std::string::npos)
            << refused.err;
        EXPECT_NE(refused.err.find("--allow-shrink"), std::string::npos) << refused.err;
        EXPECT_EQ(ReadFileData(out + "/urls.txt"), olderUrls) << archive;
        // A refused run leaves no stray files: only the three archives and the lists folder
        // remain.
        EXPECT_EQ(test::NamesInFolder(dir.path()),
                  (Names{"R_empty.zip", "R_full.zip", "R_shrunk.zip", "lists"}));
    }
    EXPECT_EQ(test::RunCli({"lists", shrunk, "--out", out, "--allow-shrink"}).exitCode, kExitOk);
    EXPECT_NE(ReadFileData(out + "/urls.txt"), olderUrls);

    // Within the allowed share, or into a new folder, nothing is asked.
    ASSERT_EQ(test::RunCli({"lists", full, "--out", out}).exitCode, kExitOk)
        << "growing is never refused";
    // DUMP_SHRINK=100 in the settings file lets the drop from 200 to 20 through without
    // `--allow-shrink`.
    dir.write("vardex.ini", "DUMP_SHRINK=100\r\n");
    EXPECT_EQ(test::RunCli({"lists", shrunk, "--out", out}).exitCode, kExitOk);
    // A new folder has no older lists to compare with, so even the empty registry is written.
    EXPECT_EQ(test::RunCli({"lists", empty, "--out", dir.file("new")}).exitCode, kExitOk);
}

TEST(CliLists, ShowsTheUsageForWrongWords) {
    // The shapes are: no `--out`, `--out` with no value, no archive, `--out` given twice, two
    // archives, and an unknown option.
    for (const CommandArgs& args : std::vector<CommandArgs>{
             {"lists"},
             {"lists", "a.zip"},
             {"lists", "a.zip", "--out"},
             {"lists", "--out", "dir"},
             {"lists", "a.zip", "--out", "1", "--out", "2"},
             {"lists", "a.zip", "b.zip", "--out", "dir"},
             {"lists", "a.zip", "--out", "dir", "--nft"},
         }) {
        const test::CliResult usage = test::RunCli(args);
        EXPECT_EQ(usage.exitCode, kExitUsage) << args.size();
        // The error stream must hold the usage line and nothing else.
        EXPECT_EQ(usage.err,
                  "Использование: vardex lists АРХИВ --out КАТАЛОГ [--allow-shrink] "
                  "[--no-verify]\n");
    }
}

}  // namespace
}  // namespace vardex
