/*
 * Compare orders two entries by one field; EntryBefore tries the sort keys in turn until one
 * differs, and StampOrder builds the viewer's date, time and line keys.
 */
#include "log/log_order.h"

#include <compare>

namespace vardex {
namespace {

std::strong_ordering Compare(const LogEntry& a, const LogEntry& b, LogField field) {
    switch (field) {
        case LogField::Date:
            // An undated entry keeps an all-zero date, below any date ReadStamp accepts, whose
            // year is at least 1.
            return a.date <=> b.date;
        case LogField::Time:
            return a.time <=> b.time;
        case LogField::Text:
            return a.text <=> b.text;
        case LogField::Line:
            return a.line <=> b.line;
    }
    return std::strong_ordering::equal;
}

}  // namespace

bool EntryBefore(const LogEntry& a, const LogEntry& b, std::span<const LogSortKey> keys) {
    for (const LogSortKey& key : keys) {
        const std::strong_ordering order = Compare(a, b, key.field);
        if (order != 0) {
            return key.descending ? order > 0 : order < 0;
        }
    }
    // Entries equal in every key keep file order, ascending even when every key is descending.
    return a.line < b.line;
}

std::vector<LogSortKey> StampOrder(bool descending) {
    return {
        {LogField::Date, descending}, {LogField::Time, descending}, {LogField::Line, descending}};
}

}  // namespace vardex
