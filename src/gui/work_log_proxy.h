#pragma once

#include "log/log_filter.h"
#include "log/log_order.h"

#include <QSortFilterProxyModel>

#include <optional>
#include <vector>

namespace vardex {

class WorkLogTableModel;

// The rows of the viewer in the order and under the filter the user chose. Both stay in
// force when the rows are read again.
class WorkLogProxyModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit WorkLogProxyModel(WorkLogTableModel* source, QObject* parent = nullptr);

    // No keys: file order.
    void setOrder(std::vector<LogSortKey> keys);
    const std::vector<LogSortKey>& order() const { return m_keys; }

    void setFilter(LogFilter filter);
    const LogFilter& filter() const { return m_matcher.filter(); }

    // The source row behind a shown row.
    int sourceRow(int row) const;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    const WorkLogTableModel* m_source;
    std::vector<LogSortKey> m_keys;
    LogEntryMatcher m_matcher{LogFilter{}};
};

}  // namespace vardex
