#pragma once

#include "log/log_entries.h"

#include <span>
#include <vector>

namespace vardex {

enum class LogField { Date, Time, Text, Line };

struct LogSortKey {
    LogField field = LogField::Date;
    bool descending = false;

    bool operator==(const LogSortKey&) const = default;
};

// Whether `a` goes before `b` when ordered by the keys in turn. Entries equal in every
// key keep the order of the file. Undated entries come before dated ones.
bool EntryBefore(const LogEntry& a, const LogEntry& b, std::span<const LogSortKey> keys);

// Date, time and line, oldest first or newest first: the viewer's two orders.
std::vector<LogSortKey> StampOrder(bool descending);

}  // namespace vardex
