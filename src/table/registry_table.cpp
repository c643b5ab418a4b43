/*
 * Defines the two column sets of the registry table and maps a dump entry to one row of either.
 * Each column is defined once, pairing its name and display width with the entry field it reads
 * and, for list columns, which list. ColumnsOf and RowOf walk the same array, so titles and cells
 * always line up. LayoutOf picks the array from the document's format version, and the urgency and
 * entry-type codes are turned into readable Russian texts.
 */
#include "table/registry_table.h"

#include <algorithm>
#include <span>

namespace vardex {
namespace {

enum class Field {
    Id,
    IncludeTime,
    Urgency,
    EntryType,
    BlockType,
    Hash,
    ContentTs,
    DecisionDate,
    DecisionNumber,
    DecisionOrg,
    Values,
    Stamps,
};

struct ColumnDefinition {
    RegistryColumn column;
    Field field;
    // Read only by Values and Stamps; other fields ignore it.
    DumpList list = kUrls;  // for Values and Stamps
};

// The order here is the order of the columns in the files; in this set each list's values column
// is followed by its time-stamp column.
constexpr ColumnDefinition kFullColumns[] = {
    {{"ID", 10}, Field::Id},
    {{"INCLUDETIME", 20}, Field::IncludeTime},
    {{"URGENCYTYPE", 60}, Field::Urgency},
    {{"ENTRYTIPE", 50}, Field::EntryType},
    {{"BLOCKTYPE", 100}, Field::BlockType},
    {{"HASH", 64}, Field::Hash},
    {{"CONTENT_TS", 20}, Field::ContentTs},
    {{"ADATE", 10}, Field::DecisionDate},
    {{"NUMBER", 20}, Field::DecisionNumber},
    {{"ORG", 50}, Field::DecisionOrg},
    {{"URL", 2000}, Field::Values, kUrls},
    {{"URL_TS", 20}, Field::Stamps, kUrls},
    {{"DOMAIN", 500}, Field::Values, kDomains},
    {{"DOMAIN_TS", 20}, Field::Stamps, kDomains},
    {{"IP", 100}, Field::Values, kIps},
    {{"IP_TS", 20}, Field::Stamps, kIps},
    {{"IPSUBNET", 200}, Field::Values, kIpSubnets},
    {{"IPSUBNET_TS", 20}, Field::Stamps, kIpSubnets},
    // A fully written IPv6 address takes 39 characters, so these are wider than IP.
    {{"IPV6", 500}, Field::Values, kIpv6s},
    {{"IPV6_TS", 20}, Field::Stamps, kIpv6s},
    {{"IPV6SUBNET", 500}, Field::Values, kIpv6Subnets},
    {{"IPV6SUBNET_TS", 20}, Field::Stamps, kIpv6Subnets},
};

// Eight columns: no codes, hash or stamps, and only the URL, domain and IP lists.
constexpr ColumnDefinition kShortColumns[] = {
    {{"ID", 10}, Field::Id},
    {{"INCLUDETIME", 20}, Field::IncludeTime},
    {{"ADATE", 10}, Field::DecisionDate},
    {{"NUMBER", 20}, Field::DecisionNumber},
    {{"ORG", 50}, Field::DecisionOrg},
    {{"URL", 2000}, Field::Values, kUrls},
    {{"DOMAIN", 500}, Field::Values, kDomains},
    {{"IP", 100}, Field::Values, kIps},
};

// The arrays have static storage, so the returned span never dangles.
std::span<const ColumnDefinition> DefinitionsOf(RegistryLayout layout) {
    if (layout == RegistryLayout::Full) {
        return kFullColumns;
    }
    return kShortColumns;
}

std::string_view CellOf(const ColumnDefinition& definition, const DumpEntry& entry) {
    switch (definition.field) {
        case Field::Id:
            return entry.id;
        case Field::IncludeTime:
            return entry.includeTime;
        case Field::Urgency:
            return UrgencyText(entry.urgencyType);
        case Field::EntryType:
            return EntryTypeText(entry.entryType);
        case Field::BlockType:
            return entry.blockType;
        case Field::Hash:
            return entry.hash;
        case Field::ContentTs:
            return entry.ts;
        case Field::DecisionDate:
            return entry.decisionDate;
        case Field::DecisionNumber:
            return entry.decisionNumber;
        case Field::DecisionOrg:
            return entry.decisionOrg;
        // Values and Stamps read the entry's list chosen by the column, so one Field serves every
        // list.
        case Field::Values:
            return entry.lists[definition.list].texts();
        case Field::Stamps:
            return entry.lists[definition.list].stamps();
    }
    // Reached only for a Field value outside the enumerators; gives an empty cell.
    return {};
}

}  // namespace

RegistryLayout LayoutOf(std::string_view formatVersion) {
    constexpr std::string_view kFullMajor = "2.";
    // Anything not starting with "2.", or exactly "2.", is short: "1.9" and "2." both give Short.
    if (!formatVersion.starts_with(kFullMajor) || formatVersion.size() == kFullMajor.size()) {
        return RegistryLayout::Short;
    }
    const std::string_view minor = formatVersion.substr(kFullMajor.size());
    // The rest must be digits only: "2.4" and "2.10" give Full, while "2.4.1" or "2.x" give Short.
    const bool digits =
        std::all_of(minor.begin(), minor.end(), [](char c) { return c >= '0' && c <= '9'; });
    return digits ? RegistryLayout::Full : RegistryLayout::Short;
}

std::vector<RegistryColumn> ColumnsOf(RegistryLayout layout) {
    std::vector<RegistryColumn> columns;
    for (const ColumnDefinition& definition : DefinitionsOf(layout)) {
        columns.push_back(definition.column);
    }
    return columns;
}

std::string_view UrgencyText(std::string_view urgencyType) {
    // Only "1" is high urgency; every other code, the empty one included, reads as ordinary.
    if (urgencyType == "1") {
        return "высокая срочность (незамедлительное реагирование)";
    }
    return "обычная срочность (в течение суток)";
}

std::string_view EntryTypeText(std::string_view entryType) {
    constexpr std::string_view kTexts[] = {
        "реестр ЕАИС",
        "реестр НАП",
        "реестр 398-ФЗ",
        "реестр 97-ФЗ (организаторы распространения информации)",
        "реестр НАП, постоянная блокировка сайтов",
        "реестр нарушителей прав субъектов персональных данных",
    };
    // Codes "1" to "6" index the array from 0, so "3" gives kTexts[2]. Anything else, "7" or "10"
    // included, gives an empty cell.
    if (entryType.size() == 1 && entryType[0] >= '1' && entryType[0] <= '6') {
        return kTexts[entryType[0] - '1'];
    }
    return {};
}

// Cells come in the layout's column order, the same order in which ColumnsOf gives the titles.
std::vector<std::string_view> RowOf(RegistryLayout layout, const DumpEntry& entry) {
    std::vector<std::string_view> cells;
    for (const ColumnDefinition& definition : DefinitionsOf(layout)) {
        cells.push_back(CellOf(definition, entry));
    }
    return cells;
}

}  // namespace vardex
