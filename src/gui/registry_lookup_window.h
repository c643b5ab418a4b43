#pragma once

#include "settings/settings_store.h"

#include <QString>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QThread;
class QTreeWidget;

namespace vardex {

// "Why is this site blocked?": looks the user's queries up in one registry archive and
// shows the entries that block them, with the archive's signature checked beside the
// search. The search runs on a thread of its own; a new search, another archive or the
// closing of the window stops it.
class RegistryLookupWindow : public QWidget {
    Q_OBJECT
public:
    explicit RegistryLookupWindow(QWidget* parent = nullptr);
    ~RegistryLookupWindow() override;

    // The settings whose trust the signature must satisfy, for the searches to come.
    void setSettings(const SettingsStore& settings);
    // Searches the folder's newest archive from now on; none when it has none.
    void lookInFolder(const QString& folder);
    void setArchive(const QString& path);
    QString archive() const { return m_archive; }

    // The queries of the field, or the stop of the running search.
    void searchOrStop();
    void search();
    void stop();
    bool busy() const { return m_worker != nullptr; }

    // The dialog of "Другой архив…", opened in the folder; empty when cancelled. The
    // tests replace it.
    std::function<QString(QWidget* owner, const QString& folder)> chooseArchive;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct Outcome;
    void chooseOtherArchive();
    void showBusy(bool busy);
    void showOutcome(const Outcome& outcome);
    void clearResults();

    SettingsStore m_settings;
    QString m_folder;
    QString m_archive;
    // Started when the running search has ended.
    bool m_searchPending = false;
    std::shared_ptr<std::atomic<bool>> m_stop;
    QThread* m_worker = nullptr;

    QLabel* m_archiveLine = nullptr;
    QLineEdit* m_query = nullptr;
    QPushButton* m_searchButton = nullptr;
    QTreeWidget* m_results = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_signature = nullptr;
};

}  // namespace vardex
