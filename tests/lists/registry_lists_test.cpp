#include "lists/registry_lists_folder.h"

#include "common/files.h"
#include "lists/registry_lists.h"
#include "registry/dump_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace vardex {
namespace {

// Every kind of value, and the dirt real dumps carry: names in Cyrillic, upper case and
// with a trailing dot, masks with and without "*.", fully expanded IPv6, host bits in a
// subnet, repeats, an address inside a subnet, values that fit no list.
const char* const kBody = R"(
<content id="1" entryType="1" blockType="default">
<decision date="2020-01-01" number="1" org="x"/>
<url><![CDATA[http://пример.рф/a b;c]]></url>
<url ts="2020-01-01T00:00:00+03:00"><![CDATA[https://Example.com:8080/x?a=1#y]]></url>
<url><![CDATA[http://example.com/line
break]]></url>
<url></url>
<domain><![CDATA[Пример.РФ.]]></domain>
<domain><![CDATA[*.wild.example.net]]></domain>
<ip>10.0.0.1</ip>
<ipv6>2001:0db8:0000:0000:0000:0000:0000:0001</ipv6>
</content>
<content id="2" entryType="1" blockType="domain">
<domain><![CDATA[WWW.Example.COM]]></domain>
<domain><![CDATA[bad name.ru]]></domain>
<domain><![CDATA[a..b.ru]]></domain>
<ip>9.9.9.9</ip>
<ip>192.0.2.1</ip>
</content>
<content id="3" entryType="1" blockType="domain-mask">
<domain><![CDATA[*.Казино.su]]></domain>
<domain><![CDATA[mask.example.org]]></domain>
</content>
<content id="4" entryType="1" blockType="ip">
<ip>198.51.100.7</ip>
<ip> 198.51.100.7 </ip>
<ip>999.1.1.1</ip>
<ipSubnet>198.51.100.0/24</ipSubnet>
<ipSubnet>203.0.113.77/25</ipSubnet>
<ipSubnet>203.0.113.128/25</ipSubnet>
<ipv6>2001:0DB8:0000:0000:0001:0000:0000:0001</ipv6>
<ipv6Subnet>2001:0db8:0001:0000:0000:0000:0000:0000/48</ipv6Subnet>
<ipv6>2001:0db8:0001:0000:0000:0000:0000:0005</ipv6>
<ipv6Subnet>2001:0db8::/129</ipv6Subnet>
</content>
<content id="5" entryType="1" blockType="default">
<url><![CDATA[https://Example.com:8080/x?a=1#y]]></url>
<domain><![CDATA[www.example.com]]></domain>
<ip>10.0.0.1</ip>
</content>
)";

struct CommandResult {
    int exitCode = -1;
    std::string output;
};

CommandResult RunCommand(const std::string& command) {
    CommandResult result;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        return result;
    }
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        result.output.append(buffer, n);
    }
    const int status = ::pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

bool ProgramPresent(const std::string& name) {
    return RunCommand("command -v " + name).exitCode == 0;
}

// nft's own check of the rule set; skips where nft is missing or may not check here. Called
// last in a test: a skip ends only this helper.
void ExpectNftAccepts(const std::string& path) {
    if (!ProgramPresent("nft")) {
        GTEST_SKIP() << "nft is not installed (scripts/install-deps.sh installs nftables)";
    }
    const CommandResult check = RunCommand("nft -c -f " + path);
    if (check.exitCode != 0 && check.output.find("Operation not permitted") != std::string::npos) {
        GTEST_SKIP() << "nft cannot check rule sets without CAP_NET_ADMIN here: " << check.output;
    }
    EXPECT_EQ(check.exitCode, 0) << check.output;
}

class RegistryLists : public ::testing::Test {
protected:
    void SetUp() override {
        archive = test::WriteDumpArchive(
            dir.file("R_1.zip"),
            test::DumpXmlCp1251(R"(formatVersion="2.4" updateTime="2026-12-12T10:00:00+03:00")",
                                kBody));
        report = WriteRegistryLists(archive, out).value();
    }

    std::string list(const std::string& name) const { return ReadFileData(out + "/" + name); }

    test::TempDir dir;
    std::string archive;
    std::string out = dir.file("lists");
    RegistryListsReport report;
};

TEST_F(RegistryLists, WritesEachListSortedOnceAndCountsWhatItLeftOut) {
    // A mask blocks its domain too; "a..b.ru" is no host name.
    EXPECT_EQ(list("domains.txt"),
              "mask.example.org\n"
              "wild.example.net\n"
              "www.example.com\n"
              "xn--80aodfsg.su\n"
              "xn--e1afmkfd.xn--p1ai\n");
    EXPECT_EQ(list("domain-masks.txt"),
              "*.mask.example.org\n"
              "*.wild.example.net\n"
              "*.xn--80aodfsg.su\n");
    EXPECT_EQ(list("urls.txt"),
              "http://пример.рф/a b;c\n"
              "https://Example.com:8080/x?a=1#y\n");
    // By number, not by text: 9 before 10.
    EXPECT_EQ(list("ipv4.txt"),
              "9.9.9.9\n"
              "10.0.0.1\n"
              "192.0.2.1\n"
              "198.51.100.7\n");
    EXPECT_EQ(list("ipv4-subnets.txt"),
              "198.51.100.0/24\n"
              "203.0.113.0/25\n"
              "203.0.113.128/25\n");
    EXPECT_EQ(list("ipv6.txt"),
              "2001:db8::1\n"
              "2001:db8::1:0:0:1\n"
              "2001:db8:1::5\n");
    EXPECT_EQ(list("ipv6-subnets.txt"), "2001:db8:1::/48\n");

    EXPECT_EQ(report.entries, 5u);
    EXPECT_EQ(report.domains, 5u);
    EXPECT_EQ(report.domainMasks, 3u);
    EXPECT_EQ(report.urls, 2u);
    EXPECT_EQ(report.ipv4, 4u);
    EXPECT_EQ(report.ipv4Subnets, 3u);
    EXPECT_EQ(report.ipv6, 3u);
    EXPECT_EQ(report.ipv6Subnets, 1u);
    EXPECT_EQ(report.unconvertedDomains, 2u);  // "bad name.ru", "a..b.ru"
    EXPECT_EQ(report.invalidAddresses, 2u);    // 999.1.1.1 and a /129
    EXPECT_EQ(report.unwritableUrls, 2u);      // a line break, an empty one
    EXPECT_EQ(report.namesOutOfZone, 0u);
}

TEST_F(RegistryLists, TheNftablesFileHoldsTheMergedAddressesOfEntriesBlockedByAddress) {
    const std::string nft = list("vardex.nft");
    EXPECT_NE(nft.find("add element inet vardex ipv4 {\n"
                       "\t198.51.100.0/24,\n"
                       "\t203.0.113.0/24\n"
                       "}\n"),
              std::string::npos)
        << nft;
    EXPECT_NE(nft.find("add element inet vardex ipv6 {\n"
                       "\t2001:db8::1:0:0:1,\n"
                       "\t2001:db8:1::/48\n"
                       "}\n"),
              std::string::npos)
        << nft;
    EXPECT_EQ(nft.find("10.0.0.1"), std::string::npos) << "an address of a default entry";

    ExpectNftAccepts(out + "/vardex.nft");
}

TEST_F(RegistryLists, TheResponsePolicyZoneLoads) {
    const std::string zone = list("rpz.zone");
    EXPECT_NE(zone.find("\nmask.example.org CNAME .\n"
                        "wild.example.net CNAME .\n"
                        "www.example.com CNAME .\n"
                        "xn--80aodfsg.su CNAME .\n"
                        "xn--e1afmkfd.xn--p1ai CNAME .\n"
                        "*.mask.example.org CNAME .\n"
                        "*.wild.example.net CNAME .\n"
                        "*.xn--80aodfsg.su CNAME .\n"),
              std::string::npos)
        << zone;
    EXPECT_EQ(zone.find("a..b.ru"), std::string::npos) << zone;

    ASSERT_TRUE(ProgramPresent("named-checkzone"))
        << "scripts/install-deps.sh installs bind9-utils";
    const CommandResult check = RunCommand("named-checkzone rpz.example " + out + "/rpz.zone");
    EXPECT_EQ(check.exitCode, 0) << check.output;
    // 10:00 at +03:00 is 07:00 UTC.
    EXPECT_NE(check.output.find("loaded serial 1797058800"), std::string::npos) << check.output;

    // The same dump again: a secondary takes the zone only with a greater serial.
    WriteRegistryLists(archive, out);
    EXPECT_NE(RunCommand("named-checkzone rpz.example " + out + "/rpz.zone")
                  .output.find("loaded serial 1797058801"),
              std::string::npos);
}

TEST(RegistryListsSets, EmptySetsStillLoad) {
    test::TempDir dir;
    const std::string archive = test::WriteDumpArchive(
        dir.file("R_1.zip"),
        test::DumpXml(R"(formatVersion="2.4" updateTime="u&#10;flush ruleset")", ""));
    const std::string out = dir.file("lists");
    WriteRegistryLists(archive, out);
    for (const char* name : {"domains.txt", "domain-masks.txt", "urls.txt", "ipv4.txt",
                             "ipv4-subnets.txt", "ipv6.txt", "ipv6-subnets.txt"}) {
        EXPECT_EQ(ReadFileData(out + "/" + name), "") << name;
    }
    const std::string nft = ReadFileData(out + "/vardex.nft");
    EXPECT_EQ(nft.find("add element"), std::string::npos) << nft;
    // A line break in the update time stays inside the comment.
    EXPECT_EQ(nft.find("\nflush ruleset"), std::string::npos) << nft;
    EXPECT_EQ(RunCommand("named-checkzone rpz.example " + out + "/rpz.zone").exitCode, 0);
    ExpectNftAccepts(out + "/vardex.nft");
}

// One hostile entry of each kind must not blackhole the Internet, the server's own networks,
// a whole top-level domain, a public suffix or the resolver: each stays out of what the equipment
// loads, counted, while the text lists keep the addresses as written.
TEST(RegistryListsGuards, NoSingleEntryCutsTheInternetATopLevelDomainOrTheResolver) {
    test::TempDir dir;
    const std::string archive = test::WriteDumpArchive(
        dir.file("R_1.zip"),
        test::DumpXmlCp1251(R"(formatVersion="2.4" updateTime="2026-12-12T10:00:00+03:00")", R"(
<content id="1" entryType="1" blockType="ip">
<ipSubnet>0.0.0.0/0</ipSubnet>
<ipv6Subnet>::/0</ipv6Subnet>
<ipSubnet>5.0.0.0/7</ipSubnet>
<ipv6Subnet>2a00::/12</ipv6Subnet>
<ip>127.0.0.1</ip>
<ipSubnet>10.1.0.0/16</ipSubnet>
<ip>100.64.1.1</ip>
<ip>224.0.0.251</ip>
<ip>255.255.255.255</ip>
<ipv6>::1</ipv6>
<ipv6>fe80::1</ipv6>
<ipv6>fd00::1</ipv6>
<ipv6>::ffff:10.0.0.1</ipv6>
<ip>5.6.7.8</ip>
<ipv6>::ffff:1.2.3.4</ipv6>
<ipv6>2a00:1450::1</ipv6>
</content>
<content id="2" entryType="1" blockType="domain-mask">
<domain><![CDATA[ru]]></domain>
<domain><![CDATA[*.com]]></domain>
<domain><![CDATA[msk.ru]]></domain>
<domain><![CDATA[*.github.io]]></domain>
<domain><![CDATA[casino.example]]></domain>
</content>
<content id="3" entryType="1" blockType="domain">
<domain><![CDATA[8.0.0.0.10.rpz-ip]]></domain>
<domain><![CDATA[32.1.0.0.127.rpz-client-ip]]></domain>
<domain><![CDATA[ns.example.rpz-nsdname]]></domain>
<domain><![CDATA[a/b.example]]></domain>
<domain><![CDATA[d"e.example]]></domain>
<domain><![CDATA[*]]></domain>
<domain><![CDATA[g.*.example]]></domain>
<domain><![CDATA[)" + std::string(64, 'l') + R"(.example]]></domain>
<domain><![CDATA[good.example]]></domain>
<domain><![CDATA[http://user@URL.example:8080/p?q]]></domain>
<domain><![CDATA[port.example:8080]]></domain>
<domain><![CDATA[https://пример.рф/путь]]></domain>
<domain><![CDATA[[::1]:80]]></domain>
</content>)"));
    const std::string out = dir.file("lists");
    const RegistryListsReport report = WriteRegistryLists(archive, out).value();
    const std::string nft = ReadFileData(out + "/vardex.nft");
    EXPECT_NE(nft.find("add element inet vardex ipv4 {\n\t1.2.3.4,\n\t5.6.7.8\n}\n"),
              std::string::npos)
        << nft;
    EXPECT_NE(nft.find("add element inet vardex ipv6 {\n\t::ffff:1.2.3.4,\n\t2a00:1450::1\n}\n"),
              std::string::npos)
        << nft;
    EXPECT_EQ(report.tooWideBlocks, 4u);  // /0, ::/0, /7, /12
    EXPECT_EQ(report.specialBlocks, 9u);
    EXPECT_NE(ReadFileData(out + "/ipv4-subnets.txt").find("0.0.0.0/0\n"), std::string::npos);

    EXPECT_EQ(ReadFileData(out + "/domain-masks.txt"), "*.casino.example\n");
    EXPECT_EQ(report.publicSuffixMasks, 4u);
    const std::string domains = ReadFileData(out + "/domains.txt");
    EXPECT_EQ(domains,
              "32.1.0.0.127.rpz-client-ip\n8.0.0.0.10.rpz-ip\ncasino.example\ngood.example\n"
              "ns.example.rpz-nsdname\nport.example\nurl.example\nxn--e1afmkfd.xn--p1ai\n");
    EXPECT_EQ(report.unconvertedDomains, 6u);
    const std::string zone = ReadFileData(out + "/rpz.zone");
    EXPECT_EQ(zone.find("rpz-"), std::string::npos) << zone;
    EXPECT_NE(
        zone.find("\ncasino.example CNAME .\ngood.example CNAME .\nport.example CNAME .\n"
                  "url.example CNAME .\nxn--e1afmkfd.xn--p1ai CNAME .\n*.casino.example CNAME .\n"),
        std::string::npos)
        << zone;
    EXPECT_EQ(report.namesOutOfZone, 3u);
}

// A stop, while the dump is read or while the lists are written, leaves the older lists as
// they were and nothing of the run's own.
TEST_F(RegistryLists, AStopLeavesTheOlderListsAndNothingElse) {
    const std::string older = list("domains.txt");
    const auto namesBefore = test::NamesInFolder(dir.path());
    for (const std::uint64_t stopAtPoll : {2u, 6u, 7u, 9u}) {  // 5 entries, then the writing
        std::atomic<std::uint64_t> polls = 0;  // the lists are written on three threads
        ListsRunOptions options;
        options.stopRequested = [&] { return ++polls >= stopAtPoll; };
        bool replacing = false;
        options.beforeReplacing = [&] { replacing = true; };
        EXPECT_EQ(WriteRegistryLists(archive, out, options), std::nullopt) << stopAtPoll;
        EXPECT_FALSE(replacing) << stopAtPoll;
        EXPECT_EQ(list("domains.txt"), older);
        EXPECT_EQ(test::NamesInFolder(dir.path()), namesBefore) << stopAtPoll;
    }
}

// However many values a hostile dump piles up, the lists keep no more than their bound:
// past it the reading ends with the reason, in a child process that may map little more.
TEST(RegistryListsBound, AHostileRegistryIsRefusedBeforeItsValuesOutgrowTheBound) {
    constexpr std::uint64_t kBound = std::uint64_t(32) << 20;
    const auto run = [&] {
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        // Vectors grow by doubling: twice the bound, and room for the reader.
        const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + 3 * kBound;
        const rlimit bound{limit, limit};
        setrlimit(RLIMIT_AS, &bound);
        ::vardex::RegistryLists lists;
        RegistryListsCollector collector(lists, kBound);
        try {
            ReadDump(test::RepeatedSource({
                         {"<?xml version=\"1.0\"?><reg:register formatVersion=\"2.4\">"
                          "<content id=\"1\" blockType=\"ip\">"},
                         {"<url>http://example.com/" + std::string(1000, 'u') + "</url>", 10000},
                         {"<ipv6Subnet>2a02:6b8::/48</ipv6Subnet><ip>5.6.7.8</ip>", 10'000'000},
                         {"</content></reg:register>"},
                     }),
                     collector);
        } catch (const DumpError& e) {
            const bool told = std::string(e.what()) ==
                              "Значения реестра заняли бы в памяти больше 32 МиБ: столько реестр "
                              "не содержит, списки не записаны";
            std::exit(told && lists.keptBytes > kBound ? 0 : 2);
        }
        std::exit(1);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vardex
