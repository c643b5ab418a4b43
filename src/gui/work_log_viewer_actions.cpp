// The record actions of the work-log viewer's toolbar.
#include "common/files.h"
#include "gui/message_box.h"
#include "gui/qt_text.h"
#include "gui/work_log_model.h"
#include "gui/work_log_proxy.h"
#include "gui/work_log_viewer.h"

#include <QAction>
#include <QDir>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QTableView>

#include <algorithm>

namespace vardex {
namespace {

// Marks the rows, or unmarks them when every one is marked already.
void ToggleMarks(WorkLogTableModel& model, const std::vector<int>& rows) {
    // all_of is true for an empty list, so no rows means setMarked(rows, false) over nothing.
    // Example: with rows {3, 5} where only 3 is marked, both end up marked; when both are marked,
    // both are unmarked.
    const bool allMarked =
        std::all_of(rows.begin(), rows.end(), [&](int row) { return model.isMarked(row); });
    model.setMarked(rows, !allMarked);
}

}  // namespace

std::vector<int> WorkLogViewer::shownSourceRows() const {
    std::vector<int> rows;
    // The rows come in display order, so after a sort or a filter they follow what the grid shows.
    rows.reserve(size_t(m_proxy->rowCount()));
    for (int row = 0; row < m_proxy->rowCount(); ++row) {
        rows.push_back(m_proxy->sourceRow(row));
    }
    return rows;
}

std::vector<int> WorkLogViewer::selectedSourceRows() const {
    std::vector<int> rows;
    // selectedRows lists only fully selected rows, in the selection model's order, which need not
    // be the display order.
    for (const QModelIndex& index : m_grid->selectionModel()->selectedRows()) {
        rows.push_back(m_proxy->mapToSource(index).row());
    }
    return rows;
}

void WorkLogViewer::goToRow(int shownRow) {
    // An out-of-range row, including row 0 of an empty view, leaves the selection alone.
    if (shownRow < 0 || shownRow >= m_proxy->rowCount()) {
        return;
    }
    const QModelIndex index = m_proxy->index(shownRow, WorkLogTableModel::kDateColumn);
    // ClearAndSelect with Rows makes this the only selected row and the current one, so the next
    // find() starts after it.
    m_grid->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_grid->scrollTo(index);
}

void WorkLogViewer::toggleStampOrder() {
    // The direction is applied first and then flipped, so presses alternate descending, ascending,
    // descending, starting with descending.
    m_proxy->setOrder(StampOrder(m_descendingNext));
    m_descendingNext = !m_descendingNext;
    showSortHint();
    goToRow(0);
}

void WorkLogViewer::cancelSort() {
    m_proxy->setOrder({});
    // Resetting the flag makes the next stamp toggle start descending again.
    m_descendingNext = true;
    showSortHint();
    goToRow(0);
}

void WorkLogViewer::sortByChosenColumns() {
    // The current order is offered as the starting point, and nullopt leaves it unchanged. The
    // stamp flag is not touched here.
    const std::optional<std::vector<LogSortKey>> keys = askSortKeys(this, m_proxy->order());
    if (!keys) {
        return;
    }
    m_proxy->setOrder(*keys);
    goToRow(0);
}

void WorkLogViewer::markCurrent() {
    const QModelIndex current = m_grid->currentIndex();
    if (current.isValid()) {
        // A one-row list makes the toggle a plain flip of that row. With no current row nothing
        // happens.
        ToggleMarks(*m_model, {m_proxy->mapToSource(current).row()});
    }
}

void WorkLogViewer::markSelected() {
    ToggleMarks(*m_model, selectedSourceRows());
}

void WorkLogViewer::markAll() {
    // Only shown rows are toggled, so rows hidden by the filter keep their marks.
    ToggleMarks(*m_model, shownSourceRows());
}

void WorkLogViewer::find() {
    const std::optional<QString> text = askSearchText(this, m_lastSearch);
    // An empty text counts as a cancel and does not replace the last search.
    if (!text || text->isEmpty()) {
        return;
    }
    m_lastSearch = *text;
    // The matcher is built from a filter holding only the text.
    const LogEntryMatcher matcher(LogFilter{text->toStdString(), {}, {}});
    const int count = m_proxy->rowCount();
    // The search starts after the current row and wraps around. With 10 rows and row 8 current, it
    // tests 9, 0, 1 and on to 8, so the current row comes last. A count of 0 skips the loop and
    // never reaches % 0.
    const int start = m_grid->currentIndex().isValid() ? m_grid->currentIndex().row() + 1 : 0;
    for (int step = 0; step < count; ++step) {
        const int row = (start + step) % count;
        if (matcher.matches(m_model->entry(m_proxy->sourceRow(row)))) {
            goToRow(row);
            return;
        }
    }
    ShowInfoBox(this, "Найти", "Текст «" + *text + "» не найден");
}

void WorkLogViewer::showCount() {
    QString text =
        QString("Показано записей: %1 из %2").arg(m_proxy->rowCount()).arg(m_model->rowCount());
    // markedCount is asked of the source model, so it may include marked rows the filter hides.
    if (m_model->markedCount() > 0) {
        text += QString("\r\nОтмечено записей: %1").arg(m_model->markedCount());
    }
    ShowInfoBox(this, "Количество записей", text);
}

void WorkLogViewer::chooseFilter() {
    const std::optional<LogFilter> filter = askFilter(this, m_proxy->filter());
    if (!filter) {
        return;
    }
    m_proxy->setFilter(*filter);
    goToRow(0);
}

void WorkLogViewer::cancelFilter() {
    m_proxy->setFilter({});
    goToRow(0);
}

void WorkLogViewer::exportRows(LogExportFormat format) {
    std::vector<int> rows = shownSourceRows();
    std::vector<int> marked;
    // When any shown row is marked, only the marked shown rows are exported; otherwise every shown
    // row is exported. Marked rows hidden by the filter are never exported.
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(marked),
                 [&](int row) { return m_model->isMarked(row); });
    if (!marked.empty()) {
        rows = std::move(marked);
    }
    QString name = ToQString(FileNameOf(m_path));
    // Drops the last extension: "work.log" gives "work". A name like ".log", whose only dot is
    // first, or one with no dot stays whole.
    name = name.left(name.lastIndexOf('.') > 0 ? name.lastIndexOf('.') : name.size());
    const QString suggested =
        QDir::homePath() + "/" + name + (format == LogExportFormat::Xlsx ? ".xlsx" : ".csv");
    const QString path = askExportPath(this, format, suggested);
    if (path.isEmpty()) {
        return;
    }
    std::vector<const LogEntry*> entries;
    entries.reserve(rows.size());
    for (const int row : rows) {
        entries.push_back(&m_model->entry(row));
    }
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        ExportLogEntries(entries, format, path.toStdString(), m_path);
    } catch (const std::exception& error) {
        // The cursor is restored before the error box, and on success just after the export, so
        // both paths undo the override.
        QGuiApplication::restoreOverrideCursor();
        ShowErrorBox(this, ToQString(error.what()));
        return;
    }
    QGuiApplication::restoreOverrideCursor();
    // openExported is called only after a successful export, and only when it is set.
    if (openExported) {
        openExported(path);
    }
}

}  // namespace vardex
