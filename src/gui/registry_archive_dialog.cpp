/*
 * Opens a file dialog limited to existing registry archives, preselects the folder's newest
 * archive when there is one, and returns the chosen path or empty text.
 */
#include "gui/registry_archive_dialog.h"

#include "schedule/archive_retention.h"

#include <QFileDialog>

namespace vardex {

QString ChooseRegistryArchive(QWidget* owner, const QString& folder) {
    QFileDialog dialog(owner, "Открыть реестр", folder, kRegistryArchiveFilter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    const std::string newest = FindNewestArchive(folder.toStdString());
    if (!newest.empty()) {
        dialog.selectFile(QString::fromStdString(newest));
    }
    // Cancelling and an empty selection both give empty text.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().constFirst();
}

}  // namespace vardex
