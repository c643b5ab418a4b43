/*
 * Tests how a registry dump entry becomes one table row. LayoutOf picks the Full or Short layout
 * from a version string, ColumnsOf gives that layout's columns, and RowOf turns a DumpEntry into
 * one cell per column. Each list in the entry becomes one cell of its texts joined by semicolons,
 * and in Full a second cell holds the matching time stamps. The helpers compare whole headers,
 * find a single cell by column name, and build lists through DumpValueList. The tests check the
 * version rule, the urgency and entry-type texts, where every value lands, and that long values
 * reach the row whole.
 */
#include "table/registry_table.h"

#include <gtest/gtest.h>

namespace vardex {
namespace {

// Collects a layout's column names in order, so a test can compare the whole header with one
// check.
std::vector<std::string> Names(RegistryLayout layout) {
    std::vector<std::string> names;
    for (const RegistryColumn& column : ColumnsOf(layout)) {
        names.emplace_back(column.name);
    }
    return names;
}

// The cell of the named column.
std::string Cell(RegistryLayout layout, const DumpEntry& entry, std::string_view column) {
    // RowOf and ColumnsOf take the same layout, so the position of a name in ColumnsOf is also the
    // position of its cell. The size check guards that pairing. A name the layout lacks fails the
    // test and returns an empty string.
    const std::vector<std::string_view> cells = RowOf(layout, entry);
    const auto columns = ColumnsOf(layout);
    EXPECT_EQ(cells.size(), columns.size());
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].name == column) {
            // Copied into a std::string so the returned value does not rest on the local vector of
            // views.
            return std::string(cells[i]);
        }
    }
    ADD_FAILURE() << "no column " << column;
    return {};
}

std::string Repeat(std::string_view text, size_t times) {
    std::string repeated;
    for (size_t i = 0; i < times; ++i) {
        repeated += text;
    }
    return repeated;
}

// Each pair becomes one item: startItem opens it with its time stamp, then appendText adds its
// text. An empty stamp still opens an item, which keeps a slot for it in the stamp cell.
DumpValueList Items(const std::vector<std::pair<std::string, std::string>>& pairs) {
    DumpValueList items;
    for (const auto& [text, ts] : pairs) {
        items.startItem(ts);
        items.appendText(text);
    }
    return items;
}

// By the cases below, only "2." followed by digits counts as Full, "2.10" included. "2", "2.",
// "2.4a", a leading blank, the empty string and any other major number such as "12.1" all give
// Short.
TEST(RegistryTable, FullLayoutForEveryTwoPointVersionShortForTheRest) {
    for (const char* version : {"2.0", "2.1", "2.3", "2.4", "2.10"}) {
        EXPECT_EQ(LayoutOf(version), RegistryLayout::Full) << version;
    }
    for (const char* version : {"", "1.0", "1.5", "2", "2.", "2.4a", "3.0", "12.1", " 2.4"}) {
        EXPECT_EQ(LayoutOf(version), RegistryLayout::Short) << version;
    }
    // Short has eight columns and Full has twenty-two. The shared columns keep the same relative
    // order, and Full adds a _TS column after each list column.
    EXPECT_EQ(Names(RegistryLayout::Short),
              (std::vector<std::string>{"ID", "INCLUDETIME", "ADATE", "NUMBER", "ORG", "URL",
                                        "DOMAIN", "IP"}));
    EXPECT_EQ(
        Names(RegistryLayout::Full),
        (std::vector<std::string>{
            "ID",         "INCLUDETIME", "URGENCYTYPE", "ENTRYTIPE",    "BLOCKTYPE", "HASH",
            "CONTENT_TS", "ADATE",       "NUMBER",      "ORG",          "URL",       "URL_TS",
            "DOMAIN",     "DOMAIN_TS",   "IP",          "IP_TS",        "IPSUBNET",  "IPSUBNET_TS",
            "IPV6",       "IPV6_TS",     "IPV6SUBNET",  "IPV6SUBNET_TS"}));
}

TEST(RegistryTable, UrgencyAndEntryTypeTexts) {
    // Only "1" gives the high-urgency text; any other value, the empty string and "2" included,
    // gives the ordinary one.
    const std::pair<const char*, const char*> urgency[] = {
        {"1", "высокая срочность (незамедлительное реагирование)"},
        {"0", "обычная срочность (в течение суток)"},
        {"", "обычная срочность (в течение суток)"},
        {"2", "обычная срочность (в течение суток)"},
    };
    for (const auto& [value, text] : urgency) {
        EXPECT_EQ(UrgencyText(value), text) << value;
    }
    // Codes 1 to 6 each have a text. "7", "0", the empty string and "11" give an empty text, so an
    // unknown code leaves the cell blank.
    const std::pair<const char*, const char*> entryTypes[] = {
        {"1", "реестр ЕАИС"},
        {"2", "реестр НАП"},
        {"3", "реестр 398-ФЗ"},
        {"4", "реестр 97-ФЗ (организаторы распространения информации)"},
        {"5", "реестр НАП, постоянная блокировка сайтов"},
        {"6", "реестр нарушителей прав субъектов персональных данных"},
        {"7", ""},
        {"0", ""},
        {"", ""},
        {"11", ""},
    };
    for (const auto& [value, text] : entryTypes) {
        EXPECT_EQ(EntryTypeText(value), text) << value;
    }
}

TEST(RegistryTable, FullRowHoldsEveryValueInItsColumn) {
    DumpEntry entry;
    entry.id = "42";
    entry.includeTime = "2017-05-01T10:00:00";
    entry.urgencyType = "1";
    entry.entryType = "7";
    entry.blockType = "ip";
    entry.hash = "AB";
    entry.ts = "2024";
    // Stamps u1, empty and u3 show that the stamp cell keeps one slot per item, giving "u1;;u3".
    entry.lists[kUrls] = Items({{"http://a", "u1"}, {"http://b", ""}, {"http://c", "u3"}});
    entry.lists[kDomains] = Items({{"a.ru", ""}, {"b.ru", ""}});
    entry.lists[kIps] = Items({{"1.1.1.1", "i1"}});
    entry.lists[kIpSubnets] = Items({{"2.2.2.0/24", "s1"}, {"3.3.3.0/24", "s2"}});
    entry.lists[kIpv6s] = Items({{"::1", ""}, {"::2", "v2"}});
    entry.lists[kIpv6Subnets] = Items({{"2a02::/32", "n1"}});

    // entryType "7" leaves ENTRYTIPE empty, and ADATE, NUMBER and ORG stay empty because no
    // decision is set. Two domains with empty stamps give an empty DOMAIN_TS rather than a lone
    // semicolon. The IPv6 stamps, empty then v2, give ";v2".
    EXPECT_EQ(RowOf(RegistryLayout::Full, entry),
              (std::vector<std::string_view>{"42",
                                             "2017-05-01T10:00:00",
                                             "высокая срочность (незамедлительное реагирование)",
                                             "",
                                             "ip",
                                             "AB",
                                             "2024",
                                             "",
                                             "",
                                             "",  // no decision
                                             "http://a;http://b;http://c",
                                             "u1;;u3",
                                             "a.ru;b.ru",
                                             "",
                                             "1.1.1.1",
                                             "i1",
                                             "2.2.2.0/24;3.3.3.0/24",
                                             "s1;s2",
                                             "::1;::2",
                                             ";v2",
                                             "2a02::/32",
                                             "n1"}));

    // The short layout takes neither subnets nor time stamps nor IPv6.
    EXPECT_EQ(
        RowOf(RegistryLayout::Short, entry),
        (std::vector<std::string_view>{"42", "2017-05-01T10:00:00", "", "", "",
                                       "http://a;http://b;http://c", "a.ru;b.ru", "1.1.1.1"}));
}

// The column widths are what the window shows; the values of real dumps are longer and
// must reach the table whole.
TEST(RegistryTable, ValuesOfRealDumpsStayWholeWhateverTheColumnWidth) {
    std::vector<std::pair<std::string, std::string>> addresses;
    for (int i = 0; i < 300; ++i) {
        addresses.emplace_back("10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250),
                               "2015-02-12T12:00:00+03:00");
    }
    DumpEntry entry;
    entry.id = "12345678901234";
    entry.includeTime = "2015-02-12T12:00:00.000+03:00";
    entry.entryType = "6";
    entry.ts = "2015-02-12T12:00:00+03:00";
    entry.decisionDate = "2014-11-20";
    entry.decisionNumber = "определение о предварительном обеспечении по заявлению № 2и-5230/2014";
    entry.decisionOrg = "Московский городской суд, " + Repeat("ж", 60);
    entry.lists[kUrls] = Items({{"http://" + std::string(1500, 'u'), ""},
                                {"http://" + std::string(1500, 'v'), "2015-02-12T12:00:00+03:00"}});
    entry.lists[kIps] = Items(addresses);
    const DumpValueList& ips = entry.lists[kIps];

    // Each expected text is built from the entry itself, so any cutting or padding of a long value
    // shows up as a mismatch.
    const struct {
        const char* column;
        std::string value;
    } cases[] = {
        {"ID", entry.id},
        {"INCLUDETIME", entry.includeTime},
        {"ENTRYTIPE", "реестр нарушителей прав субъектов персональных данных"},
        {"CONTENT_TS", entry.ts},
        {"NUMBER", entry.decisionNumber},
        {"ORG", entry.decisionOrg},
        {"URL", "http://" + std::string(1500, 'u') + ";http://" + std::string(1500, 'v')},
        {"URL_TS", ";2015-02-12T12:00:00+03:00"},
        {"IP", ips.texts()},
        {"IP_TS", std::string(ips.stamps())},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Cell(RegistryLayout::Full, entry, c.column), c.value) << c.column;
    }
    EXPECT_GT(ips.texts().size(), 3000u);
    // The Short layout gives the same whole values in the columns it shares with Full.
    EXPECT_EQ(Cell(RegistryLayout::Short, entry, "NUMBER"), entry.decisionNumber);
    EXPECT_EQ(Cell(RegistryLayout::Short, entry, "IP"), ips.texts());

    // Changing the entry after the earlier calls shows that each RowOf call reads the entry's
    // current fields.
    entry.entryType = "4";
    EXPECT_EQ(Cell(RegistryLayout::Full, entry, "ENTRYTIPE"),
              "реестр 97-ФЗ (организаторы распространения информации)");
}

}  // namespace
}  // namespace vardex
