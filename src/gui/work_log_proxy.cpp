/*
 * Sort-and-filter layer between the work-log model and the viewer's table. Order comes from a list
 * of sort keys compared by `EntryBefore` in lessThan. Rows come from a `LogEntryMatcher` in
 * filterAcceptsRow, and both read entries from the source model by source row. Dynamic sorting
 * makes both apply again by themselves after the source resets.
 */
#include "gui/work_log_proxy.h"

#include "gui/work_log_model.h"

namespace vardex {

WorkLogProxyModel::WorkLogProxyModel(WorkLogTableModel* source, QObject* parent)
    : QSortFilterProxyModel(parent), m_source(source) {
    setSourceModel(source);
    // Re-sorts and re-filters after every source reset, which is why reloads keep the user's order
    // and filter.
    setDynamicSortFilter(true);
}

void WorkLogProxyModel::setOrder(std::vector<LogSortKey> keys) {
    m_keys = std::move(keys);
    if (m_keys.empty()) {
        // Column -1 turns sorting off and restores source order, that is, file order.
        sort(-1);
    } else if (sortColumn() == 0) {
        invalidate();  // sort() would see the same column and do nothing
    } else {
        // The keys decide the direction; the proxy's own order stays ascending.
        sort(0, Qt::AscendingOrder);
    }
}

void WorkLogProxyModel::setFilter(LogFilter filter) {
    m_matcher = LogEntryMatcher(std::move(filter));
    invalidateFilter();
}

// Maps through column 0; an out-of-range `row` gives an invalid index, and therefore -1.
int WorkLogProxyModel::sourceRow(int row) const {
    return mapToSource(index(row, 0)).row();
}

bool WorkLogProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    return EntryBefore(m_source->entry(left.row()), m_source->entry(right.row()), m_keys);
}

bool WorkLogProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    return m_matcher.matches(m_source->entry(sourceRow));
}

}  // namespace vardex
