/*
 * Runs the desktop side of the program: the settings window, the tray icon and its menu, the memo
 * and update indicators, and a ControllerThread whose callbacks bring snapshots and memo and
 * update states back into showSnapshot, showMemoState and showUpdateState. Dialogs go through the
 * replaceable messages callables, which use the window as their parent. Saving runs saveAndStart,
 * then SaveFromWindow, then switchRunType (on a worker thread when a service manager exists), then
 * the countdown in waitThenStart, then startSchedule, and finally finishSaveAndStart. While this
 * runs, m_busy blocks a second save and m_waitSeconds overrides the countdown shown in the status
 * line. start() must follow construction, because it starts the status timer and the controller
 * and then opens the window.
 */
#include "gui/tray_application.h"

#include "common/clock.h"
#include "common/product.h"
#include "controller/tray_tip.h"
#include "controller/window_save.h"
#include "gui/about_box.h"
#include "gui/app_icons.h"
#include "gui/certificate_chooser.h"
#include "gui/indicator.h"
#include "gui/message_box.h"
#include "gui/registry_lookup_window.h"
#include "gui/registry_view.h"
#include "gui/remote_assistance.h"
#include "gui/request_export.h"
#include "gui/settings_window.h"
#include "gui/update_dialog.h"
#include "gui/verba_warning_relay.h"
#include "gui/work_log_viewer.h"
#include "log/work_log.h"
#include "service/run_type_switch.h"
#include "settings/autostart.h"
#include "settings/settings_file.h"
#include "settings/settings_keys.h"
#include "update/memo_check.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <exception>
#include <mutex>
#include <optional>
#include <vector>

namespace vardex {

TrayApplication::TrayApplication(Setup setup) : m_setup(std::move(setup)) {
    // Each message lambda reads m_window when it is called, so it uses the window created further
    // down in this constructor.
    messages.error = [this](const QString& text) { ShowErrorBox(m_window.get(), text); };
    messages.warning = [this](const QString& caption, const QString& text) {
        ShowWarningBox(m_window.get(), caption, text);
    };
    messages.information = [this](const QString& text) {
        ShowInfoBox(m_window.get(), "Информация", text);
    };
    messages.offerUpdate = [this](const std::string& running, const std::string& latest) {
        return AskToUpdate(m_window.get(), running, latest);
    };
    messages.open = [](const QString& target) {
        // A target beginning with '/' is opened as a local file, for example "/tmp/a.pdf" becomes
        // a file URL. Anything else is parsed as a URL as it stands.
        QDesktopServices::openUrl(target.startsWith('/') ? QUrl::fromLocalFile(target)
                                                         : QUrl(target));
    };
    messages.verbaWarning = [this](const QString& text) {
        ShowCancelWarningBox(m_window.get(), "Предупреждение", text);
    };
    // By default, ending the program leaves the Qt event loop with exit code 0. onEnd can be
    // replaced.
    onEnd = [] { QCoreApplication::exit(0); };
    // The controller's thread finds the Verba-OW libraries too old; the window says so.
    m_verbaWarnings = std::make_unique<VerbaWarningRelay>(
        [this](const QString& text) { messages.verbaWarning(text); });

    m_window = std::make_unique<SettingsWindow>();
    m_window->setWindowIcon(NormalIcon());
    // Setting this callable also enables the window's certificate button, as showForm does.
    m_window->chooseCertificate = [](QWidget* owner) { return ChooseCertSerial(owner); };
    connect(m_window.get(), &SettingsWindow::saveAndStartRequested, this,
            &TrayApplication::saveAndStart);
    connect(m_window.get(), &SettingsWindow::closeRequested, this, &TrayApplication::closeRequest);
    connect(m_window.get(), &SettingsWindow::exportRequestRequested, this,
            [this] { ExportRequestFromWindow(m_window.get(), m_setup.settingsPath); });
    // The work log is found by reading the settings file again, so a path that has been edited but
    // not saved is ignored.
    connect(m_window.get(), &SettingsWindow::workLogRequested, this, [this] {
        // The saved log, not the path being edited.
        if (const auto settings = savedSettings()) {
            ShowWorkLog(m_window.get(), settings->get(keys::FileLog));
        }
    });
    connect(m_window.get(), &SettingsWindow::aboutRequested, this, [this] {
        ShowAboutBox(m_window.get(),
                     [this] { StartRemoteAssistance(m_window.get(), m_setup.settingsPath); });
    });
    // The view is parented to this object, so Qt deletes it with the application object.
    m_registryView = new RegistryView(*m_window, this);
    connect(m_window.get(), &SettingsWindow::registryArchiveChosen, m_registryView,
            &RegistryView::show);
    connect(m_window.get(), &SettingsWindow::registryLookupRequested, this,
            &TrayApplication::showRegistryLookup);
    // This text stays until refreshStatus first runs, either on a timer tick or on a controller
    // callback.
    m_window->setStatusText("Ожидание запуска программы...");

    ControllerThread::Callbacks callbacks;
    callbacks.snapshot = [this](const ControllerSnapshot& snapshot) { showSnapshot(snapshot); };
    // A failure of any controller action is reported only as an error box. Which action failed is
    // not used.
    callbacks.failed = [this](ControllerThread::Action, const std::string& message) {
        messages.error(QString::fromStdString(message));
    };
    callbacks.exit = [this] { end(); };
    callbacks.memoState = [this](const MemoState& state) { showMemoState(state); };
    callbacks.updateState = [this](const UpdateState& state) { showUpdateState(state); };
    m_controller = std::make_unique<ControllerThread>(m_setup.controllerOptions, callbacks);

    buildTray();
    buildIndicators();
    // The timer is created stopped. start() starts it and end() stops it, refreshing the status
    // once a second in between.
    m_statusTimer = new QTimer(this);
    m_statusTimer->setInterval(1000);
    connect(m_statusTimer, &QTimer::timeout, this, &TrayApplication::refreshStatus);
}

TrayApplication::~TrayApplication() {
    // The timer is stopped and the tray hidden first, so no tick or tray click reaches a
    // half-destroyed object.
    m_statusTimer->stop();
    m_tray->hide();
    m_verbaWarnings.reset();
    // The controller goes first: its callbacks reach into the window and the tray.
    m_controller.reset();
}

void TrayApplication::buildTray() {
    // The menu has no Qt parent, so the unique_ptr owns it. Each action is given this object as
    // its context, so an action does nothing once this object is gone.
    m_menu = std::make_unique<QMenu>();
    m_openAction = m_menu->addAction("Открыть", this, [this] { showWindow(); });
    m_menu->addSeparator();
    m_startAction = m_menu->addAction(
        "Старт", this, [this] { m_controller->run(ControllerThread::Action::Start); });
    m_stopAction = m_menu->addAction("Стоп", this,
                                     [this] { m_controller->run(ControllerThread::Action::Stop); });
    m_menu->addSeparator();
    m_exitAction = m_menu->addAction("Выход", this,
                                     [this] { m_controller->run(ControllerThread::Action::Exit); });
    // Stop is disabled until a controller snapshot says it may be used, which showSnapshot
    // applies.
    m_stopAction->setEnabled(false);

    m_tray = new QSystemTrayIcon(NormalIcon(), this);
    // The first tooltip is built from an empty status with no alerts.
    m_tray->setToolTip(QString::fromStdString(TrayTipText("", false, false)));
    m_tray->setContextMenu(m_menu.get());
    connect(m_tray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // A single click or a double click opens the window. A right click only brings an
                // already visible window to the front, next to the context menu.
                if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger) {
                    showWindow();
                } else if (reason == QSystemTrayIcon::Context && m_window->isVisible()) {
                    m_window->raise();
                    m_window->activateWindow();
                }
            });
}

void TrayApplication::buildIndicators() {
    // Each indicator drives one of the window's buttons and starts from that button's own icon.
    m_memoIndicator = new Indicator(*m_window->memoButton(), m_window->memoButton()->icon(), this);
    m_updateIndicator =
        new Indicator(*m_window->updateButton(), m_window->updateButton()->icon(), this);
    m_memoIndicator->onPicture = [this] { showTrayPicture(); };
    m_updateIndicator->onPicture = [this] { showTrayPicture(); };
    m_memoIndicator->show(Indicator::State::Off, kMemoOffHint);
    m_updateIndicator->show(Indicator::State::Off, kUpdateOffHint);
    connect(m_window->memoButton(), &QAbstractButton::clicked, this, &TrayApplication::memoClicked);
    connect(m_window->updateButton(), &QAbstractButton::clicked, this,
            &TrayApplication::updateClicked);
}

// While an indicator blinks, the tray icon blinks with it.
void TrayApplication::showTrayPicture() {
    // One icon reflects both indicators: an alert on either of them switches the tray to the
    // warning icon.
    const bool alert = m_memoIndicator->alertShown() || m_updateIndicator->alertShown();
    m_tray->setIcon(alert ? WarningIcon() : NormalIcon());
}

void TrayApplication::showMemoState(const MemoState& state) {
    switch (state.kind) {
        case MemoState::Kind::Off:
            m_memoIndicator->show(Indicator::State::Off, kMemoOffHint);
            break;
        case MemoState::Kind::Quiet:
            m_memoIndicator->show(Indicator::State::Quiet, kMemoQuietHint);
            break;
        case MemoState::Kind::Alert:
            m_memoIndicator->show(Indicator::State::Alert, kMemoAlertHint);
            // An alert opens the window if it is hidden. actOpen reloads the saved settings into
            // it first.
            if (!m_window->isVisible()) {
                actOpen();
            }
            break;
    }
    // The status is refreshed so that the tray tip picks up the indicator's new alert state.
    refreshStatus();
}

void TrayApplication::showUpdateState(const UpdateState& state) {
    const QString message = QString::fromStdString(state.message);
    switch (state.kind) {
        case UpdateState::Kind::Off:
            m_updateIndicator->show(Indicator::State::Off, kUpdateOffHint);
            break;
        case UpdateState::Kind::NotConfigured:
            m_updateIndicator->show(Indicator::State::Off, message);
            // The NotConfigured and UpToDate states are announced only when announceUpToDate is
            // set. Otherwise only the indicator changes.
            if (state.announceUpToDate) {
                messages.warning("Внимание", message);
            }
            break;
        case UpdateState::Kind::UpToDate:
            m_updateIndicator->show(Indicator::State::Quiet, kUpToDateHint);
            if (state.announceUpToDate) {
                messages.information(kNoUpdateNeededText);
            }
            break;
        case UpdateState::Kind::UpdateNeeded:
            m_updateIndicator->show(Indicator::State::Alert, kUpdateNeededHint);
            if (!m_window->isVisible()) {
                actOpen();
            }
            // The window is opened before the question, so the box has a visible parent. Agreeing
            // starts installUpdate.
            if (messages.offerUpdate(state.runningVersion, state.latestVersion)) {
                installUpdate();
            }
            break;
        // A failed check leaves the indicator as it was and shows the controller's message after
        // the fixed failure text.
        case UpdateState::Kind::Failed:
            messages.warning("Внимание", QString(kUpdateFailedText) + "\r\n" + message);
            break;
    }
    refreshStatus();
}

// The memo opens in the desktop's viewer, and the version the service announces now
// counts as read.
void TrayApplication::memoClicked() {
    messages.open(QString::fromStdString(MemoDocumentAddress()));
    // The memo is opened first. Then the controller is told, through onController, to accept the
    // announced memo version.
    m_controller->onController([](TfrmMain& controller) { controller.AcceptMemoVersion(); });
}

// The signature is judged by the trust saved, as the service judges it.
void TrayApplication::showRegistryLookup(const QString& folder) {
    // The settings are read from the file on every request. If reading fails, the error has
    // already been shown and no window opens.
    const auto settings = savedSettings();
    if (!settings) {
        return;
    }
    // The lookup window is created on first use and reused afterwards. Each request refreshes its
    // settings and its folder.
    if (!m_registryLookup) {
        m_registryLookup = std::make_unique<RegistryLookupWindow>();
        m_registryLookup->setWindowIcon(NormalIcon());
    }
    m_registryLookup->setSettings(*settings);
    m_registryLookup->lookInFolder(folder);
    m_registryLookup->show();
    m_registryLookup->raise();
    m_registryLookup->activateWindow();
}

std::optional<SettingsStore> TrayApplication::savedSettings() {
    // Loads a fresh store from m_setup.settingsPath. Any std::exception becomes an error box and
    // nullopt, and each caller stops or falls back.
    SettingsStore settings;
    try {
        LoadSettings(settings, m_setup.settingsPath);
    } catch (const std::exception& e) {
        messages.error(QString::fromStdString(e.what()));
        return std::nullopt;
    }
    return settings;
}

void TrayApplication::updateClicked() {
    const auto settings = savedSettings();
    if (!settings) {
        return;
    }
    // When the saved UpdateCheck value is anything other than "1", the user is asked first, and a
    // refusal cancels the check.
    if (settings->get(keys::UpdateCheck) != "1" &&
        !AskQuestion(m_window.get(), "Вопрос", "Проверить обновление программы?", "Проверить",
                     "Нет")) {
        return;
    }
    m_controller->onController(
        [](TfrmMain& controller) { controller.RunUpdateCheck(true, false); });
}

// The package is fetched over verified https and kept only when its digest matches;
// the desktop then opens it for installing, and the program ends to let it be replaced.
void TrayApplication::installUpdate() {
    // The download folder is looked up here, before the lambda runs in the controller, and is
    // passed to it by value.
    const std::string folder =
        QStandardPaths::writableLocation(QStandardPaths::DownloadLocation).toStdString();
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // The download runs inside the controller, and its exception is caught into a string. The
    // result is queued back to this object, so the cursor is restored and the boxes open on the
    // GUI thread whether the download succeeded or failed.
    m_controller->onController([this, folder](TfrmMain& controller) {
        std::string path;
        std::string error;
        try {
            path = controller.DownloadUpdate(folder);
        } catch (const std::exception& e) {
            error = e.what();
        }
        QMetaObject::invokeMethod(
            this,
            [this, path, error] {
                QApplication::restoreOverrideCursor();
                if (!error.empty()) {
                    messages.warning("Внимание", QString(kUpdateFailedText) + "\r\n" +
                                                     QString::fromStdString(error));
                    return;
                }
                messages.open(QString::fromStdString(path));
                // After the package has been handed to the desktop, the program ends.
                end();
            },
            Qt::QueuedConnection);
    });
}

void TrayApplication::start(bool hidden) {
    // m_startHidden stops actOpen from showing the window and makes start() save and start at
    // once. It is cleared at the end so that later calls to actOpen show the window.
    m_startHidden = hidden;
    m_statusTimer->start();
    m_controller->startAppMode();
    // Reading the settings first points the work log at their FILELOG.
    actOpen();
    // Without a tray area the program keeps running and only records the problem in the work log.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray->show();
    } else {
        WriteWorkLog(
            "Ошибка при открытии программы: область уведомлений рабочего стола недоступна");
    }
    if (m_startHidden) {
        saveAndStart();
    }
    m_startHidden = false;
}

void TrayApplication::actOpen() {
    // A file that cannot be read is shown as empty settings, after the error.
    const SettingsStore store = savedSettings().value_or(SettingsStore{});
    // setForm also clears the record of edited controls. Whether an autostart entry exists is
    // passed to LoadForm together with the saved settings.
    m_window->setForm(LoadForm(store, AutostartExists()));
    if (!m_startHidden) {
        m_window->showMainPage();
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
    }
}

void TrayApplication::showWindow() {
    // A window that is already visible is restored from minimized and raised without reloading, so
    // unsaved edits stay. A hidden window is reloaded from the file by actOpen.
    if (m_window->isVisible()) {
        m_window->showNormal();
        m_window->raise();
        m_window->activateWindow();
        return;
    }
    actOpen();
}

void TrayApplication::closeRequest() {
    m_window->hide();
    // Hiding the window ends the program only when the controller's snapshot says nothing needs to
    // keep running.
    if (!m_controller->snapshot().keepsRunning()) {
        end();
    }
}

void TrayApplication::end() {
    m_statusTimer->stop();
    // onEnd may be empty. In that case only the timer stops.
    if (onEnd) {
        onEnd();
    }
}

void TrayApplication::showSnapshot(const ControllerSnapshot& snapshot) {
    m_startAction->setEnabled(snapshot.actions.start);
    m_stopAction->setEnabled(snapshot.actions.stop);
    refreshStatus();
}

void TrayApplication::refreshStatus() {
    // A positive m_waitSeconds replaces the controller's wait in the status line. At 0 the
    // controller's own value is shown.
    ControllerSnapshot snapshot = m_controller->snapshot();
    if (m_waitSeconds > 0) {
        snapshot.waitSeconds = m_waitSeconds;
    }
    m_statusText = QString::fromStdString(StatusLineText(snapshot, Now()));
    m_window->setStatusText(m_statusText);
    m_tray->setToolTip(QString::fromStdString(TrayTipText(
        m_statusText.toStdString(), m_updateIndicator->state() == Indicator::State::Alert,
        m_memoIndicator->state() == Indicator::State::Alert)));
}

void TrayApplication::saveAndStart() {
    // While a save and start is in progress, further requests are ignored.
    if (m_busy) {
        return;
    }
    // repaint draws the window immediately, before the save, which may take a while.
    m_window->repaint();
    const SettingsForm form = m_window->form();
    WindowSaveResult saved;
    try {
        saved = SaveFromWindow(form, m_setup.settingsPath, m_setup.executablePath,
                               m_window->editedControls());
    } catch (const std::exception& e) {
        messages.error(QString::fromStdString(e.what()));
        return;
    }
    // A missing value focuses its control and warns the user. m_busy is not set in that case, so
    // the user can fix the value and save again.
    if (saved.finding) {
        m_window->focusControl(saved.finding->control);
        messages.warning(QString::fromUtf8(kMissingValuesCaption),
                         QString::fromUtf8(kMissingValuesText));
        return;
    }
    // The memo and update checks rerun only when the save changed their settings.
    if (saved.memoCheckChanged) {
        m_controller->memoCheck();
    }
    if (saved.updateCheckChanged) {
        m_controller->updateCheck();
    }
    m_busy = true;
    // A ComboBox2 value equal to kRunAsService asks for the service. Any other value runs the
    // program here.
    switchRunType(form.ComboBox2 == kRunAsService);
}

// The service manager waits for systemd, which may take seconds: it works on a thread of
// its own while the window stays responsive but closed to input.
void TrayApplication::switchRunType(bool runAsService) {
    // Without a service manager, choosing the service is refused and the busy state is cleared.
    // Otherwise the window hides and the countdown starts.
    if (!m_setup.serviceManager) {
        if (runAsService) {
            messages.error("Служба недоступна в этой сборке программы");
            finishSaveAndStart();
            return;
        }
        m_window->hide();
        waitThenStart(int(m_setup.startWait.count()));
        return;
    }
    // The window is disabled and the cursor set to busy until the worker finishes, which keeps a
    // second switch from being started.
    m_window->setEnabled(false);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // The Outcome is shared by the report callback, the worker thread and the finished handler.
    // The shared_ptr keeps it alive for all three, and the mutex guards the reports and the result
    // written from the other thread.
    struct Outcome {
        std::mutex mutex;
        std::vector<std::string> reports;
        RunTypeSwitch result;
    };
    auto outcome = std::make_shared<Outcome>();
    ServiceManager& manager = *m_setup.serviceManager;
    // Reports are collected during the switch and shown only after it finishes.
    manager.setReport([outcome](const std::string& text) {
        std::lock_guard lock(outcome->mutex);
        outcome->reports.push_back(text);
    });
    QThread* worker =
        QThread::create([outcome, &manager, runAsService, exe = m_setup.executablePath] {
            RunTypeSwitch result = SwitchRunType(manager, runAsService, exe);
            std::lock_guard lock(outcome->mutex);
            outcome->result = std::move(result);
        });
    // With this object as the receiver, the handler runs on this object's thread after the worker
    // has stopped. The reports are shown first, then the result decides what happens next.
    connect(worker, &QThread::finished, this, [this, worker, outcome] {
        worker->deleteLater();
        // The report callback is cleared so that later reports do not reach an Outcome that is no
        // longer used.
        m_setup.serviceManager->setReport({});
        QApplication::restoreOverrideCursor();
        m_window->setEnabled(true);
        for (const std::string& report : outcome->reports) {
            messages.error(QString::fromStdString(report));
        }
        switch (outcome->result.next) {
            case RunTypeSwitch::Next::StartHere:
                m_window->hide();
                waitThenStart(int(m_setup.startWait.count()));
                return;
            case RunTypeSwitch::Next::ServiceRuns:
                // The service has taken over, so this process ends without a countdown.
                m_busy = false;
                end();
                return;
            case RunTypeSwitch::Next::Stay:
                messages.error(QString::fromStdString(outcome->result.error));
                finishSaveAndStart();
                return;
        }
    });
    worker->start();
}

// The visible wait before the start: the status line and the tray tip count it down
// while the program stays responsive.
void TrayApplication::waitThenStart(int secondsLeft) {
    // Counts down one second per call. With startWait at 3 the status shows 3, 2 and 1, and at 0
    // startSchedule runs about three seconds after the first call.
    m_waitSeconds = secondsLeft;
    refreshStatus();
    if (secondsLeft <= 0) {
        startSchedule();
        return;
    }
    QTimer::singleShot(1000, this, [this, secondsLeft] { waitThenStart(secondsLeft - 1); });
}

void TrayApplication::startSchedule() {
    // The busy state is cleared whatever the result. On success closeRequest hides the window and
    // may end the program. On failure the window reopens from the saved file.
    m_controller->run(ControllerThread::Action::Start, [this](bool started) {
        finishSaveAndStart();
        if (started) {
            closeRequest();
        } else {
            // The error was shown; the window lets the user mend the settings.
            actOpen();
        }
    });
}

void TrayApplication::finishSaveAndStart() {
    // Resetting m_waitSeconds returns the status line to the controller's own wait.
    m_busy = false;
    m_waitSeconds = 0;
    refreshStatus();
}

}  // namespace vardex
