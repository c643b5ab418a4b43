/*
 * Builds the page "Основные". It holds a group of request rows, one per slot, on a shared grid,
 * with the export button beneath them, followed by the log file line and the poll period. Every
 * row widget is named with its row number appended, so names such as cbPeriodicity1 match what
 * focusControl looks up. BuildMainPage fills the rows array and the log fields of
 * SettingsControls. All widgets are owned through their parents.
 */
#include "gui/optional_spin_box.h"
#include "gui/settings_pages.h"
#include "settings/periodicity.h"
#include "settings/settings_form.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace vardex {
namespace {

// Column indices of the request grid. The headers in grid row 0 and every control of a row use
// them, so the on-screen column order is this enum's order.
enum RowColumn {
    kLabel,
    kPeriodicity,
    kTime,
    kFolder,
    kChooseFolder,
    kShowSheet,
    kStorage,
    kClear
};

// Appends the 1-based row number to a name; for example, ("EditReestrDir", 3) gives
// "EditReestrDir3".
QString Numbered(const char* name, int row) {
    return QString("%1%2").arg(name).arg(row);
}

RowControls BuildRow(int row, QGridLayout* grid, QWidget* parent) {
    const QStyle* style = parent->style();
    RowControls c;
    c.periodicity = new QComboBox(parent);
    c.periodicity->setObjectName(Numbered("cbPeriodicity", row));
    // One item per PeriodicityNames entry, in that order, so a combo index is a position in
    // PeriodicityNames. The explicit size is passed because a string_view need not end in a null.
    for (std::string_view name : PeriodicityNames) {
        c.periodicity->addItem(QString::fromUtf8(name.data(), qsizetype(name.size())));
    }
    // Lets the popup list every periodicity without scrolling.
    c.periodicity->setMaxVisibleItems(int(PeriodicityNames.size()));

    c.minutes = new OptionalSpinBox(kPeriodMinutesMin, kPeriodMinutesMax, " мин", parent);
    c.minutes->setObjectName(Numbered("EditPeriodMin", row));
    c.time = new QLineEdit(parent);
    c.time->setObjectName(Numbered("EditPeriodTime", row));

    c.folder = new QLineEdit(parent);
    c.folder->setObjectName(Numbered("EditReestrDir", row));
    c.chooseFolder = MakeToolButton(Numbered("btnReestrDirChoose", row), "Выбрать каталог", parent);
    c.chooseFolder->setIcon(style->standardIcon(QStyle::SP_DirOpenIcon));
    c.showSheet = MakeToolButton(Numbered("btnReestrView", row), "", parent);
    c.showSheet->setIcon(style->standardIcon(QStyle::SP_FileDialogContentsView));
    c.showSheet->setToolTip("Визуализировать реестр в MS Excel");
    c.showSheet->setAccessibleName(c.showSheet->toolTip());
    // The click still opens the spreadsheet; the look-up is on the button's arrow.
    auto* sheetMenu = new QMenu(c.showSheet);
    // The action is named per row so that each row's action can be told apart. The menu is
    // parented to the button and goes with it.
    c.lookUp = sheetMenu->addAction("Найти в реестре…");
    c.lookUp->setObjectName(Numbered("actReestrFind", row));
    c.showSheet->setMenu(sheetMenu);
    c.showSheet->setPopupMode(QToolButton::MenuButtonPopup);

    // Unlike the minutes box, this range starts at 0, and the next line gives that value its own
    // text.
    c.storageDays = new OptionalSpinBox(0, kStorageDaysMax, " дн.", parent);
    c.storageDays->setObjectName(Numbered("EditStoragePeriod", row));
    c.storageDays->setZeroText("Всегда");
    c.clear = MakeToolButton(Numbered("btnQryParamsDel", row),
                             "Очистить строку параметров запросов", parent);
    c.clear->setIcon(style->standardIcon(QStyle::SP_DialogDiscardButton));

    // The captions read T1, T2 and so on and sit in the kLabel column. Their buddy is the row's
    // periodicity box.
    grid->addWidget(MakeCaption(QString("T%1").arg(row), c.periodicity, parent), row, kLabel);
    grid->addWidget(c.periodicity, row, kPeriodicity);
    // The two fields share the time column; the row's periodicity decides which is shown.
    grid->addWidget(c.minutes, row, kTime);
    grid->addWidget(c.time, row, kTime);
    grid->addWidget(c.folder, row, kFolder);
    grid->addWidget(c.chooseFolder, row, kChooseFolder);
    grid->addWidget(c.showSheet, row, kShowSheet);
    grid->addWidget(c.storageDays, row, kStorage);
    grid->addWidget(c.clear, row, kClear);
    return c;
}

QWidget* BuildRequestRows(SettingsControls& controls, QWidget* parent) {
    auto* group = new QGroupBox(" Параметры запросов на получение реестров ", parent);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("Периодичность", group), 0, kPeriodicity);
    grid->addWidget(new QLabel("Время", group), 0, kTime);
    grid->addWidget(new QLabel("Каталог для реестров", group), 0, kFolder);
    grid->addWidget(new QLabel("Хранить", group), 0, kStorage);
    // Rows count from 1 because grid row 0 holds the headers. Grid row N is stored at rows[N - 1].
    for (int row = 1; row <= keys::kSlotCount; ++row) {
        controls.rows[std::size_t(row - 1)] = BuildRow(row, grid, group);
    }
    // Only the folder column stretches, so widening the window widens just the folder fields.
    grid->setColumnStretch(kFolder, 1);

    auto* saveRequest = new QPushButton("Сохранить файл запроса и электронной подписи", group);
    saveRequest->setObjectName("btnSaveReq");
    saveRequest->setToolTip(saveRequest->text());
    controls.saveRequest = saveRequest;

    auto* layout = new QVBoxLayout(group);
    layout->addLayout(grid);
    // Stretch 0 with left alignment keeps the button at its own width instead of spanning the
    // group.
    layout->addWidget(saveRequest, 0, Qt::AlignLeft);
    return group;
}

// Puts the log file field and its two buttons on one widget, so a form row can take them as a
// single field.
QWidget* BuildLogFileRow(SettingsControls& controls, QWidget* parent) {
    auto* row = new QWidget(parent);
    controls.Edit3 = MakeLineEdit("Edit3", row);
    controls.chooseLogFile = MakeToolButton("btnLogFileChoose", "Выбрать файл лога", row);
    controls.chooseLogFile->setIcon(row->style()->standardIcon(QStyle::SP_DialogOpenButton));
    controls.openLog = MakeToolButton("btnLogOpen", "", row);
    controls.openLog->setIcon(row->style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    controls.openLog->setToolTip("Открыть протокол работы");
    controls.openLog->setAccessibleName(controls.openLog->toolTip());

    auto* layout = new QHBoxLayout(row);
    // Zero margins line the inner field up with the other form fields.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(controls.Edit3, 1);
    layout->addWidget(controls.chooseLogFile);
    layout->addWidget(controls.openLog);
    return row;
}

}  // namespace

QWidget* BuildMainPage(SettingsControls& controls, QWidget* parent) {
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(BuildRequestRows(controls, page));

    auto* fields = new QFormLayout;
    QWidget* logFile = BuildLogFileRow(controls, page);
    // The caption's buddy is Edit3 inside the line rather than the line widget, so the caption
    // hands the focus to the text field.
    fields->addRow(MakeCaption("Файл лога", controls.Edit3, page), logFile);
    // Accepts whole numbers from 1 to 99999.
    controls.Edit2 = MakeNumberEdit("Edit2", 1, 99999, page);
    fields->addRow(
        MakeCaption("Период проверки готовности реестра (в минутах)", controls.Edit2, page),
        controls.Edit2);
    layout->addLayout(fields);
    layout->addStretch();
    return page;
}

}  // namespace vardex
