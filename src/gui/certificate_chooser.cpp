/*
 * Shows a modal list of signing candidates and returns the serial of the chosen one. Each
 * candidate becomes a row with its subject, serial, validity dates and store. Rows outside their
 * validity period are marked in red but can still be chosen. The Choose button follows the current
 * row. The result is read back from the serial column after exec returns, so the column order and
 * that read must change together.
 */
#include "gui/certificate_chooser.h"

#include "common/clock.h"
#include "common/date_time.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vardex {
namespace {

// The Unix seconds are converted to local time before formatting, so the dates appear in the
// user's zone.
QString DateText(std::int64_t unixSeconds) {
    return QString::fromStdString(FormatDisplayTime(UnixSecondsToLocal(unixSeconds)));
}

QString StoreText(StoreKind kind) {
    // Any StoreKind other than User is shown as the computer's store.
    return kind == StoreKind::User ? "пользователя" : "компьютера";
}

}  // namespace

std::optional<std::string> ChooseCertSerial(QWidget* owner,
                                            const std::vector<SigningCandidate>& candidates) {
    QDialog dialog(owner);
    dialog.setObjectName("certificateChooser");
    dialog.setWindowTitle("Выбор сертификата");
    auto* layout = new QVBoxLayout(&dialog);
    auto* hint =
        new QLabel(candidates.empty() ? "В хранилищах нет сертификатов с закрытым ключом. Добавьте "
                                        "сертификат с ключом командой «vardex cert import»."
                                      : "Сертификаты с закрытым ключом из хранилищ пользователя и "
                                        "компьютера:",
                   &dialog);
    hint->setWordWrap(true);
    layout->addWidget(hint);

    auto* list = new QTreeWidget(&dialog);
    list->setObjectName("certificates");
    list->setRootIsDecorated(false);
    list->setAllColumnsShowFocus(true);
    list->setHeaderLabels(
        {"Владелец", "Серийный номер", "Действителен с", "Действителен по", "Хранилище"});
    // Read once, so every row is judged against the same moment.
    const LocalTime now = Now();
    for (const SigningCandidate& candidate : candidates) {
        auto* item = new QTreeWidgetItem(
            list, {QString::fromStdString(candidate.subject),
                   QString::fromStdString(candidate.serial), DateText(candidate.notBefore),
                   DateText(candidate.notAfter), StoreText(candidate.store)});
        item->setToolTip(0, QString::fromStdString(candidate.subject));
        // A certificate counts as invalid when it expired before now or starts after now. Only the
        // "valid to" column is coloured, whichever bound fails.
        if (UnixSecondsToLocal(candidate.notAfter) < now ||
            UnixSecondsToLocal(candidate.notBefore) > now) {
            item->setForeground(3, Qt::red);
            item->setToolTip(3, "Сертификат сейчас недействителен");
        }
    }
    // The subject column takes the spare width and the others fit their content; last-section
    // stretch is off so it does not compete.
    list->header()->setStretchLastSection(false);
    list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < list->columnCount(); ++column) {
        list->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    // The first row starts current, so Enter or Choose works without a click.
    if (list->topLevelItemCount() > 0) {
        list->setCurrentItem(list->topLevelItem(0));
    }
    layout->addWidget(list);

    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* choose = buttons->addButton("Выбрать", QDialogButtonBox::AcceptRole);
    buttons->addButton("Отменить", QDialogButtonBox::RejectRole);
    choose->setEnabled(list->currentItem() != nullptr);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // A double-click accepts at once, and the result is whatever row is then current.
    QObject::connect(list, &QTreeWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    QObject::connect(list, &QTreeWidget::currentItemChanged,
                     [choose](QTreeWidgetItem* current) { choose->setEnabled(current); });
    layout->addWidget(buttons);
    // The size is set in units of the dialog's font: about 110 average characters wide and 18
    // lines high.
    dialog.resize(dialog.fontMetrics().averageCharWidth() * 110,
                  dialog.fontMetrics().height() * 18);

    // Cancel, Escape or closing the window return nullopt; so does acceptance with no current row.
    if (dialog.exec() != QDialog::Accepted || list->currentItem() == nullptr) {
        return std::nullopt;
    }
    // Column 1 was filled from candidate.serial, so the returned string is that serial.
    return list->currentItem()->text(1).toStdString();
}

}  // namespace vardex
