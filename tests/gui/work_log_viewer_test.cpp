#include "gui/work_log_viewer.h"

#include "common/cp1251.h"
#include "common/files.h"
#include "gui/work_log_model.h"
#include "gui/work_log_proxy.h"
#include "settings_window_fixture.h"
#include "support/temp_dir.h"
#include "support/xlsx_reader.h"
#include "widgets_test_app.h"

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QFont>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTimer>
#include <QToolBar>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

namespace vardex {
namespace {

using namespace std::chrono;

// A morning of a real run, as the writer leaves it: Windows-1251, CR LF.
const char* const kMorning =
    "2024-03-05 07:00:00 Вход в сервис обмена данными\r\n"
    "2024-03-05 07:00:01 Запрошен новый реестр, код 5c1e2a\r\n"
    "\r\n"
    "2024-03-05 07:02:05 Реестр получен и сохранен в файле /srv/reestr/R_20240305070205.zip\r\n"
    "2024-03-05 08:00:00 Ошибка при запросе даты выгрузки: нет соединения\r\n"
    "повтор через 60 секунд\r\n"
    "2024-03-05 08:00:00 Реестр не получен по причине: превышено число опросов\r\n";

class WorkLogViewerTest : public ::testing::Test {
protected:
    WorkLogViewerTest() { test::EnsureWidgetsApp(); }

    void writeLog(const std::string& utf8) {
        std::ofstream(m_path, std::ios::binary) << Utf8ToCp1251(utf8);
    }
    void appendLog(const std::string& utf8) {
        std::ofstream(m_path, std::ios::binary | std::ios::app) << Utf8ToCp1251(utf8);
    }

    WorkLogViewer& open() {
        m_viewer = std::make_unique<WorkLogViewer>(m_path);
        m_viewer->openExported = [this](const QString& path) { m_opened.push_back(path); };
        m_viewer->show();
        m_viewer->reload();
        return *m_viewer;
    }

    QAction* button(const char* name) {
        auto* action = m_viewer->findChild<QAction*>(name);
        EXPECT_TRUE(action) << "no button " << name;
        return action;
    }
    QTableView* grid() { return m_viewer->findChild<QTableView*>("Grid"); }

    // The texts of one column, top to bottom, as the grid shows them.
    std::vector<std::string> shown(int column = WorkLogTableModel::kTextColumn) {
        std::vector<std::string> texts;
        const QAbstractItemModel* model = grid()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            texts.push_back(model->index(row, column).data().toString().toStdString());
        }
        return texts;
    }
    std::vector<std::string> shownTimes() { return shown(WorkLogTableModel::kTimeColumn); }

    void selectShownRows(std::initializer_list<int> rows) {
        QItemSelectionModel* selection = grid()->selectionModel();
        selection->clearSelection();
        for (const int row : rows) {
            selection->select(grid()->model()->index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        selection->setCurrentIndex(grid()->model()->index(*rows.begin(), 0),
                                   QItemSelectionModel::NoUpdate);
    }
    bool shownBold(int row) {
        return grid()->model()->index(row, 0).data(Qt::FontRole).value<QFont>().bold();
    }

    test::TempDir m_dir;
    std::string m_path = m_dir.file("vardex.log");
    std::unique_ptr<WorkLogViewer> m_viewer;
    std::vector<QString> m_opened;
};

TEST_F(WorkLogViewerTest, ShowsTheEntriesWithTheirColoursInFileOrder) {
    writeLog(kMorning);
    open();
    EXPECT_EQ(m_viewer->objectName(), "TfrmRazbLog");
    EXPECT_EQ(m_viewer->windowTitle().toStdString(), "Разбор лога \"" + m_path + "\"");
    const QAbstractItemModel* model = grid()->model();
    ASSERT_EQ(model->columnCount(), 3);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Дата");
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "Время");
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), "Текст");
    EXPECT_EQ(model->headerData(2, Qt::Horizontal, Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignCenter));
    EXPECT_EQ(shown(), (std::vector<std::string>{
                           "Вход в сервис обмена данными", "Запрошен новый реестр, код 5c1e2a",
                           "Реестр получен и сохранен в файле /srv/reestr/R_20240305070205.zip",
                           "Ошибка при запросе даты выгрузки: нет соединения повтор через 60 "
                           "секунд",
                           "Реестр не получен по причине: превышено число опросов"}));
    EXPECT_EQ(shown(WorkLogTableModel::kDateColumn)[0], "05.03.2024");
    EXPECT_EQ(shownTimes()[2], "07:02:05");

    const auto background = [&](int row, int column) {
        return model->index(row, column).data(Qt::BackgroundRole);
    };
    EXPECT_FALSE(background(0, 2).isValid());
    EXPECT_EQ(background(2, 0).value<QColor>(), QColor(200, 255, 200));
    EXPECT_EQ(background(3, 1).value<QColor>(), QColor(255, 200, 200));
    EXPECT_EQ(background(4, 2).value<QColor>(), QColor(255, 255, 200));
    EXPECT_EQ(grid()->currentIndex().row(), 0);
    EXPECT_TRUE(grid()->editTriggers() == QAbstractItemView::NoEditTriggers);
}

TEST_F(WorkLogViewerTest, ToolBarHasTheButtonsInOrderWithTheirHints) {
    writeLog(kMorning);
    open();
    std::vector<std::string> names;
    for (QAction* action : m_viewer->findChild<QToolBar*>()->actions()) {
        if (action->isSeparator()) {
            names.push_back("|");
        } else if (!action->objectName().isEmpty()) {
            names.push_back(action->objectName().toStdString() + " " +
                            action->toolTip().toStdString());
        }
    }
    EXPECT_EQ(
        names,
        (std::vector<std::string>{
            "btnUpdate Обновить", "btnSort Сортировать по убыванию", "|",
            "btnMarkRecord Отметить запись", "btnMarkRange Отметить диапазон",
            "btnSelectAll Отметить все", "|", "btnSearch Найти", "btnCount Количество записей", "|",
            "ToolButton1 Сортировать по выбранным колонкам", "btnCancelSort Отменить сортировку",
            "btnFilter Фильтр", "btnrCancelFilter Отменить фильтр", "|", "btnExcel Экспорт"}));
    QApplication::processEvents();  // the tool bar lays its widgets out later
    EXPECT_FALSE(m_viewer->findChild<QWidget*>("lblPB")->isVisible());
    EXPECT_FALSE(m_viewer->findChild<QWidget*>("PB")->isVisible());
}

TEST_F(WorkLogViewerTest, SortToggleAndReloadOfAGrownLogKeepTheOrder) {
    writeLog(kMorning);
    open();
    button("btnSort")->trigger();
    EXPECT_EQ(button("btnSort")->toolTip(), "Сортировать по возрастанию");
    // The two 08:00:00 entries: the later line first.
    EXPECT_EQ(shownTimes(), (std::vector<std::string>{"08:00:00", "08:00:00", "07:02:05",
                                                      "07:00:01", "07:00:00"}));
    EXPECT_THAT(shown()[0], ::testing::StartsWith("Реестр не получен"));

    appendLog("2024-03-05 09:00:00 Вход в сервис обмена данными\r\n");
    button("btnUpdate")->trigger();
    EXPECT_EQ(shownTimes()[0], "09:00:00");
    EXPECT_EQ(shown().size(), 6u);
    EXPECT_EQ(button("btnSort")->toolTip(), "Сортировать по возрастанию");

    button("btnSort")->trigger();
    EXPECT_EQ(button("btnSort")->toolTip(), "Сортировать по убыванию");
    EXPECT_EQ(shownTimes(), (std::vector<std::string>{"07:00:00", "07:00:01", "07:02:05",
                                                      "08:00:00", "08:00:00", "09:00:00"}));
    EXPECT_THAT(shown()[3], ::testing::StartsWith("Ошибка"));
}

TEST_F(WorkLogViewerTest, ChosenColumnsSortAndCancelBringsBackFileOrder) {
    writeLog(kMorning);
    open();
    m_viewer->askSortKeys = [](QWidget*, const std::vector<LogSortKey>&) {
        return std::vector<LogSortKey>{{LogField::Text, true}};
    };
    button("ToolButton1")->trigger();
    EXPECT_EQ(shown()[0], "Реестр получен и сохранен в файле /srv/reestr/R_20240305070205.zip");
    EXPECT_EQ(shown()[4], "Вход в сервис обмена данными");
    button("btnCancelSort")->trigger();
    EXPECT_EQ(shown()[0], "Вход в сервис обмена данными");
    EXPECT_EQ(shownTimes()[4], "08:00:00");
}

TEST_F(WorkLogViewerTest, FilterStaysOverReloadAndCancelShowsAllAgain) {
    writeLog(kMorning + std::string("2024-03-06 07:00:00 Запрошен новый реестр, код 77aa\r\n"));
    open();
    m_viewer->askFilter = [](QWidget*, const LogFilter&) {
        return LogFilter{"ЗАПРОШЕН", 2024y / March / 6, {}};
    };
    button("btnFilter")->trigger();
    EXPECT_EQ(shown(), std::vector<std::string>{"Запрошен новый реестр, код 77aa"});

    appendLog("2024-03-06 08:00:00 запрошен новый реестр, код 88bb\r\n");
    button("btnUpdate")->trigger();
    EXPECT_EQ(shown(), (std::vector<std::string>{"Запрошен новый реестр, код 77aa",
                                                 "запрошен новый реестр, код 88bb"}));
    button("btnrCancelFilter")->trigger();
    EXPECT_EQ(shown().size(), 7u);
}

TEST_F(WorkLogViewerTest, FindGoesToTheNextMatchAndWraps) {
    writeLog(kMorning);
    open();
    QString asked;
    m_viewer->askSearchText = [&](QWidget*, const QString& last) {
        asked = last;
        return std::optional<QString>("РЕЕСТР");
    };
    button("btnSearch")->trigger();
    EXPECT_EQ(grid()->currentIndex().row(), 1);
    button("btnSearch")->trigger();
    EXPECT_EQ(asked, "РЕЕСТР");
    EXPECT_EQ(grid()->currentIndex().row(), 2);
    button("btnSearch")->trigger();
    EXPECT_EQ(grid()->currentIndex().row(), 4);
    button("btnSearch")->trigger();
    EXPECT_EQ(grid()->currentIndex().row(), 1);

    m_viewer->askSearchText = [](QWidget*, const QString&) {
        return std::optional<QString>("нет такого");
    };
    QString message;
    test::AnswerNextMessageBox("OK", &message);
    button("btnSearch")->trigger();
    EXPECT_EQ(message, "Текст «нет такого» не найден");
    EXPECT_EQ(grid()->currentIndex().row(), 1);
}

TEST_F(WorkLogViewerTest, MarksFollowTheRowsThroughSortFilterAndReload) {
    writeLog(kMorning);
    open();
    selectShownRows({0});
    button("btnMarkRecord")->trigger();
    selectShownRows({2, 3});
    button("btnMarkRange")->trigger();
    EXPECT_TRUE(shownBold(0));
    EXPECT_FALSE(shownBold(1));

    button("btnSort")->trigger();  // newest first: the marked rows are now 4, 2 and 1
    EXPECT_EQ(
        std::vector<bool>({shownBold(0), shownBold(1), shownBold(2), shownBold(3), shownBold(4)}),
        std::vector<bool>({false, true, true, false, true}));

    appendLog("2024-03-05 09:00:00 Вход в сервис обмена данными\r\n");
    button("btnUpdate")->trigger();
    EXPECT_EQ(m_viewer->rows().markedCount(), 3);
    EXPECT_FALSE(shownBold(0));
    EXPECT_TRUE(shownBold(2));

    QString message;
    test::AnswerNextMessageBox("OK", &message);
    button("btnCount")->trigger();
    EXPECT_EQ(message, "Показано записей: 6 из 6\nОтмечено записей: 3");

    // "Отметить все" marks the rest; a second time it takes every mark off.
    button("btnSelectAll")->trigger();
    EXPECT_EQ(m_viewer->rows().markedCount(), 6);
    button("btnSelectAll")->trigger();
    EXPECT_EQ(m_viewer->rows().markedCount(), 0);
}

TEST_F(WorkLogViewerTest, ExportWritesTheShownRowsOrOnlyTheMarkedOnes) {
    writeLog(kMorning);
    open();
    m_viewer->askFilter = [](QWidget*, const LogFilter&) { return LogFilter{"реестр", {}, {}}; };
    button("btnFilter")->trigger();
    button("btnSort")->trigger();
    const std::string csv = m_dir.file("out.csv");
    LogExportFormat asked = LogExportFormat::Xlsx;
    m_viewer->askExportPath = [&](QWidget*, LogExportFormat format, const QString&) {
        asked = format;
        return QString::fromStdString(format == LogExportFormat::Csv ? csv
                                                                     : m_dir.file("out.xlsx"));
    };
    m_viewer->findChild<QAction*>("exportCsv")->trigger();
    EXPECT_EQ(asked, LogExportFormat::Csv);
    EXPECT_EQ(ReadFileData(csv),
              "\xEF\xBB\xBFДата;Время;Текст\r\n"
              "05.03.2024;08:00:00;Реестр не получен по причине: превышено число опросов\r\n"
              "05.03.2024;07:02:05;Реестр получен и сохранен в файле "
              "/srv/reestr/R_20240305070205.zip\r\n"
              "05.03.2024;07:00:01;Запрошен новый реестр, код 5c1e2a\r\n");
    EXPECT_EQ(m_opened, std::vector<QString>{QString::fromStdString(csv)});

    selectShownRows({0, 2});
    button("btnMarkRange")->trigger();
    button("btnExcel")->trigger();
    EXPECT_EQ(asked, LogExportFormat::Xlsx);
    const test::XlsxContent book = test::ReadXlsx(m_dir.file("out.xlsx"));
    EXPECT_EQ(book.text("Лист1", "A1"), "Разбор лога vardex.log");
    EXPECT_EQ(book.text("Лист1", "C2"), "Текст");
    EXPECT_EQ(book.text("Лист1", "B3"), "08:00:00");
    EXPECT_EQ(book.text("Лист1", "C4"), "Запрошен новый реестр, код 5c1e2a");
    EXPECT_EQ(book.text("Лист1", "A5"), "");
}

TEST_F(WorkLogViewerTest, MissingFileIsReportedAndTheRowsStay) {
    writeLog(kMorning);
    open();
    std::remove(m_path.c_str());
    QString message;
    test::AnswerNextMessageBox("OK", &message);
    button("btnUpdate")->trigger();
    EXPECT_EQ(message.toStdString(), "Файл \"" + m_path + "\" не найден");
    EXPECT_EQ(shown().size(), 5u);
}

TEST_F(WorkLogViewerTest, BadDateStopsTheReadingAndKeepsTheRowsBefore) {
    writeLog(
        "2024-03-05 07:00:00 Вход в сервис обмена данными\r\n"
        "2024-03-05 07:00:01 Запрошен новый реестр\r\n"
        "2024-02-30 07:00:02 испорченная строка\r\n"
        "2024-03-05 07:00:03 после нее\r\n");
    QString message;
    test::AnswerNextMessageBox("OK", &message);
    open();
    EXPECT_THAT(message.toStdString(), ::testing::HasSubstr("Строка 3 лога"));
    EXPECT_EQ(shown().size(), 2u);
}

TEST_F(WorkLogViewerTest, ShowWorkLogIsModalAndReadsTheFile) {
    writeLog(kMorning);
    QString title;
    int rows = -1;
    int ticks = 0;
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [&, poll] {
        auto* viewer = qobject_cast<WorkLogViewer*>(QApplication::activeModalWidget());
        // Closed after five seconds even without rows, so that a failure cannot hang.
        if (!viewer || (viewer->rows().rowCount() == 0 && ++ticks < 500)) {
            return;
        }
        title = viewer->windowTitle();
        rows = viewer->shownRows().rowCount();
        poll->deleteLater();
        viewer->reject();
    });
    poll->start(10);
    ShowWorkLog(nullptr, m_path);
    EXPECT_EQ(title.toStdString(), "Разбор лога \"" + m_path + "\"");
    EXPECT_EQ(rows, 5);
}

}  // namespace
}  // namespace vardex
