#pragma once

#include "controller/check_states.h"
#include "controller/controller_snapshot.h"
#include "gui/controller_thread.h"
#include "service/service_manager.h"
#include "settings/settings_store.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QTimer;

namespace vardex {

class Indicator;
class RegistryLookupWindow;
class RegistryView;
class SettingsWindow;
class VerbaWarningRelay;

// The desktop application: the settings window, the tray icon with its menu and the
// controller on its own thread, and the save-and-start of the window's main button.
class TrayApplication : public QObject {
public:
    struct Setup {
        std::string settingsPath;
        std::string executablePath;
        ServiceManager* serviceManager = nullptr;  // null: the run type cannot be switched
        TfrmMain::Options controllerOptions;
        std::chrono::seconds startWait{10};  // the visible wait before the schedule starts
    };
    // How the application talks to the user; tests replace the boxes.
    struct Messages {
        std::function<void(const QString& text)> error;
        std::function<void(const QString& caption, const QString& text)> warning;
        // The Verba-OW libraries' warning, which has a cancel button only.
        std::function<void(const QString& text)> verbaWarning;
        std::function<void(const QString& text)> information;
        // The update dialog: true to download and install.
        std::function<bool(const std::string& running, const std::string& latest)> offerUpdate;
        // Opens an address or a file with the desktop's default handler.
        std::function<void(const QString& target)> open;
    };

    explicit TrayApplication(Setup setup);
    ~TrayApplication() override;

    // Shows the tray icon and starts the controller; opens the window unless hidden, and
    // when hidden saves and starts at once.
    void start(bool hidden);
    // Reloads vardex.ini into the window and shows it (unless the start is hidden).
    void actOpen();
    // The main button: save, check, set up the run type, wait, start the schedule.
    void saveAndStart();
    // What the controller's memo and update checks found.
    void showMemoState(const MemoState& state);
    void showUpdateState(const UpdateState& state);
    // Another start of the program asked to see the window.
    void showWindow();
    // The window's close box or its cancel button: hides the window, and ends the
    // program when no schedule runs.
    void closeRequest();

    SettingsWindow& window() { return *m_window; }
    QSystemTrayIcon& trayIcon() { return *m_tray; }
    QMenu& trayMenu() { return *m_menu; }
    ControllerThread& controller() { return *m_controller; }
    // The text of the status line and the tray tip, refreshed every second.
    QString statusText() const { return m_statusText; }
    Indicator& memoIndicator() { return *m_memoIndicator; }
    RegistryView& registryView() { return *m_registryView; }
    // The look-up window once the settings window asked for it; null before.
    RegistryLookupWindow* registryLookup() { return m_registryLookup.get(); }
    Indicator& updateIndicator() { return *m_updateIndicator; }
    bool busy() const { return m_busy; }

    Messages messages;
    // Ends the program; the default quits the application's event loop.
    std::function<void()> onEnd;

private:
    void buildTray();
    void buildIndicators();
    void memoClicked();
    void showRegistryLookup(const QString& folder);
    void updateClicked();
    void installUpdate();
    // vardex.ini as saved; nothing, after the error box, when it cannot be read.
    std::optional<SettingsStore> savedSettings();
    void showTrayPicture();
    void refreshStatus();
    void showSnapshot(const ControllerSnapshot& snapshot);
    void switchRunType(bool runAsService);
    void waitThenStart(int secondsLeft);
    void startSchedule();
    void finishSaveAndStart();
    void end();

    Setup m_setup;
    bool m_startHidden = false;
    bool m_busy = false;
    int m_waitSeconds = 0;
    QString m_statusText;
    std::unique_ptr<SettingsWindow> m_window;
    std::unique_ptr<RegistryLookupWindow> m_registryLookup;
    std::unique_ptr<QMenu> m_menu;
    QSystemTrayIcon* m_tray = nullptr;
    QAction* m_openAction = nullptr;
    QAction* m_startAction = nullptr;
    QAction* m_stopAction = nullptr;
    QAction* m_exitAction = nullptr;
    QTimer* m_statusTimer = nullptr;
    RegistryView* m_registryView = nullptr;
    Indicator* m_memoIndicator = nullptr;
    Indicator* m_updateIndicator = nullptr;
    std::unique_ptr<VerbaWarningRelay> m_verbaWarnings;
    std::unique_ptr<ControllerThread> m_controller;
};

}  // namespace vardex
