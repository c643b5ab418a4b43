/*
 * A modal viewer for a work log: a toolbar of actions above a table that shows the source model
 * through the sort-and-filter proxy. reload reads the file with a progress bar, hands the entries
 * to the model and reports a partial read error after the rows are shown. Prompts such as the
 * search text, filter, sort keys and export path are held as function members, with the real
 * dialogs as defaults. The loading label and bar live on the toolbar and are shown only while
 * reading.
 */
#include "gui/work_log_viewer.h"

#include "common/files.h"
#include "gui/message_box.h"
#include "gui/qt_text.h"
#include "gui/work_log_dialogs.h"
#include "gui/work_log_model.h"
#include "gui/work_log_proxy.h"
#include "log/log_entries.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace vardex {
namespace {

// Uses the desktop theme's icon when there is one, otherwise the style's built-in pixmap.
QIcon ThemeIcon(const QWidget* widget, const char* name, QStyle::StandardPixmap fallback) {
    return QIcon::fromTheme(name, widget->style()->standardIcon(fallback));
}

// nullopt only on cancel; an accepted empty text comes back as an empty string.
std::optional<QString> AskSearchText(QWidget* owner, const QString& last) {
    bool accepted = false;
    const QString text = QInputDialog::getText(
        owner, "Найти", "Текст для поиска:", QLineEdit::Normal, last, &accepted);
    if (!accepted) {
        return std::nullopt;
    }
    return text;
}

// Appends the extension when it is missing, compared without case: "log" becomes "log.csv", while
// "LOG.XLSX" is kept. A cancelled dialog returns an empty path unchanged.
QString AskExportPath(QWidget* owner, LogExportFormat format, const QString& suggested) {
    const bool xlsx = format == LogExportFormat::Xlsx;
    QString path = QFileDialog::getSaveFileName(
        owner, "Экспорт", suggested, xlsx ? "Книга Excel (*.xlsx)" : "Текст CSV (*.csv)");
    const QString extension = xlsx ? ".xlsx" : ".csv";
    if (!path.isEmpty() && !path.endsWith(extension, Qt::CaseInsensitive)) {
        path += extension;
    }
    return path;
}

}  // namespace

void ShowWorkLog(QWidget* parent, const std::string& path) {
    // The viewer lives on the stack, so it closes and is freed when exec() returns.
    WorkLogViewer viewer(path, parent);
    // Read once the window is up, so that the user sees the loading.
    QTimer::singleShot(0, &viewer, &WorkLogViewer::reload);
    viewer.exec();
}

// The prompt members start with the real dialogs and the desktop opener; they can be replaced
// before the viewer is used.
WorkLogViewer::WorkLogViewer(std::string path, QWidget* parent)
    : QDialog(parent),
      askSearchText(AskSearchText),
      askFilter(AskLogFilter),
      askSortKeys(AskLogSortKeys),
      askExportPath(AskExportPath),
      openExported(
          [](const QString& file) { QDesktopServices::openUrl(QUrl::fromLocalFile(file)); }),
      m_path(std::move(path)),
      m_model(new WorkLogTableModel(this)),
      m_proxy(new WorkLogProxyModel(m_model, this)) {
    // Object names identify widgets for lookup by name; keep them unchanged.
    setObjectName("TfrmRazbLog");
    setWindowTitle("Разбор лога \"" + ToQString(m_path) + "\"");
    setSizeGripEnabled(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildToolBar());

    m_grid = new QTableView(this);
    m_grid->setObjectName("Grid");
    m_grid->setModel(m_proxy);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Extended selection allows ranges, which the mark actions act on.
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->setWordWrap(false);
    m_grid->verticalHeader()->hide();
    // A fixed row height spares measuring tens of thousands of rows.
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Row height is the font's line height plus 6 pixels of padding.
    m_grid->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    QHeaderView* header = m_grid->horizontalHeader();
    header->setStretchLastSection(true);
    header->setDefaultAlignment(Qt::AlignCenter);
    // Date and time columns fit a sample stamp plus three average characters; the text column
    // stretches to fill the rest.
    const int cellMargin = fontMetrics().averageCharWidth() * 3;
    header->resizeSection(WorkLogTableModel::kDateColumn,
                          fontMetrics().horizontalAdvance("00.00.0000") + cellMargin);
    header->resizeSection(WorkLogTableModel::kTimeColumn,
                          fontMetrics().horizontalAdvance("00:00:00") + cellMargin);
    layout->addWidget(m_grid, 1);

    // 717×453 with the font the window was drawn for; larger fonts get a larger window.
    resize(fontMetrics().averageCharWidth() * 130, fontMetrics().height() * 35);
}

WorkLogViewer::~WorkLogViewer() = default;

// The hint is both the action's text and its tooltip; with the icon-only style, only the icon is
// drawn.
QAction* WorkLogViewer::addButton(QToolBar* bar, const char* name, const char* hint,
                                  const QIcon& icon) {
    QAction* action = bar->addAction(icon, QString::fromUtf8(hint));
    action->setObjectName(name);
    action->setToolTip(QString::fromUtf8(hint));
    return action;
}

QToolBar* WorkLogViewer::buildToolBar() {
    auto* bar = new QToolBar(this);
    bar->setObjectName("ToolBar");
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);

    QAction* update = addButton(bar, "btnUpdate", "Обновить",
                                ThemeIcon(this, "view-refresh", QStyle::SP_BrowserReload));
    update->setShortcut(QKeySequence::Refresh);
    connect(update, &QAction::triggered, this, &WorkLogViewer::reload);
    // Created without text or icon; showSortHint fills both straight away and again after each
    // toggle.
    m_sortButton = addButton(bar, "btnSort", "", QIcon());
    showSortHint();
    connect(m_sortButton, &QAction::triggered, this, &WorkLogViewer::toggleStampOrder);
    bar->addSeparator();

    connect(addButton(bar, "btnMarkRecord", "Отметить запись",
                      ThemeIcon(this, "bookmark-new", QStyle::SP_DialogApplyButton)),
            &QAction::triggered, this, &WorkLogViewer::markCurrent);
    connect(addButton(bar, "btnMarkRange", "Отметить диапазон",
                      ThemeIcon(this, "edit-select", QStyle::SP_FileDialogListView)),
            &QAction::triggered, this, &WorkLogViewer::markSelected);
    connect(addButton(bar, "btnSelectAll", "Отметить все",
                      ThemeIcon(this, "edit-select-all", QStyle::SP_FileDialogDetailedView)),
            &QAction::triggered, this, &WorkLogViewer::markAll);
    bar->addSeparator();

    QAction* search = addButton(bar, "btnSearch", "Найти",
                                ThemeIcon(this, "edit-find", QStyle::SP_FileDialogContentsView));
    search->setShortcut(QKeySequence::Find);
    connect(search, &QAction::triggered, this, &WorkLogViewer::find);
    connect(addButton(bar, "btnCount", "Количество записей",
                      ThemeIcon(this, "dialog-information", QStyle::SP_MessageBoxInformation)),
            &QAction::triggered, this, &WorkLogViewer::showCount);
    bar->addSeparator();

    connect(addButton(bar, "ToolButton1", "Сортировать по выбранным колонкам",
                      ThemeIcon(this, "view-sort", QStyle::SP_FileDialogInfoView)),
            &QAction::triggered, this, &WorkLogViewer::sortByChosenColumns);
    connect(addButton(bar, "btnCancelSort", "Отменить сортировку",
                      ThemeIcon(this, "edit-undo", QStyle::SP_ArrowBack)),
            &QAction::triggered, this, &WorkLogViewer::cancelSort);
    connect(addButton(bar, "btnFilter", "Фильтр",
                      ThemeIcon(this, "view-filter", QStyle::SP_FileDialogStart)),
            &QAction::triggered, this, &WorkLogViewer::chooseFilter);
    connect(addButton(bar, "btnrCancelFilter", "Отменить фильтр",
                      ThemeIcon(this, "edit-clear", QStyle::SP_DialogResetButton)),
            &QAction::triggered, this, &WorkLogViewer::cancelFilter);
    bar->addSeparator();

    QAction* exportButton =
        addButton(bar, "btnExcel", "Экспорт",
                  ThemeIcon(this, "document-export", QStyle::SP_DialogSaveButton));
    auto* menu = new QMenu(this);
    menu->setObjectName("exportMenu");
    QAction* xlsx = menu->addAction("В книгу Excel (XLSX)...");
    xlsx->setObjectName("exportXlsx");
    QAction* csv = menu->addAction("В текст CSV...");
    csv->setObjectName("exportCsv");
    exportButton->setMenu(menu);
    // A click on the button itself exports to XLSX; the menu offers both formats.
    connect(exportButton, &QAction::triggered, this, [this] { exportRows(LogExportFormat::Xlsx); });
    connect(xlsx, &QAction::triggered, this, [this] { exportRows(LogExportFormat::Xlsx); });
    connect(csv, &QAction::triggered, this, [this] { exportRows(LogExportFormat::Csv); });
    if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(exportButton))) {
        // Split button: the main part triggers the action and the arrow opens the format menu.
        button->setPopupMode(QToolButton::MenuButtonPopup);
    }

    // The expanding spacer pushes the loading label and bar to the right end of the toolbar.
    auto* spacer = new QWidget(bar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);
    auto* label = new QLabel("Загрузка лога...", bar);
    label->setObjectName("lblPB");
    // addWidget returns an action, and hiding that action hides the widget on the toolbar.
    m_loadingLabel = bar->addWidget(label);
    m_progress = new QProgressBar(bar);
    m_progress->setObjectName("PB");
    m_progress->setRange(0, 100);
    m_progress->setMaximumWidth(fontMetrics().averageCharWidth() * 25);
    m_loadingBar = bar->addWidget(m_progress);
    m_loadingLabel->setVisible(false);
    m_loadingBar->setVisible(false);
    return bar;
}

// Resets progress to 0 on both entry and exit, so a later load never starts from the last value.
void WorkLogViewer::showLoading(bool loading) {
    m_progress->setValue(0);
    m_loadingLabel->setVisible(loading);
    m_loadingBar->setVisible(loading);
    // Table repaints are paused during the read and resumed afterwards.
    m_grid->setUpdatesEnabled(!loading);
    if (loading) {
        // Lets the label and bar paint before the blocking read; user input is excluded so no
        // toolbar action can run in the middle of a load.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

void WorkLogViewer::reload() {
    // A missing file leaves the current rows and marks as they were.
    if (!FileExists(m_path)) {
        ShowErrorBox(this, "Файл \"" + ToQString(m_path) + "\" не найден");
        return;
    }
    showLoading(true);
    LogReadResult result;
    try {
        result = ReadWorkLogFile(m_path, [this](int percent) { m_progress->setValue(percent); });
    } catch (const std::exception& error) {
        showLoading(false);
        ShowErrorBox(this, ToQString(error.what()));
        return;
    }
    // The new rows are handed to the model before the loading display ends, so the proxy's order
    // and filter are in place when painting resumes.
    m_model->setEntries(std::move(result.entries));
    showLoading(false);
    goToRow(0);
    // A non-empty `error` describes a partial read; the rows read so far stay shown.
    if (!result.error.empty()) {
        ShowErrorBox(this, ToQString(result.error));
    }
}

void WorkLogViewer::showSortHint() {
    // The text and icon name the next direction of the toggle, not the current order.
    if (m_descendingNext) {
        m_sortButton->setText("Сортировать по убыванию");
        m_sortButton->setIcon(ThemeIcon(this, "view-sort-descending", QStyle::SP_ArrowDown));
    } else {
        m_sortButton->setText("Сортировать по возрастанию");
        m_sortButton->setIcon(ThemeIcon(this, "view-sort-ascending", QStyle::SP_ArrowUp));
    }
    // The tooltip repeats the text, which the icon-only toolbar does not draw.
    m_sortButton->setToolTip(m_sortButton->text());
}

}  // namespace vardex
