/*
 * Drives the dump reader with fixture sources cut into small pieces, so that elements span blocks.
 * ReadDump passes the header and then each content entry to a DumpVisitor. The visitor's entry
 * result can stop the read, and its value callback can receive each list value apart.
 * SummarizeDump returns the header and an entry count and takes an optional stop poll. The tests
 * cover field extraction, Windows-1251 decoding, refusal with DumpError, early stops, and the
 * bounds kLongestKeptValue, kLongestDumpTag and kDeepestDumpNesting on kept text, tag length and
 * nesting depth.
 */
#include "registry/dump_reader.h"

#include "dump_fixture.h"
#include "registry/cell_limits.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace vardex {
namespace {

using test::DumpXml;
using test::StringSource;

// Keeps copies of the header and every entry. entry returns false once stopAfter entries are held,
// so Recorder(2) ends the read after the second entry, while the default SIZE_MAX never stops it.
class Recorder : public DumpVisitor {
public:
    explicit Recorder(size_t stopAfter = SIZE_MAX) : m_stopAfter(stopAfter) {}

    void header(const DumpHeader& header) override {
        EXPECT_TRUE(entries.empty()) << "the header comes first";
        headers.push_back(header);
    }
    bool entry(const DumpEntry& entry) override {
        entries.push_back(entry);
        return entries.size() < m_stopAfter;
    }

    std::vector<DumpHeader> headers;
    std::vector<DumpEntry> entries;

private:
    size_t m_stopAfter;
};

// The joined texts and time stamps of a list.
std::pair<std::string, std::string> Joined(const DumpValueList& list) {
    return {list.texts(), std::string(list.stamps())};
}

// The first entry packs the rules together. Only the first decision counts, and CDATA keeps < and
// & literally. A url without ts leaves an empty stamp slot. A url nested in an unknown element is
// not one of the entry's urls. The empty second entry checks that nothing carries over.
const char* const kTwoEntries =
    "<content id=\"7\" includeTime=\"2017-05-01T10:00:00\" urgencyType=\"1\" entryType=\"3\""
    " blockType=\"domain\" hash=\"AB12\" ts=\"2024-01-01T00:00:00+03:00\">\n"
    "  <decision date=\"2017-04-28\" number=\"27-31\" org=\"Генпрокуратура\"/>\n"
    "  <decision date=\"1999-01-01\" number=\"second\" org=\"ignored\"/>\n"
    "  <url ts=\"t1\"><![CDATA[http://a.ru/?x=1&y=<2>]]></url>\n"
    "  <url>http://b.ru/</url>\n"
    "  <domain ts=\"t2\"><![CDATA[пример.рф]]></domain>\n"
    "  <ip>1.2.3.4</ip><ipSubnet ts=\"t3\">5.6.7.0/24</ipSubnet>\n"
    "  <ipv6 ts=\"t4\">2a02:06b8:0000:0000:0000:0000:0000:0001</ipv6>\n"
    "  <ipv6Subnet>2a02:06b8::/32</ipv6Subnet>\n"
    "  <unknown><url>nested, not an entry's url</url></unknown>\n"
    "</content>\n"
    "<content id=\"8\"/>\n";

TEST(DumpReader, HandsOverTheHeaderThenEveryEntryWithItsValues) {
    Recorder recorder;
    EXPECT_TRUE(ReadDump(
        StringSource(
            DumpXml("updateTime=\"2026-12-12T10:00:00+03:00\" formatVersion=\"2.4\"", kTwoEntries)),
        recorder));
    ASSERT_EQ(recorder.headers.size(), 1u);
    EXPECT_EQ(recorder.headers[0].formatVersion, "2.4");
    EXPECT_EQ(recorder.headers[0].updateTime, "2026-12-12T10:00:00+03:00");
    ASSERT_EQ(recorder.entries.size(), 2u);

    const DumpEntry& first = recorder.entries[0];
    EXPECT_EQ(first.id, "7");
    EXPECT_EQ(first.includeTime, "2017-05-01T10:00:00");
    EXPECT_EQ(first.urgencyType, "1");
    EXPECT_EQ(first.entryType, "3");
    EXPECT_EQ(first.blockType, "domain");
    EXPECT_EQ(first.hash, "AB12");
    EXPECT_EQ(first.ts, "2024-01-01T00:00:00+03:00");
    EXPECT_EQ(first.decisionDate, "2017-04-28");
    EXPECT_EQ(first.decisionNumber, "27-31");
    EXPECT_EQ(first.decisionOrg, "Генпрокуратура");
    using P = std::pair<std::string, std::string>;
    // Two urls join with ";" in both texts and stamps; the second url has no ts, which gives the
    // trailing empty stamp in "t1;".
    EXPECT_EQ(Joined(first.lists[kUrls]), (P{"http://a.ru/?x=1&y=<2>;http://b.ru/", "t1;"}));
    EXPECT_EQ(first.lists[kUrls].items(), 2u);
    EXPECT_EQ(Joined(first.lists[kDomains]), (P{"пример.рф", "t2"}));
    // A single value without ts leaves stamps empty rather than holding a separator.
    EXPECT_EQ(Joined(first.lists[kIps]), (P{"1.2.3.4", ""}));
    EXPECT_EQ(Joined(first.lists[kIpSubnets]), (P{"5.6.7.0/24", "t3"}));
    EXPECT_EQ(Joined(first.lists[kIpv6s]), (P{"2a02:06b8:0000:0000:0000:0000:0000:0001", "t4"}));
    EXPECT_EQ(Joined(first.lists[kIpv6Subnets]), (P{"2a02:06b8::/32", ""}));

    // Nothing of the first entry is left over in the next one.
    const DumpEntry& second = recorder.entries[1];
    EXPECT_EQ(second.id, "8");
    EXPECT_EQ(second.hash, "");
    EXPECT_EQ(second.decisionOrg, "");
    for (const DumpValueList& list : second.lists) {
        EXPECT_EQ(list.items(), 0u);
        EXPECT_EQ(Joined(list), P{});
    }
}

// The count scans the markup without a parser; it must agree with the parser's entries
// whatever the markup holds and wherever the pieces are cut.
TEST(DumpReader, CountsTheSameEntriesAsTheParserFinds) {
    // The bodies place content tags where a plain scan could be fooled. They appear nested in
    // other elements or in another content, inside comments, CDATA, processing instructions and
    // attribute values. The bodies also include near-miss names, whitespace after the name, and an
    // empty body.
    const std::string bodies[] = {
        kTwoEntries,
        "<content id=\"1\"/><other><content id=\"no\"/></other>\n"
        "<content id=\"2\"><content id=\"inner\"/></content><!-- <content id=\"c\"/> -->"
        "<content id=\"3\"><url><![CDATA[<content id=\"cdata\"> ]]]></url></content>",
        "<?pi <content/> ?><content a='>' b=\"/>\" ></content><contents/><conten/>"
        "<content\n/><!----><![CDATA[]]><content\tid=\"x\"><!-- - ></content -->"
        "</content>",
        "",
    };
    for (const std::string& body : bodies) {
        const std::string dump = DumpXml("formatVersion=\"2.2\" updateTime=\"u\"", body);
        Recorder recorder;
        ReadDump(StringSource(dump), recorder);
        // Pieces of 1 byte cut every boundary, 7 cut at odd places, and 1 MiB hands over these
        // small documents whole.
        for (const size_t piece : {size_t(1), size_t(7), size_t(1) << 20}) {
            const auto summary = SummarizeDump(StringSource(dump, piece));
            ASSERT_TRUE(summary);
            EXPECT_EQ(summary->entries, recorder.entries.size()) << piece << " " << body;
            EXPECT_EQ(summary->header.formatVersion, "2.2");
            EXPECT_EQ(summary->header.updateTime, "u");
        }
    }
}

TEST(DumpReader, ReadsAWindows1251DocumentIntoUtf8) {
    Recorder recorder;
    ReadDump(
        StringSource(test::DumpXmlCp1251("updateTime=\"2026\"",
                                         "<content id=\"1\"><decision org=\"Мосгорсуд №1\"/>"
                                         "<domain><![CDATA[загрузки.рф]]></domain></content>")),
        recorder);
    ASSERT_EQ(recorder.entries.size(), 1u);
    // The fixture encodes the body in Windows-1251; the entry must come back in UTF-8, the numero
    // sign included.
    EXPECT_EQ(recorder.entries[0].decisionOrg, "Мосгорсуд №1");
    EXPECT_EQ(recorder.entries[0].lists[kDomains].texts(), "загрузки.рф");
}

TEST(DumpReader, RefusesTypeDeclarationsAndMalformedDocuments) {
    // The count reads only the header with the parser, so it sees faults before the
    // document element's start tag only.
    const struct {
        std::string dump;
        std::string reason;
        bool beforeTheEntries;
    } cases[] = {
        {"<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\">]>\n"
         "<r><content id=\"&a;&a;&a;\"/></r>",
         "объявлен тип документа", true},
        {DumpXml("updateTime=\"1\"", "<content id=\"1\"><url>x</content>"), "строка 3", false},
        {"<?xml version=\"1.0\" encoding=\"KOI8-R\"?><r/>", "поврежден", true},
        {"", "поврежден", true},
    };
    for (const auto& c : cases) {
        Recorder recorder;
        try {
            ReadDump(StringSource(c.dump), recorder);
            ADD_FAILURE() << "accepted: " << c.dump;
        } catch (const DumpError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("dump.xml"), std::string::npos) << e.what();
        }
        if (c.beforeTheEntries) {
            EXPECT_THROW(SummarizeDump(StringSource(c.dump)), DumpError) << c.dump;
        }
    }
}

TEST(DumpReader, StopsWhenTheVisitorOrTheStopRequestSaysSo) {
    std::string body;
    // With 1 MiB pieces the whole document arrives in one block, so the stop after two entries
    // depends on the visitor rather than on block ends.
    for (int i = 0; i < 1000; ++i) {
        body += "<content id=\"" + std::to_string(i) + "\"><url>http://x.ru/</url></content>\n";
    }
    const std::string dump = DumpXml("formatVersion=\"2.4\"", body);
    Recorder recorder(2);
    // ReadDump returns false when the visitor stopped it, and no entry follows the one whose
    // callback returned false.
    EXPECT_FALSE(ReadDump(StringSource(dump, 1 << 20), recorder));
    EXPECT_EQ(recorder.entries.size(), 2u);

    int polls = 0;
    // The third call to the poll answers true, and the summary stops with an empty result. polls
    // staying at 3 shows the poll is not called again afterwards.
    EXPECT_FALSE(SummarizeDump(StringSource(dump, 100), [&] { return ++polls == 3; }));
    EXPECT_EQ(polls, 3);
}

// However much an entry piles into one list, the reader keeps each joined text only up to
// a bound beyond every cell, so the tables cut it with their mark; anything shorter
// stays whole, far beyond any column width.
TEST(DumpReader, KeepsJoinedValuesWholeUpToTheBoundAndNoMore) {
    // The 100 KiB url fits, while the second url exceeds the bound by 1 MiB. 64 KiB stamps are
    // added until their total reaches at least the bound.
    const std::string longUrl = "http://" + std::string(100 * 1024, 'u');
    const std::string hugeUrl(kLongestKeptValue + (1 << 20), 'h');
    const std::string stamp(64 * 1024, '3');
    std::string stamped;
    for (size_t i = 0; i * stamp.size() < kLongestKeptValue; ++i) {
        stamped += "<ip ts=\"" + stamp + "\">1.1.1.1</ip>";
    }
    const std::string dump = DumpXml("formatVersion=\"2.4\"",
                                     "<content id=\"1\"><url>" + longUrl + "</url><url><![CDATA[" +
                                         hugeUrl + "]]></url>" + stamped + "</content>");
    Recorder recorder;
    ReadDump(StringSource(dump, 1 << 20), recorder);
    ASSERT_EQ(recorder.entries.size(), 1u);
    const DumpEntry& entry = recorder.entries[0];
    EXPECT_EQ(entry.lists[kUrls].items(), 2u);
    const std::string& urls = entry.lists[kUrls].texts();
    // The joined urls are cut at exactly kLongestKeptValue bytes: the first url, the ";" and the
    // start of the huge one. Both urls still count as items.
    ASSERT_EQ(urls.size(), kLongestKeptValue);
    EXPECT_TRUE(test::SameLongText(urls, (longUrl + ";" + hugeUrl).substr(0, kLongestKeptValue)));
    // The stamps are cut at the same bound, and the first stamp with its separator shows they are
    // joined in order.
    EXPECT_EQ(entry.lists[kIps].stamps().size(), kLongestKeptValue);
    EXPECT_EQ(entry.lists[kIps].stamps().substr(0, stamp.size() + 1), stamp + ";");
}

// Lists of addresses and names need each value apart: a URL may hold the ";" that joins
// them, and a value may come in many pieces across blocks.
TEST(DumpReader, HandsOverEachValueWholeWithItsEntryAndList) {
    // Collects every value passed to value() with its entry id, block type, list and cut flag.
    // joinsLists decides whether the entry's lists are filled too, which entry() counts through
    // the items.
    struct Values : DumpVisitor {
        explicit Values(bool joins) : joins(joins) {}
        void header(const DumpHeader&) override {}
        bool entry(const DumpEntry& entry) override {
            for (const DumpValueList& list : entry.lists) {
                joinedItems += list.items();
            }
            return true;
        }
        void value(const DumpEntry& entry, DumpList list, std::string_view text,
                   bool cut) override {
            seen.push_back({entry.id + "/" + entry.blockType, list, std::string(text), cut});
        }
        bool joinsLists() const override { return joins; }
        bool takesValues() const override { return true; }
        struct Seen {
            std::string entry;
            DumpList list;
            std::string text;
            bool cut;
            bool operator==(const Seen&) const = default;
        };
        bool joins;
        std::vector<Seen> seen;
        size_t joinedItems = 0;
    };
    // Ten bytes over the bound make the reader hand the value over cut to the bound, with cut set
    // to true.
    const std::string hugeUrl(kLongestKeptValue + 10, 'h');
    const std::string dump = DumpXml("formatVersion=\"2.4\"",
                                     "<content id=\"1\" blockType=\"ip\"><decision number=\"n\"/>"
                                     "<url><![CDATA[http://a.ru/x;y]]></url><ip>1.2.3.4</ip>"
                                     "<ipv6Subnet>2a02:6b8::/32</ipv6Subnet><url></url></content>"
                                     "<content id=\"2\"><domain>пример.рф</domain><url>" +
                                         hugeUrl + "</url></content>");
    using Seen = Values::Seen;
    // Values arrive in document order across lists. An empty url is still handed over, the
    // decision gives no value, and a ";" inside a url stays within one value. Entry 2 has no
    // blockType, hence "2/".
    const std::vector<Seen> expected = {
        {"1/ip", kUrls, "http://a.ru/x;y", false},
        {"1/ip", kIps, "1.2.3.4", false},
        {"1/ip", kIpv6Subnets, "2a02:6b8::/32", false},
        {"1/ip", kUrls, "", false},
        {"2/", kDomains, "пример.рф", false},
        {"2/", kUrls, hugeUrl.substr(0, kLongestKeptValue), true},
    };
    // Whether or not the entries' lists are joined as well.
    for (const bool joins : {true, false}) {
        Values values(joins);
        ReadDump(StringSource(dump, 1 << 16), values);
        // With joining on, the lists hold one item per value handed over; with joining off, they
        // stay empty.
        EXPECT_EQ(values.joinedItems, joins ? expected.size() : 0u);
        ASSERT_EQ(values.seen.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_TRUE(values.seen[i] == expected[i])
                << joins << " " << i << ": " << values.seen[i].text.substr(0, 40);
        }
    }
}

// The same bound holds memory down: a value of 300 MB and a list whose time stamps come
// to 250 MB go through a child process that may not map even one of them.
TEST(DumpReader, HoldsLittleMemoryWhateverTheValuesTake) {
    const std::string stamp(128 * 1024, '3');
    const auto run = [&] {
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        // statm's first field is the process size in pages. The limit allows that size plus 160
        // MiB, less than either the 300 MiB url or the 250 MiB of stamps.
        const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (160u << 20);
        const rlimit bound{limit, limit};
        setrlimit(RLIMIT_AS, &bound);
        struct Check : DumpVisitor {
            void header(const DumpHeader&) override {}
            bool entry(const DumpEntry& entry) override {
                kept = entry.lists[kUrls].texts().size() + entry.lists[kUrls].stamps().size();
                return true;
            }
            size_t kept = 0;
        } check;
        // 300 * 16 blocks of 64 KiB make a 300 MiB url, and 2000 urls with 128 KiB stamps make 250
        // MiB of stamps. The repeated source never builds either of them in memory.
        ReadDump(test::RepeatedSource({
                     {"<?xml version=\"1.0\"?><reg:register formatVersion=\"2.4\"><content><url>"},
                     {std::string(1 << 16, 'v'), 300 * 16},
                     {"</url>"},
                     {"<url ts=\"" + stamp + "\">u</url>", 2000},
                     {"</content></reg:register>"},
                 }),
                 check);
        // The exit code carries the result out of the child: it is 0 only if the texts and stamps
        // together hold twice the bound.
        std::exit(check.kept == 2 * kLongestKeptValue ? 0 : 1);
    };
    // EXPECT_EXIT runs run() in a child process, so the address-space limit never reaches the test
    // process.
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

// Markup that would cost expat minutes (a tag of hundreds of megabytes is scanned anew
// with every block) or gigabytes (millions of open elements) is refused early; long texts
// and real nesting are read.
TEST(DumpReader, RefusesOverlongTagsAndDeepNesting) {
    // Twice the bound: the reader looks at the unfinished tag between blocks.
    const std::string longAttribute(2 * kLongestDumpTag, 'a');
    // The letter takes two bytes in UTF-8, so the loop adds kLongestDumpTag letters; in the
    // Windows-1251 document each letter is one byte.
    std::string cyrillic;
    while (cyrillic.size() < 2 * kLongestDumpTag) {
        cyrillic += "ж";
    }
    // Adds depth - 2 n elements, so with the root and content the deepest element sits at level
    // depth.
    const auto nested = [](int depth) {
        std::string open;
        std::string close;
        for (int level = 3; level <= depth; ++level) {
            open += "<n>";
            close += "</n>";
        }
        return "<content id=\"1\">" + open + close + "</content>";
    };
    // Overlong tags are tried in the body, in the root, in Windows-1251 and in a comment, and
    // nesting is tried one past the limit and exactly at it. A start tag just under the bound,
    // followed by text and CDATA four times the bound, must be read.
    const struct {
        std::string dump;
        std::string reason;  // empty when the document is read
        bool inTheHeader = false;
    } cases[] = {
        {DumpXml("formatVersion=\"2.4\"", "<content id=\"" + longAttribute + "\"/>"),
         "тег длиннее 1 МБ"},
        {DumpXml("formatVersion=\"2.4\" updateTime=\"" + longAttribute + "\"", ""),
         "тег длиннее 1 МБ", true},
        {test::DumpXmlCp1251("formatVersion=\"2.4\"",
                             "<content><decision org=\"" + cyrillic + "\"/></content>"),
         "тег длиннее 1 МБ"},
        {DumpXml("formatVersion=\"2.4\"", "<!-- " + longAttribute + " --><content/>"),
         "тег длиннее 1 МБ"},
        {DumpXml("formatVersion=\"2.4\"", nested(kDeepestDumpNesting + 1)),
         "элементы вложены глубже 64 уровней"},
        {DumpXml("formatVersion=\"2.4\"", nested(kDeepestDumpNesting)), ""},
        {DumpXml("formatVersion=\"2.4\"",
                 "<content id=\"" + std::string(kLongestDumpTag - 1024, 'a') + "\"><url>" +
                     longAttribute + longAttribute + "</url><url><![CDATA[" + longAttribute +
                     longAttribute + "]]></url></content>"),
         ""},
    };
    for (const auto& c : cases) {
        const std::string what = c.dump.substr(0, 120);
        Recorder recorder;
        try {
            ReadDump(StringSource(c.dump, 1 << 16), recorder);
            // A document read without error must be one expected to pass, and it must yield its
            // single entry.
            EXPECT_EQ(c.reason, "") << what;
            EXPECT_EQ(recorder.entries.size(), 1u) << what;
        } catch (const DumpError& e) {
            EXPECT_NE(c.reason, "") << e.what();
            EXPECT_NE(std::string(e.what()).find("dump.xml поврежден: в нем " + c.reason),
                      std::string::npos)
                << e.what();
        }
        // Only the overlong root tag lies in the header, so only that case must also make
        // SummarizeDump throw.
        if (c.inTheHeader) {
            EXPECT_THROW(SummarizeDump(StringSource(c.dump, 1 << 16)), DumpError);
        }
    }
}

}  // namespace
}  // namespace vardex
