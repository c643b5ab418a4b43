/*
 * Qt table model over parsed work-log entries: display, tooltip, background, font and alignment
 * all come from the entry at the requested row. Marks are kept as a set of file line numbers, not
 * row indexes. This lets setEntries carry them over a reload when the same line still holds the
 * same stamp. setMarked changes the set and tells views to redraw only the font of the changed
 * rows.
 */
#include "gui/work_log_model.h"

#include "gui/qt_text.h"

#include <QColor>
#include <QFont>

#include <algorithm>

namespace vardex {
namespace {

// Row colour by kind: Error pale red, RegistrySaved pale green, RegistryNotReceived pale yellow.
// Plain returns an empty variant, so the view uses its default background.
QVariant Background(LogRowKind kind) {
    switch (kind) {
        case LogRowKind::Error:
            return QColor(255, 200, 200);
        case LogRowKind::RegistrySaved:
            return QColor(200, 255, 200);
        case LogRowKind::RegistryNotReceived:
            return QColor(255, 255, 200);
        case LogRowKind::Plain:
            break;
    }
    return {};
}

// Longer texts do not fit the column; the tip shows them whole.
constexpr std::size_t kTextTipFrom = 100;

}  // namespace

// The carry-over must run before `m_entries` is replaced, because it searches the old rows. The
// reset brackets the whole swap, so views refetch everything afterwards.
void WorkLogTableModel::setEntries(std::vector<LogEntry> entries) {
    beginResetModel();
    std::unordered_set<std::size_t> kept;
    for (const LogEntry& entry : entries) {
        // Only marked lines need checking, so the cost follows the number of marks, not the size
        // of the log.
        if (!m_markedLines.contains(entry.line)) {
            continue;
        }
        // The old rows are in file order, so sorted by line.
        const auto old = std::lower_bound(
            m_entries.begin(), m_entries.end(), entry.line,
            [](const LogEntry& candidate, std::size_t line) { return candidate.line < line; });
        if (old != m_entries.end() && old->line == entry.line && old->date == entry.date &&
            old->time == entry.time) {
            kept.insert(entry.line);
        }
    }
    m_entries = std::move(entries);
    // Marks whose line is gone or changed are dropped here, so markedCount() counts only rows that
    // are present.
    m_markedLines = std::move(kept);
    endResetModel();
}

// `row` is a source row and must be in range; entry() indexes without checking.
bool WorkLogTableModel::isMarked(int row) const {
    return m_markedLines.contains(entry(row).line);
}

// Rows are source rows. Marking a row twice or clearing an unmarked row changes nothing in the
// set, but still emits dataChanged.
void WorkLogTableModel::setMarked(const std::vector<int>& rows, bool marked) {
    for (const int row : rows) {
        if (marked) {
            m_markedLines.insert(entry(row).line);
        } else {
            m_markedLines.erase(entry(row).line);
        }
        // Covers all columns of the row, because the bold font applies to the whole row.
        emit dataChanged(index(row, 0), index(row, kColumnCount - 1), {Qt::FontRole});
    }
}

// A flat table: valid parents have no children.
int WorkLogTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_entries.size());
}

int WorkLogTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant WorkLogTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    const LogEntry& row = entry(index.row());
    switch (role) {
        case Qt::DisplayRole:
            switch (index.column()) {
                case kDateColumn:
                    return ToQString(FormatEntryDate(row));
                case kTimeColumn:
                    return ToQString(FormatEntryTime(row));
                case kTextColumn:
                    return ToQString(row.text);
            }
            break;
        case Qt::ToolTipRole:
            // Only texts of at least 100 characters get a tooltip; shorter ones fit the column.
            if (index.column() == kTextColumn && row.text.size() >= kTextTipFrom) {
                return ToQString(row.text);
            }
            break;
        case Qt::BackgroundRole:
            return Background(row.kind);
        case Qt::FontRole:
            if (isMarked(index.row())) {
                // A default-constructed font made bold; the view merges it with its own font.
                QFont bold;
                bold.setBold(true);
                return bold;
            }
            break;
        case Qt::TextAlignmentRole:
            // Date and time are centred; the text column keeps the view's default alignment.
            if (index.column() != kTextColumn) {
                return int(Qt::AlignCenter);
            }
            break;
    }
    return {};
}

QVariant WorkLogTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Row headers fall back to the base class; the viewer hides them anyway.
    if (orientation != Qt::Horizontal) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    static const char* const kTitles[kColumnCount] = {"Дата", "Время", "Текст"};
    static const char* const kTips[kColumnCount] = {"Дата записи", "Время записи", "Текст записи"};
    if (section < 0 || section >= kColumnCount) {
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
            return QString::fromUtf8(kTitles[section]);
        case Qt::ToolTipRole:
            return QString::fromUtf8(kTips[section]);
        case Qt::TextAlignmentRole:
            return int(Qt::AlignCenter);
    }
    return {};
}

}  // namespace vardex
