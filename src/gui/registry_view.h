#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <string>

namespace vardex {

class SettingsWindow;

// Shows a registry archive as a spreadsheet: the table is written on a thread of its own
// into an .xlsx in the user's private folder under the temporary folder, with its
// progress in the window's panel, and then opened with the desktop's default handler.
class RegistryView : public QObject {
public:
    explicit RegistryView(SettingsWindow& window, QObject* parent = nullptr);
    ~RegistryView() override;

    void show(const QString& archivePath);
    bool busy() const { return m_busy; }

    // How the view talks to the user; tests replace them.
    std::function<bool(const QString& question)> confirm;
    std::function<void(const QString& text)> error;
    std::function<void(const QString& path)> open;

private:
    SettingsWindow& m_window;
    bool m_busy = false;
    std::atomic<bool> m_stop{false};
    class QThread* m_worker = nullptr;
};

}  // namespace vardex
