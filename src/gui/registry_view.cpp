/*
 * Exports a registry archive to an .xlsx file on a worker QThread and opens the file when it is
 * written. show picks a private temporary folder and starts the export with callbacks. Progress
 * goes to SettingsWindow through queued calls, and confirmations are asked on the GUI thread while
 * the worker waits. The finished handler clears the busy state, hides the progress panel, and then
 * reports an error or opens the workbook. One export runs at a time, and the destructor stops the
 * worker and waits for it.
 */
#include "gui/registry_view.h"

#include "common/files.h"
#include "gui/message_box.h"
#include "gui/settings_window.h"
#include "table/registry_export.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QThread>
#include <QUrl>

#include <exception>
#include <memory>

namespace vardex {

RegistryView::RegistryView(SettingsWindow& window, QObject* parent)
    : QObject(parent), m_window(window) {
    // The defaults make the window the parent of their message boxes.
    confirm = [this](const QString& question) {
        return AskQuestion(&m_window, kRegistryQuestionTitle, question, kRegistryOpenButton,
                           kRegistryCancelButton);
    };
    error = [this](const QString& text) { ShowErrorBox(&m_window, text); };
    open = [](const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
}

RegistryView::~RegistryView() {
    if (m_worker) {
        // The callbacks use this, so the worker is stopped through m_stop and waited for before
        // the members are destroyed.
        m_stop = true;
        m_worker->wait();
    }
}

void RegistryView::show(const QString& archivePath) {
    if (m_busy) {
        error("Реестр уже открывается; дождитесь окончания.");
        return;
    }
    // The desktop opens the workbook by its name after the export: nobody else may be
    // able to swap it in between.
    QString folder;
    try {
        folder = QString::fromStdString(PrivateTempFolder("vardex-reestr"));
    } catch (const FileError& e) {
        error(QString::fromStdString(e.what()));
        return;
    }
    // For "/data/r_1.zip" the sheet is "<folder>/r_1.xlsx"; completeBaseName drops only the last
    // suffix.
    const QString sheet = folder + "/" + QFileInfo(archivePath).completeBaseName() + ".xlsx";
    m_busy = true;
    // Reset for each export, because only the destructor sets it.
    m_stop = false;
    // Each setOverrideCursor in this method is matched by a restoreOverrideCursor, since Qt keeps
    // override cursors as a stack.
    QApplication::setOverrideCursor(Qt::BusyCursor);

    struct Outcome {
        std::string error;
        bool written = false;
    };
    auto outcome = std::make_shared<Outcome>();
    RegistryExportCallbacks callbacks;
    callbacks.progress = [this](const RegistryProgress& progress) {
        // Widgets may be touched only on the GUI thread, so progress is queued there and the
        // worker does not wait for it.
        QMetaObject::invokeMethod(
            this,
            [this, progress] {
                m_window.showProgress(int(progress.position), int(progress.maximum),
                                      QString::fromStdString(progress.stage),
                                      QString::fromStdString(progress.title));
            },
            Qt::QueuedConnection);
    };
    // The question is the window's: the export waits for the answer.
    callbacks.confirm = [this](std::uint64_t, const std::string& question) {
        bool accepted = false;
        // BlockingQueuedConnection makes the worker wait until the answer is set, which is why
        // accepted can be captured by reference. The busy cursor is lifted while the question is
        // shown and set again afterwards.
        QMetaObject::invokeMethod(
            this,
            [this, &accepted, question] {
                QApplication::restoreOverrideCursor();
                accepted = confirm(QString::fromStdString(question));
                QApplication::setOverrideCursor(Qt::BusyCursor);
            },
            Qt::BlockingQueuedConnection);
        return accepted;
    };
    // The export checks m_stop from the worker; it is atomic because the destructor sets it from
    // the GUI thread.
    callbacks.stopRequested = [this] { return m_stop.load(); };

    m_worker = QThread::create(
        [outcome, callbacks, archive = archivePath.toStdString(), target = sheet.toStdString()] {
            try {
                const RegistryExportResult result =
                    ExportRegistryArchive(archive, {target, {}}, callbacks);
                outcome->written = result.outcome == RegistryExportOutcome::Written;
            } catch (const std::exception& e) {
                outcome->error = e.what();
            }
        });
    connect(m_worker, &QThread::finished, this, [this, outcome, sheet] {
        // deleteLater is used because the thread object sends this signal. m_worker and m_busy are
        // cleared first, so the code below runs with no export marked as running.
        m_worker->deleteLater();
        m_worker = nullptr;
        m_busy = false;
        m_window.hideProgress();
        QApplication::restoreOverrideCursor();
        if (!outcome->error.empty()) {
            error(QString::fromStdString(outcome->error));
        } else if (outcome->written) {
            open(sheet);
        }
    });
    m_worker->start();
}

}  // namespace vardex
