/*
 * The constructor upper-cases the search text once; matches checks the date range first, then
 * upper-cases each entry's text into a reused buffer and searches it.
 */
#include "log/log_filter.h"

#include "log/letter_case.h"

namespace vardex {

LogEntryMatcher::LogEntryMatcher(LogFilter filter)
    : m_filter(std::move(filter)), m_upperText(ToUpperCyrillic(m_filter.text)) {}

bool LogEntryMatcher::matches(const LogEntry& entry) const {
    if (m_filter.from || m_filter.to) {
        if (!entry.dated() || (m_filter.from && entry.date < *m_filter.from) ||
            (m_filter.to && entry.date > *m_filter.to)) {
            return false;
        }
    }
    if (m_upperText.empty()) {
        return true;
    }
    ToUpperCyrillic(entry.text, m_buffer);
    return m_buffer.find(m_upperText) != std::string::npos;
}

}  // namespace vardex
