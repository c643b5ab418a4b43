/*
 * Builds and runs the modal update prompt as a local dialog, so nothing survives the call. Two
 * rows set the running and the latest version side by side, each drawn bold in its own colour by a
 * shared label helper. A note then says the package is downloaded over a secure connection,
 * checked against a published checksum and opened for installing. The answer is read from the
 * dialog's result code only, so closing the window counts as a refusal.
 */
#include "gui/update_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vardex {
namespace {

// Makes a bold version label in the given colour, owned by `parent` so the dialog frees it; the
// text is shown as given, even when empty.
QLabel* VersionLabel(const std::string& version, const char* colour, QWidget* parent) {
    auto* label = new QLabel(QString::fromStdString(version), parent);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    // The colour goes in through a style sheet, so any CSS colour string works, such as "#c00000"
    // for the running version.
    label->setStyleSheet(QString("color: %1").arg(colour));
    return label;
}

}  // namespace

bool AskToUpdate(QWidget* parent, const std::string& runningVersion,
                 const std::string& latestVersion) {
    // On the stack: every widget below is parented to it and is destroyed when this function
    // returns.
    QDialog dialog(parent);
    dialog.setObjectName("TfrmUpdateWarning");
    dialog.setWindowTitle("Обновление программы");
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel("Ваша программа нуждается в обновлении.", &dialog));
    auto* versions = new QGridLayout;
    versions->addWidget(new QLabel("Версия Вашей программы:", &dialog), 0, 0);
    QLabel* current = VersionLabel(runningVersion, "#c00000", &dialog);
    current->setObjectName("labCurrentVersion");
    versions->addWidget(current, 0, 1);
    versions->addWidget(new QLabel("Последняя версия программы:", &dialog), 1, 0);
    QLabel* latest = VersionLabel(latestVersion, "#008000", &dialog);
    latest->setObjectName("labLastVersion");
    versions->addWidget(latest, 1, 1);
    layout->addLayout(versions);
    auto* hint = new QLabel(
        "Пакет будет загружен по защищенному соединению и проверен по опубликованной "
        "контрольной сумме, затем открыт для установки.",
        &dialog);
    hint->setWordWrap(true);
    layout->addWidget(hint);

    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* update = buttons->addButton("Обновить", QDialogButtonBox::AcceptRole);
    update->setObjectName("btnUpdate");
    // Default button, so Enter accepts the update.
    update->setDefault(true);
    buttons->addButton("Отмена", QDialogButtonBox::RejectRole)->setObjectName("btnCancel");
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // The dialog takes its layout's size and cannot be resized, so long version strings widen it
    // instead of being cut.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // exec() blocks in a nested event loop; only the accept role returns true, while cancel,
    // Escape and the close box all give Rejected.
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace vardex
