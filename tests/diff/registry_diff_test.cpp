/*
 * Tests CompareRegistryArchives and RegistryChangesLine. The first reads two zipped registry dumps
 * and matches their entries by id; it counts added, removed and changed entries and can also write
 * them to a semicolon-separated table. The second formats those counts as one line. Archives are
 * built from content elements made by Entry and wrapped by DumpXml and WriteDumpArchive. Cases
 * cover the change rules with and without hashes, Windows-1251 against UTF-8, and unreadable
 * archives. They also cover an entry bound checked in a child process under a memory limit, and a
 * stop callback that ends the comparison without a table.
 */
#include "diff/registry_diff.h"

#include "common/files.h"
#include "registry/dump_fixture.h"
#include "registry/dump_reader.h"
#include "support/temp_dir.h"

#include "registry/zip_fixture.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace vardex {
namespace {

using test::DumpXml;
using test::WriteDumpArchive;

// This is the expected first row of every table, ended by CR LF, before any change row.
const char* const kTitles =
    "\xEF\xBB\xBF"
    "CHANGE;ID;ENTRYTIPE;BLOCKTYPE;DOMAIN;URL;IP;IPSUBNET;IPV6;IPV6SUBNET\r\n";

// The attributes are pasted into the tag as given, so a test controls hash, ts, entryType and
// blockType directly.
std::string Entry(const std::string& id, const std::string& attributes, const std::string& body) {
    return "<content id=\"" + id + "\" " + attributes + ">" + body + "</content>\n";
}

class RegistryDiffTest : public ::testing::Test {
protected:
    // Every archive made this way declares formatVersion 2.4.
    std::string archive(const std::string& name, const std::string& body) {
        return WriteDumpArchive(m_dir.file(name), DumpXml("formatVersion=\"2.4\"", body));
    }

    test::TempDir m_dir;
};

// Entries are matched by id wherever they stand. One with a hash is changed when its hash
// is; one without, when any value is. A repeated id counts once.
TEST_F(RegistryDiffTest, CountsAndListsTheAddedRemovedAndChangedEntries) {
    // In the trace, entry 1 keeps hash A, so its new url is no change. Entry 2 goes from B to B2
    // and is changed. Entry 3 has no hash and equal values, so it is unchanged. Entry 4 gains a
    // url and is changed. Entries 5 and 6 are removed, while 7 (given twice) and 8 are added. That
    // makes 2 added, 2 removed and 2 changed.
    const std::string older =
        archive("old.zip",
                Entry("1", "entryType=\"1\" hash=\"A\"", "<url>http://a.ru/</url>") +
                    Entry("2", "entryType=\"1\" hash=\"B\"", "<domain>b.ru</domain>") +
                    Entry("3", "entryType=\"2\"", "<url>http://c.ru/</url>") +
                    Entry("4", "entryType=\"2\"", "<url>http://d.ru/</url>") +
                    Entry("5", "entryType=\"1\" hash=\"E\" blockType=\"ip\"", "<ip>5.5.5.5</ip>") +
                    Entry("6", "entryType=\"3\"", "<domain>f.ru</domain>"));
    const std::string newer = archive(
        "new.zip",
        Entry("7", "entryType=\"1\" blockType=\"domain\"", "<domain>g.ru</domain>") +
            Entry("4", "entryType=\"2\"", "<url>http://d.ru/</url><url>http://d.ru/2</url>") +
            Entry("3", "entryType=\"2\"", "<url>http://c.ru/</url>") +
            Entry("2", "entryType=\"1\" hash=\"B2\"", "<domain>b.ru</domain>") +
            Entry("1", "entryType=\"1\" hash=\"A\"", "<url>http://a.ru/other</url>") +
            Entry("7", "entryType=\"1\" blockType=\"domain\"", "<domain>g.ru</domain>") +
            Entry("8", "entryType=\"1\"",
                  "<ip>8.8.8.8</ip><ipSubnet>8.8.0.0/16</ipSubnet><ipv6>2a00::8</ipv6>"
                  "<ipv6Subnet>2a00::/16</ipv6Subnet>"));
    const std::string csv = m_dir.file("changes.csv");

    const auto changes = CompareRegistryArchives(older, newer, csv);
    ASSERT_TRUE(changes);
    EXPECT_EQ(changes->added, 2u);
    EXPECT_EQ(changes->removed, 2u);
    EXPECT_EQ(changes->changed, 2u);
    EXPECT_EQ(RegistryChangesLine(*changes),
              "Изменения реестра: добавлено 2, удалено 2, изменено 2");
    // Rows follow the newer dump for added and changed entries (7, 4, 2, 8), then the older dump
    // for removed ones (5, 6). Several values share one field, joined by ";" and quoted. A changed
    // row shows the newer values.
    EXPECT_EQ(ReadFileData(csv),
              std::string(kTitles) +
                  "добавлено;7;реестр ЕАИС;domain;g.ru;;;;;\r\n"
                  "изменено;4;реестр НАП;;;\"http://d.ru/;http://d.ru/2\";;;;\r\n"
                  "изменено;2;реестр ЕАИС;;b.ru;;;;;\r\n"
                  "добавлено;8;реестр ЕАИС;;;;8.8.8.8;8.8.0.0/16;2a00::8;2a00::/16\r\n"
                  "удалено;5;реестр ЕАИС;ip;;;5.5.5.5;;;\r\n"
                  "удалено;6;реестр 398-ФЗ;;f.ru;;;;;\r\n");
}

// The same registry twice, or once in Windows-1251 and once in UTF-8, has no changes, also
// when it repeats an id with another entry; an archive that cannot be read is named in the
// error and leaves no table.
TEST_F(RegistryDiffTest, TheSameRegistryHasNoChangesAndAnUnreadableOneIsNamed) {
    // Ids 1 and 2 each appear twice with different content. Compared with itself, such a dump
    // still shows no changes.
    const std::string body = Entry("1", "entryType=\"1\"", "<url>http://пример.рф/</url>") +
                             Entry("2", "entryType=\"1\" hash=\"B\"", "<domain>b.ru</domain>") +
                             Entry("2", "entryType=\"1\" hash=\"C\"", "<domain>c.ru</domain>") +
                             Entry("1", "entryType=\"1\"", "<url>http://other.ru/</url>");
    const std::string utf8 = archive("utf8.zip", body);
    const std::string cp1251 = WriteDumpArchive(m_dir.file("cp1251.zip"),
                                                test::DumpXmlCp1251("formatVersion=\"2.4\"", body));
    const std::string csv = m_dir.file("changes.csv");
    for (const auto& [older, newer] :
         {std::pair{utf8, utf8}, std::pair{cp1251, utf8}, std::pair{utf8, cp1251}}) {
        const auto changes = CompareRegistryArchives(older, newer, csv);
        ASSERT_TRUE(changes);
        EXPECT_EQ(RegistryChangesLine(*changes),
                  "Изменения реестра: добавлено 0, удалено 0, изменено 0")
            << older << " " << newer;
        EXPECT_EQ(ReadFileData(csv), kTitles);
    }

    // The file starts like a zip archive but holds nothing else.
    WriteFileData("PK\x03\x04 not really", m_dir.file("damaged.zip"), true);
    // The table is removed first, so the FileExists check shows that a failed comparison leaves
    // none.
    std::remove(csv.c_str());
    for (const std::string& bad : {m_dir.file("damaged.zip"), m_dir.file("missing.zip")}) {
        for (const auto& [older, newer] : {std::pair{bad, utf8}, std::pair{utf8, bad}}) {
            try {
                CompareRegistryArchives(older, newer, csv);
                ADD_FAILURE() << bad << " was compared";
            } catch (const DumpError& e) {
                EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
            }
            EXPECT_FALSE(FileExists(csv));
        }
    }
}

// A dump of a format before hashes beside one after: the values decide, each value apart
// ("a;b" is not "a" and "b"), the time stamps not.
TEST_F(RegistryDiffTest, WhenOnlyOneDumpHasHashesTheValuesDecide) {
    // Traced across the two dumps: entry 1 differs only in its ts attribute, so it is unchanged.
    // Entries 2 and 3 swap "a;b" with separate a and b, and both are changed. Entry 4 differs only
    // in the url's ts, so it is unchanged. Entries 5 and 6 differ in the domain and in the
    // decision number, so both are changed. That makes 4 changed, in either direction.
    const std::string before =
        archive("before.zip", Entry("1", "entryType=\"1\"", "<url>http://a.ru/</url>") +
                                  Entry("2", "entryType=\"1\"", "<url>a;b</url>") +
                                  Entry("3", "entryType=\"1\"", "<url>a</url><url>b</url>") +
                                  Entry("4", "entryType=\"1\"", "<url>http://x.ru/</url>") +
                                  Entry("5", "entryType=\"1\"", "<domain>d.ru</domain>") +
                                  Entry("6", "entryType=\"1\"",
                                        "<decision date=\"2020-01-01\" number=\"1\" org=\"o\"/>"));
    const std::string after = archive(
        "after.zip", Entry("1", "entryType=\"1\" hash=\"H1\" ts=\"2024-01-01T00:00:00+03:00\"",
                           "<url>http://a.ru/</url>") +
                         Entry("2", "entryType=\"1\" hash=\"H2\"", "<url>a</url><url>b</url>") +
                         Entry("3", "entryType=\"1\" hash=\"H3\"", "<url>a;b</url>") +
                         Entry("4", "entryType=\"1\" hash=\"H4\"",
                               "<url ts=\"2024-01-01T00:00:00\">http://x.ru/</url>") +
                         Entry("5", "entryType=\"1\" hash=\"H5\"", "<domain>e.ru</domain>") +
                         Entry("6", "entryType=\"1\" hash=\"H6\"",
                               "<decision date=\"2020-01-01\" number=\"2\" org=\"o\"/>"));
    for (const auto& [older, newer] : {std::pair{before, after}, std::pair{after, before}}) {
        const auto changes = CompareRegistryArchives(older, newer);
        ASSERT_TRUE(changes);
        EXPECT_EQ(RegistryChangesLine(*changes),
                  "Изменения реестра: добавлено 0, удалено 0, изменено 4")
            << older << " " << newer;
    }
}

// However many entries a dump holds, the comparison keeps at most its bound of them, in
// little memory each: a newer dump of one entry more than the bound, every one of them new,
// is refused by a child process that may map no more than 256 MiB beyond what it held.
TEST_F(RegistryDiffTest, ADumpBeyondTheBoundIsRefusedWithinItsMemory) {
    const std::string older = archive("old.zip", Entry("0", "entryType=\"1\"", ""));
    const std::string newer = m_dir.file("new.zip");
    {
        std::string body;
        // About 26 bytes are reserved per element, to build the body in one allocation.
        body.reserve(size_t(kMostComparedEntries) * 26);
        // Ids start at 1, and the older dump holds only id 0, so all bound + 1 entries are new.
        for (std::uint64_t id = 1; id <= kMostComparedEntries + 1; ++id) {
            body += "<content id=\"";
            body += std::to_string(id);
            body += "\"/>\n";
        }
        test::WriteZip(newer, {{"dump.xml", DumpXml("formatVersion=\"2.4\"", body), true}});
    }
    // EXPECT_EXIT runs this in a child process, so the memory limit and exit() affect only the
    // child.
    const auto run = [&] {
        long pages = 0;
        // The first field of /proc/self/statm is the process's total size in pages. The limit is
        // that size in bytes plus 256 MiB (268435456).
        std::ifstream("/proc/self/statm") >> pages;
        const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (256u << 20);
        const rlimit bound{limit, limit};
        // RLIMIT_AS caps the address space, so any allocation beyond the limit fails.
        setrlimit(RLIMIT_AS, &bound);
        try {
            CompareRegistryArchives(older, newer);
        } catch (const DumpError& e) {
            const std::string told = e.what();
            // Exit 0 means the error named the newer archive and the bound, and 2 means some other
            // DumpError. Exit 1 means the comparison finished without refusing.
            std::exit(told.find(newer) != std::string::npos &&
                              told.find("больше 4000000 записей") != std::string::npos
                          ? 0
                          : 2);
        }
        std::exit(1);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

TEST_F(RegistryDiffTest, AStopEndsTheComparisonWithoutATable) {
    const std::string older = archive("old.zip", Entry("1", "entryType=\"1\"", ""));
    const std::string newer = archive("new.zip", Entry("2", "entryType=\"1\"", ""));
    const std::string csv = m_dir.file("changes.csv");
    int polls = 0;
    // The callback asks for a stop on its second poll. The comparison then returns an empty result
    // and writes no table.
    EXPECT_FALSE(CompareRegistryArchives(older, newer, csv, [&] { return ++polls == 2; }));
    EXPECT_FALSE(FileExists(csv));
}

}  // namespace
}  // namespace vardex
