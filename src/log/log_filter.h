#pragma once

#include "log/log_entries.h"

#include <chrono>
#include <optional>
#include <string>

namespace vardex {

// The rows the viewer shows: those whose text holds `text` (letter case aside) and whose
// date lies within from..to, both included. Empty or absent conditions hold for every
// row; undated rows fail any date condition.
struct LogFilter {
    std::string text;
    std::optional<std::chrono::year_month_day> from;
    std::optional<std::chrono::year_month_day> to;

    bool empty() const { return text.empty() && !from && !to; }
    bool operator==(const LogFilter&) const = default;
};

// A filter made ready for many rows.
class LogEntryMatcher {
public:
    explicit LogEntryMatcher(LogFilter filter);

    bool matches(const LogEntry& entry) const;
    const LogFilter& filter() const { return m_filter; }

private:
    LogFilter m_filter;
    std::string m_upperText;
    mutable std::string m_buffer;  // the upper-cased text of the row being matched
};

}  // namespace vardex
