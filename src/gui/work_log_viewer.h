#pragma once

#include "gui/work_log_export.h"
#include "log/log_filter.h"
#include "log/log_order.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QProgressBar;
class QTableView;
class QToolBar;

namespace vardex {

class WorkLogProxyModel;
class WorkLogTableModel;

// Shows the work log at the path in a modal window and returns when the user closes it.
// The file is only read.
void ShowWorkLog(QWidget* parent, const std::string& path);

// The window of ShowWorkLog: the log's entries as a table with sorting, filtering,
// search, marking and export. Built empty; reload() reads the file.
class WorkLogViewer : public QDialog {
    Q_OBJECT
public:
    explicit WorkLogViewer(std::string path, QWidget* parent = nullptr);
    ~WorkLogViewer() override;

    // Reads the file again; the order and the filter in force stay. A missing or
    // unreadable file is reported and the rows stay as they were.
    void reload();

    const WorkLogTableModel& rows() const { return *m_model; }
    const WorkLogProxyModel& shownRows() const { return *m_proxy; }

    // What the window asks the user, in dialogs of its own unless replaced (the tests
    // replace them). nullopt or an empty path: the user cancelled.
    std::function<std::optional<QString>(QWidget* owner, const QString& last)> askSearchText;
    std::function<std::optional<LogFilter>(QWidget* owner, const LogFilter& current)> askFilter;
    std::function<std::optional<std::vector<LogSortKey>>(QWidget* owner,
                                                         const std::vector<LogSortKey>& current)>
        askSortKeys;
    std::function<QString(QWidget* owner, LogExportFormat format, const QString& suggested)>
        askExportPath;
    // Opens an exported file in the desktop's program for it.
    std::function<void(const QString& path)> openExported;

private:
    QToolBar* buildToolBar();
    QAction* addButton(QToolBar* bar, const char* name, const char* hint, const QIcon& icon);
    void showLoading(bool loading);
    void showSortHint();

    void toggleStampOrder();
    void markCurrent();
    void markSelected();
    void markAll();
    void find();
    void showCount();
    void sortByChosenColumns();
    void cancelSort();
    void chooseFilter();
    void cancelFilter();
    void exportRows(LogExportFormat format);

    // Shown rows as source rows, in the order shown.
    std::vector<int> shownSourceRows() const;
    std::vector<int> selectedSourceRows() const;
    void goToRow(int shownRow);

    std::string m_path;
    WorkLogTableModel* m_model;
    WorkLogProxyModel* m_proxy;
    QTableView* m_grid = nullptr;
    QAction* m_sortButton = nullptr;
    QAction* m_loadingLabel = nullptr;
    QAction* m_loadingBar = nullptr;
    QProgressBar* m_progress = nullptr;
    bool m_descendingNext = true;
    QString m_lastSearch;
};

}  // namespace vardex
