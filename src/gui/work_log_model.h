#pragma once

#include "log/log_entries.h"

#include <QAbstractTableModel>

#include <unordered_set>
#include <vector>

namespace vardex {

// The entries of a work log as the viewer's table: date, time and text, rows coloured by
// their kind, marked rows in bold. Rows are in file order.
class WorkLogTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { kDateColumn, kTimeColumn, kTextColumn, kColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    // Replaces the rows. A marked entry stays marked when the new rows hold it at the
    // same line with the same date and time (a reload of a grown log).
    void setEntries(std::vector<LogEntry> entries);
    const std::vector<LogEntry>& entries() const { return m_entries; }
    const LogEntry& entry(int row) const { return m_entries[size_t(row)]; }

    bool isMarked(int row) const;
    void setMarked(const std::vector<int>& rows, bool marked);
    int markedCount() const { return int(m_markedLines.size()); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<LogEntry> m_entries;
    std::unordered_set<std::size_t> m_markedLines;
};

}  // namespace vardex
