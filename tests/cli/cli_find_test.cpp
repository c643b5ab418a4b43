/*
 * Runs the `find` subcommand against a signed archive that holds a domain-mask entry and a subnet
 * entry. It checks the text answer (signature line, matching entry, the reason for the match, and
 * the count) and the same answer as JSON read field by field with ReadJson. It then checks the
 * exit code for no match, the archive chosen from the settings' slot folders when `--archive` is
 * absent, and the usage exit code for wrong arguments.
 */
#include "../monitor/json_reading.h"
#include "cli_run.h"
#include "registry/dump_fixture.h"
#include "support/fake_registry.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace vardex {
namespace {

// Entry 7 is a domain mask with a decision and an include time, and entry 8 is a single subnet.
// The archive is signed, so the answer reports a verified signature.
std::string SignedArchive(test::TempDir& dir, const std::string& name) {
    return test::SignRegistryArchive(test::WriteDumpArchive(
        dir.file(name),
        test::DumpXml(R"(formatVersion="2.4" updateTime="2026-12-12T10:00:00+03:00")",
                      R"(<content id="7" entryType="1" includeTime="2020-01-01T10:00:00"
blockType="domain-mask"><decision date="2020-01-01" number="2-1" org="ФНС"/>
<domain><![CDATA[*.пример.рф]]></domain></content>
<content id="8" entryType="1" blockType="ip"><ipSubnet>198.51.100.0/24</ipSubnet></content>)")));
}

// The answer as text and as JSON, with the archive's signature, and the exit codes a
// script reads: 0 found, 1 nothing, 2 wrong words or no archive to read.
TEST(CliFind, SaysWhichEntriesBlockAndWhy) {
    test::TempDir dir;
    // Settings are looked up in the temp folder, so the vardex.ini written further down is the one
    // the command without `--archive` reads.
    test::ScopedEnv home("VARDEX_HOME", dir.path());
    const std::string archive = SignedArchive(dir, "R_1.zip");

    const test::CliResult text =
        test::RunCli({"find", "www.xn--e1afmkfd.xn--p1ai", "--archive", archive});
    EXPECT_EQ(text.exitCode, kExitOk) << text.err;
    EXPECT_NE(text.out.find("Подпись реестра проверена: Роскомнадзор"), std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("Запись 7 от 2020-01-01T10:00:00"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("Совпадение: маска домена *.xn--e1afmkfd.xn--p1ai: *.пример.рф"),
              std::string::npos)
        << text.out;
    // Only entry 7 matches the host, so the total printed last is 1.
    EXPECT_TRUE(text.out.ends_with("Найдено записей: 1\n")) << text.out;

    const test::CliResult json =
        test::RunCli({"find", "198.51.100.9", "nothing.example", "--json", "--archive", archive});
    EXPECT_EQ(json.exitCode, kExitOk) << json.err;
    const struct {
        const char* expression;
        std::string value;
    } reads[] = {
        {"d['found']", "1"},
        {"d['signature_verified']", "true"},
        {"[q['query'] for q in d['queries']]", "[\"198.51.100.9\", \"nothing.example\"]"},
        {"d['queries'][0]['entries'][0]['id']", "\"8\""},
        {"d['queries'][0]['entries'][0]['matches']",
         "[{\"kind\": \"адрес в подсети 198.51.100.0/24\", \"value\": \"198.51.100.0/24\"}]"},
        {"d['queries'][1]['entries']", "[]"},
    };
    for (const auto& read : reads) {
        EXPECT_EQ(test::ReadJson(json.out, read.expression), read.value) << read.expression;
    }

    // A single query that matches nothing is the "nothing found" exit code 1 (kExitFailure), not a
    // usage error.
    EXPECT_EQ(test::RunCli({"find", "nothing.example", "--archive", archive}).exitCode,
              kExitFailure);
    // Without --archive: the newest archive of the used slots' folders.
    dir.write("vardex.ini",
              "PERIODICITY1=0\r\nPERIODTIME1=60\r\nREESTRDIR1=" + dir.path() + "\r\n");
    EXPECT_EQ(test::RunCli({"find", "198.51.100.1"}).exitCode, kExitOk);

    // The wrong shapes are: no query, a query containing a space, `--archive` with no value, and
    // an archive that does not exist. All of these are exit code 2.
    for (const CommandArgs& wrong :
         std::vector<CommandArgs>{{"find"},
                                  {"find", "a b"},
                                  {"find", "x.example", "--archive"},
                                  {"find", "x.example", "--archive", dir.file("missing.zip")}}) {
        EXPECT_EQ(test::RunCli(wrong).exitCode, kExitUsage) << wrong.size();
    }
}

}  // namespace
}  // namespace vardex
