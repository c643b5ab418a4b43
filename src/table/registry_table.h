#pragma once

#include "registry/dump_reader.h"

#include <string>
#include <string_view>
#include <vector>

namespace vardex {

// Two column sets: the full one for the documents of format "2.x" (urgency, entry and
// block type, hash, subnets, IPv6 and time stamps), the short one of eight columns for
// anything older or unmarked.
enum class RegistryLayout { Short, Full };

struct RegistryColumn {
    std::string_view name;
    size_t width;  // how many characters the window shows; values stay whole
};

// Full for "2." followed by digits ("2.0" to "2.4" and later minor versions).
RegistryLayout LayoutOf(std::string_view formatVersion);

std::vector<RegistryColumn> ColumnsOf(RegistryLayout layout);

// The texts the table shows for the urgencyType and entryType codes.
std::string_view UrgencyText(std::string_view urgencyType);
std::string_view EntryTypeText(std::string_view entryType);

// One row of the layout's columns, every value whole as the reader kept it. Lists are
// joined by ";"; a time-stamp column keeps an empty place for a value without ts and is
// empty when no value has one. The cells view the entry's own texts, which may be many
// megabytes: they are valid as long as the entry is.
std::vector<std::string_view> RowOf(RegistryLayout layout, const DumpEntry& entry);

}  // namespace vardex
