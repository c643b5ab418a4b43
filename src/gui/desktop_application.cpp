/*
 * Starts the desktop program: it lowers the process priority, creates the QApplication in Russian
 * and lets only one instance run per state folder. A second instance only offers to raise the
 * first one's window. The first builds the settings, the systemd service manager and the tray
 * application, then runs the Qt event loop. Any std::exception raised during setup or the loop is
 * shown in an error box and gives exit code 1.
 */
#include "gui/desktop_application.h"

#include "common/product.h"
#include "common/program_folder.h"
#include "gui/message_box.h"
#include "gui/tray_application.h"
#include "service/command_runner.h"
#include "service/instance_guard.h"
#include "service/service_folders.h"
#include "service/systemd_service_manager.h"
#include "settings/settings_file.h"

#include <sys/resource.h>

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <exception>

namespace vardex {
namespace {

// Qt's own texts (file dialogs, standard buttons) in Russian, when the translations are
// installed.
void LoadQtTranslations(QApplication& application) {
    // The translator is parented to the application, which deletes it. If loading fails, it is
    // never installed and Qt's own texts stay untranslated.
    auto* translator = new QTranslator(&application);
    if (translator->load(QLocale(QLocale::Russian, QLocale::Russia), "qtbase", "_",
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(translator);
    }
}

// Another instance of this executable runs: offer to show its window, then end.
int HandOverToRunningInstance(InstanceGuard& guard) {
    const QString text = QString::fromUtf8(kProductTitle) +
                         " уже запущен.\nОткрыть окно "
                         "настроек программы?";
    if (AskQuestion(nullptr, "Программа запущена", text, "Открыть", "Отменить",
                    DefaultAnswer::Accept, true)) {
        guard.sendShowRequest();
    }
    return 0;
}

}  // namespace

int RunDesktopApplication(bool hidden) {
    // The schedule's work never competes with what the user does; threads made from now
    // on inherit the priority.
    ::setpriority(PRIO_PROCESS, 0, 19);
    // QApplication keeps references to argc and argv for its whole life, so they are locals of
    // this frame that outlive it; they carry a fixed program name, not the real command line.
    int argc = 1;
    char name[] = "vardex";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    QApplication::setApplicationName("vardex");
    // The tray keeps the program running after the settings window closes.
    QApplication::setQuitOnLastWindowClosed(false);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    LoadQtTranslations(application);
    try {
        // Made inside try, so that a failure in the guard reaches the error box.
        InstanceGuard guard(StateFolder());
        if (!guard.tryAcquire()) {
            return HandOverToRunningInstance(guard);
        }
        SettingsStore settings;
        LoadSettings(settings);
        ProcessCommandRunner runner;
        SystemdServiceManager serviceManager(runner, ServiceWritableFolders(settings));

        TrayApplication::Setup setup;
        setup.settingsPath = SettingsFilePath();
        setup.executablePath = ExecutablePath();
        setup.serviceManager = &serviceManager;
        setup.controllerOptions.settingsPath = setup.settingsPath;
        TrayApplication tray(setup);
        // A show request from another instance raises this instance's window.
        guard.onShowRequest([&] { tray.showWindow(); });
        tray.start(hidden);
        // Every object above stays in scope for the whole event loop.
        return QApplication::exec();
    } catch (const std::exception& e) {
        ShowErrorBox(nullptr, QString::fromStdString(e.what()));
        return 1;
    }
}

}  // namespace vardex
