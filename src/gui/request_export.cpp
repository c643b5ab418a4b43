/*
 * Saves a request for getting the registry by hand. ExportRequestFromWindow asks for the path and
 * ExportRequestTo does the work: it loads the settings, reads the operator identity and calls
 * ExportRequest, then offers to open the folder. Every exception from those steps ends in a single
 * error box.
 */
#include "gui/request_export.h"

#include "common/clock.h"
#include "common/files.h"
#include "crypto/operator_identity.h"
#include "exchange/manual_export.h"
#include "gui/message_box.h"
#include "settings/settings_file.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

#include <exception>

namespace vardex {

void ExportRequestFromWindow(QWidget* window, const std::string& settingsPath) {
    // Overwrite confirmation is off in the dialog; the name may still gain ".txt" below, and the
    // export is given its own question callback.
    QString path = QFileDialog::getSaveFileName(
        window, "Сохранение запроса", QDir::current().filePath("request.txt"), "Text file (*.txt)",
        nullptr, QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty()) {
        return;
    }
    // A name with no suffix gets ".txt": "zapros" becomes "zapros.txt", while "req.dat" stays as
    // it is.
    if (QFileInfo(path).suffix().isEmpty()) {
        path += ".txt";
    }
    ExportRequestTo(window, settingsPath, path.toStdString());
}

void ExportRequestTo(QWidget* window, const std::string& settingsPath,
                     const std::string& requestPath) {
    try {
        SettingsStore settings;
        LoadSettings(settings, settingsPath);
        OperatorIdentity identity;
        try {
            ReadOperatorIdentity(settings, RunMode::Application, identity);
        } catch (const CertExpiredError&) {
            // The files still serve to show the registry operator; the identity is read.
        }
        // Questions from the export default to "Нет".
        const auto ask = [window](const std::string& question) {
            return AskQuestion(window, "Подтверждение", QString::fromStdString(question), "Да",
                               "Нет", DefaultAnswer::Reject);
        };
        // A false result returns with no information box and no offer to open the folder.
        if (!ExportRequest(identity, requestPath, Now(), ask)) {
            return;
        }
    } catch (const std::exception& e) {
        // Covers loading the settings, reading the identity and exporting; an expired certificate
        // alone is not reported.
        ShowErrorBox(window, QString::fromStdString(e.what()));
        return;
    }
    // The folder of the saved request, with a trailing slash; the same path is opened if the user
    // agrees.
    const QString folder = QFileInfo(QString::fromStdString(requestPath)).absolutePath() + "/";
    const QString text =
        "Файлы запроса и электронной подписи выгружены!\nСформированные файлы "
        "можно использовать для \"ручного\" получения реестра.\n\nОткрыть папку " +
        folder + " с выгруженными файлами?";
    if (AskQuestion(window, "Информация", text, "Да", "Нет")) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    }
}

}  // namespace vardex
