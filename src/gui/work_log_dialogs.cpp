/*
 * Two modal dialogs for the log viewer, for filtering and for sorting, each building its widgets
 * on a stack QDialog and turning the controls back into a value only when the user applies. The
 * filter dialog pairs a text field with two optional date bounds. Each bound is a tick box that
 * enables its date editor, and an unticked box means no bound. The sort dialog offers three levels
 * of column and direction, filled from the current keys. Each choice maps through the parallel
 * `kFieldNames`/`kFields` tables, where combo index i+1 stands for table entry i.
 */
#include "gui/work_log_dialogs.h"

#include "gui/qt_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vardex {
namespace {

using namespace std::chrono;

// Converts a chrono date to QDate field by field; an invalid chrono date gives an invalid QDate.
QDate ToQDate(const year_month_day& date) {
    return QDate(int(date.year()), int(unsigned(date.month())), int(unsigned(date.day())));
}

// The reverse of ToQDate; QDate's month and day are 1-based like chrono's, so no offset is needed.
year_month_day FromQDate(const QDate& date) {
    return year{date.year()} / month(unsigned(date.month())) / day(unsigned(date.day()));
}

// Apply and Cancel buttons wired to accept and reject; both dialogs share this pair.
QDialogButtonBox* AddButtons(QDialog& dialog, QLayout* layout) {
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton("Применить", QDialogButtonBox::AcceptRole);
    buttons->addButton("Отменить", QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return buttons;
}

// A date bound that applies only while its box is ticked.
struct DateBound {
    QCheckBox* enabled;
    QDateEdit* date;
};

// Adds one labelled row holding a tick box and a date editor. The box is named `name` + "Used" and
// the editor `name`, for example "filterFromUsed" and "filterFrom".
DateBound AddDateBound(QFormLayout* form, const char* caption, const char* name,
                       const std::optional<year_month_day>& value, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    DateBound bound{new QCheckBox(row), new QDateEdit(row)};
    bound.enabled->setObjectName(QString(name) + "Used");
    bound.date->setObjectName(name);
    bound.date->setCalendarPopup(true);
    bound.date->setDisplayFormat("dd.MM.yyyy");
    // With no bound, the editor still shows today, so ticking the box starts from today's date
    // instead of an empty one.
    bound.date->setDate(value ? ToQDate(*value) : QDate::currentDate());
    bound.enabled->setChecked(value.has_value());
    bound.date->setEnabled(value.has_value());
    // Ticking enables the editor and unticking disables it; the date kept in a disabled editor is
    // ignored by ValueOf.
    QObject::connect(bound.enabled, &QCheckBox::toggled, bound.date, &QWidget::setEnabled);
    layout->addWidget(bound.enabled);
    layout->addWidget(bound.date, 1);
    form->addRow(caption, row);
    return bound;
}

// An unticked box means no bound, whatever date the editor holds.
std::optional<year_month_day> ValueOf(const DateBound& bound) {
    if (!bound.enabled->isChecked()) {
        return std::nullopt;
    }
    return FromQDate(bound.date->date());
}

// Parallel to `kFields`: entry i names field i, and both tables must keep the same order and
// length.
const char* const kFieldNames[] = {"Дата", "Время", "Текст"};
const LogField kFields[] = {LogField::Date, LogField::Time, LogField::Text};

}  // namespace

// The entered text is returned as typed; an empty text is passed on unchanged to the filter.
std::optional<LogFilter> AskLogFilter(QWidget* owner, const LogFilter& current) {
    QDialog dialog(owner);
    dialog.setObjectName("logFilter");
    dialog.setWindowTitle("Фильтр");
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    auto* text = new QLineEdit(ToQString(current.text), &dialog);
    text->setObjectName("filterText");
    text->setToolTip("Записи, в тексте которых есть эти слова; регистр букв не важен");
    form->addRow("Текст содержит", text);
    const DateBound from = AddDateBound(form, "Дата с", "filterFrom", current.from, &dialog);
    const DateBound to = AddDateBound(form, "Дата по", "filterTo", current.to, &dialog);
    layout->addLayout(form);
    AddButtons(dialog, layout);
    // About 60 average characters wide, with the height the layout asks for.
    dialog.resize(dialog.fontMetrics().averageCharWidth() * 60, dialog.sizeHint().height());
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    // Read after exec() returns: the widgets are still alive because the dialog is still in scope.
    return LogFilter{text->text().toStdString(), ValueOf(from), ValueOf(to)};
}

std::optional<std::vector<LogSortKey>> AskLogSortKeys(QWidget* owner,
                                                      const std::vector<LogSortKey>& current) {
    QDialog dialog(owner);
    dialog.setObjectName("logSort");
    dialog.setWindowTitle("Сортировка");
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel("Сортировать по колонкам в этом порядке:", &dialog));
    auto* grid = new QGridLayout;
    constexpr int kLevels = 3;
    // Plain arrays of pointers; the dialog owns the combos, and the arrays only index them by
    // level.
    QComboBox* fields[kLevels];
    QComboBox* directions[kLevels];
    for (int level = 0; level < kLevels; ++level) {
        fields[level] = new QComboBox(&dialog);
        fields[level]->setObjectName(QString("sortField%1").arg(level + 1));
        // Index 0 means this level is not used, which shifts each field to index i+1.
        fields[level]->addItem("(нет)");
        for (const char* name : kFieldNames) {
            fields[level]->addItem(QString::fromUtf8(name));
        }
        directions[level] = new QComboBox(&dialog);
        directions[level]->setObjectName(QString("sortDirection%1").arg(level + 1));
        directions[level]->addItems({"по возрастанию", "по убыванию"});
        // Current keys beyond the third level are not shown and so are dropped when the dialog is
        // applied.
        if (size_t(level) < current.size()) {
            const LogSortKey& key = current[size_t(level)];
            for (int i = 0; i < 3; ++i) {
                // A key whose field is not in `kFields` leaves the combo at index 0, so that level
                // comes back unused.
                if (kFields[i] == key.field) {
                    fields[level]->setCurrentIndex(i + 1);
                }
            }
            directions[level]->setCurrentIndex(key.descending ? 1 : 0);
        }
        grid->addWidget(new QLabel(QString("%1.").arg(level + 1), &dialog), level, 0);
        grid->addWidget(fields[level], level, 1);
        grid->addWidget(directions[level], level, 2);
    }
    layout->addLayout(grid);
    AddButtons(dialog, layout);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    std::vector<LogSortKey> keys;
    for (int level = 0; level < kLevels; ++level) {
        const int chosen = fields[level]->currentIndex();
        // Unused levels are skipped instead of ending the list. Levels 1 none, 2 Time, 3 Date give
        // [Time, Date]; choosing the same field twice gives two keys.
        if (chosen > 0) {
            // chosen 2 maps to kFields[1], Time; a direction index of 1 means descending.
            keys.push_back({kFields[chosen - 1], directions[level]->currentIndex() == 1});
        }
    }
    return keys;
}

}  // namespace vardex
