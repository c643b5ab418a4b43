// Draws the desktop application's windows into PNG files for the documentation:
// vardex_screenshots OUTPUT_FOLDER [ARCHIVE QUERY...] (run by scripts/screenshots.sh under
// Xvfb); with an archive, the look-up window answers the queries from it as well.

#include "common/cp1251.h"
#include "gui/registry_lookup_window.h"
#include "gui/settings_window.h"
#include "gui/tray_application.h"
#include "gui/work_log_viewer.h"
#include "log/work_log.h"
#include "settings/stored_password.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

// Spins the event loop for a fixed wall-clock time rather than until a condition, so layouts,
// timers and queued signals get to run before a grab. Each processEvents call stops after about 20
// ms, so the wait overshoots by at most that much.
void Settle(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

bool Save(QWidget& widget, const QString& path) {
    // grab() renders the widget into a pixmap, and the image format follows from the .png
    // extension of path. A line is printed whether or not the file was written, and main counts
    // the false results.
    const bool saved = widget.grab().save(path);
    std::printf("%s %s\n", saved ? "записан" : "НЕ записан", qPrintable(path));
    return saved;
}

// What an operator's vardex.ini looks like: three requests, mail, proxy and FTP.
void WriteDemoSettings(const QString& folder) {
    const std::string base = folder.toStdString();
    // The file is opened in binary mode so the \r\n separators are written as they stand. FILELOG
    // points at vardex.log inside the same temporary folder. Both passwords are written in the
    // stored-password encoding, not as plain text.
    std::ofstream ini(base + "/vardex.ini", std::ios::binary);
    ini << "PERIODICITY1=0\r\nPERIODTIME1=60\r\nREESTRDIR1=/srv/reestr/hourly\r\n"
           "STORAGEPERIOD1=30\r\nPERIODICITY2=1\r\nPERIODTIME2=03:30\r\n"
           "REESTRDIR2=/srv/reestr/daily\r\nSTORAGEPERIOD2=0\r\nPERIODICITY3=-1\r\n"
           "PERIODTIME3=00:00\r\nTIMEOUTZ=2\r\nFILELOG="
        << base << "/vardex.log\r\nSKZI_TYPE=1\r\nCERT_SN=01D7A3F2C4B5E6F708A9\r\n"
        << "ALIVE=1\r\nREQDATA=1\r\nMAILERR=1\r\nREQUERYCNT=5\r\nUPDATECHECK=0\r\n"
           "CERTCHECK=1\r\nJOTTINGCHECK=1\r\nCERTTIME=30\r\nCERTMAIL=security@operator.ru\r\n"
           "EMAIL=noc@operator.ru\r\nFROMMAIL=vardex@operator.ru\r\n"
           "SMTPHost=mail.operator.ru\r\nSMTPPort=587\r\nSMTPAccount=vardex\r\n"
           "SMTPPassword="
        << vardex::EncodeStoredPassword("smtp-secret")
        << "\r\nSMTPTLS=1\r\nPROXYSERVER=proxy.operator.ru\r\nPROXYPORT=3128\r\n"
           "FTPSERVER=ftp.operator.ru\r\nFTPDIR=/reestr\r\nFTPPORT=21\r\n"
           "FTPUSERNAME=reestr\r\nFTPPASSWORD="
        << vardex::EncodeStoredPassword("ftp-secret") << "\r\nSTART_TYPE=1\r\nCOUNTP=5\r\n";
}

// Three days of an hourly schedule as the work log keeps them, with a failed request,
// a cycle given up and a message of two lines.
void WriteDemoLog(const std::string& path) {
    std::string log;
    // Each entry is a "YYYY-MM-DD HH:MM:SS " stamp, then the text, then \r\n. For example, day 5
    // at 09:00:00 gives a stamp whose day field reads 05.
    const auto line = [&log](int day, const char* time, const std::string& text) {
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "2024-03-%02d %s ", day, time);
        log += stamp + text + "\r\n";
    };
    // Codes are taken in turn, and the counter rises once per request. Day 4 uses the first code,
    // day 5 the second and then the third for its retry, and day 6 the fourth, so each code
    // appears exactly once.
    const char* const codes[] = {"4f1c9a7e2b", "8d03e5c1a9", "c27b64f0d8", "19ae5d3c76"};
    int code = 0;
    for (int day = 4; day <= 6; ++day) {
        line(day, "09:00:00", "Вход в сервис обмена данными");
        line(day, "09:00:02", std::string("Запрошен новый реестр, код ") + codes[code++ % 4]);
        char archive[32];
        std::snprintf(archive, sizeof archive, "R_202403%02d090411.zip", day);
        line(day, "09:04:11",
             std::string("Реестр получен и сохранен в файле /srv/reestr/hourly/") + archive);
        line(day, "09:04:12", "На email noc@operator.ru отправлен реестр");
        // Only day 5 gets the failed hour. The error text itself holds a \r\n, which makes a
        // two-line entry, and it is followed by a retry and a give-up after the poll limit.
        if (day == 5) {
            line(day, "10:00:00", "Вход в сервис обмена данными");
            line(day, "10:00:31",
                 "Ошибка при запросе даты выгрузки: Couldn't connect to server\r\n"
                 "повторная попытка через 60 секунд");
            line(day, "10:01:31", std::string("Запрошен новый реестр, код ") + codes[code++ % 4]);
            line(day, "10:12:31", "Реестр не получен по причине: превышено количество опросов (5)");
        }
        char next[48];
        std::snprintf(next, sizeof next, "%02d.03.2024 12:00:00", day);
        line(day, "11:00:00", std::string("Следующий запрос реестра: ") + next);
    }
    // The text is built in UTF-8 and converted to CP1251 in one step, since the log is stored in
    // that encoding.
    std::ofstream(path, std::ios::binary) << vardex::Utf8ToCp1251(log);
}

}  // namespace

int main(int argc, char** argv) {
    // Accepts argc 2 (a folder only) or 4 and more (a folder, an archive and at least one query).
    // An archive without a query, or no folder at all, exits with code 2 before any window is
    // made.
    if (argc == 3 || argc < 2) {
        std::fprintf(stderr, "Использование: vardex_screenshots ПАПКА [АРХИВ ЗАПРОС...]\n");
        return 2;
    }
    QApplication application(argc, argv);
    // A relative folder is resolved against the current directory, and mkpath also creates any
    // missing parent folders.
    const QString output = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(output);
    // The temporary folder and everything in it are removed when main returns, so the demo
    // settings and logs do not outlive the run.
    QTemporaryDir folder;
    WriteDemoSettings(folder.path());
    ::setenv("XDG_CONFIG_HOME", qPrintable(folder.path()), 1);
    ::setenv("XDG_DATA_HOME", qPrintable(folder.path()), 1);

    // The tray gets the demo vardex.ini both directly and through the controller options. The
    // executable path is a fixed install path, not this binary.
    vardex::TrayApplication::Setup setup;
    setup.settingsPath = (folder.path() + "/vardex.ini").toStdString();
    setup.executablePath = "/opt/vardex/vardex";
    setup.controllerOptions.settingsPath = setup.settingsPath;
    // Each image that fails to save adds one, and any failure turns the exit code into 1.
    int failures = 0;
    {
        // Scoping the tray destroys it and its windows at the closing brace, before the log viewer
        // opens.
        vardex::TrayApplication tray(setup);
        tray.start(false);
        vardex::SettingsWindow& window = tray.window();
        window.move(40, 20);
        Settle(1500);
        // The status text is set by hand to a fixed countdown, so the image does not depend on the
        // clock at the moment of the grab.
        window.setStatusText("Время до запроса кода: [T1: 0 00:41:07] [T2: 0 14:12:45]");
        Settle(100);
        failures += !Save(window, output + "/settings-main.png");
        // Both object names must exist in the window, since findChild returns null otherwise. The
        // clicks change the window's state for the second image.
        window.findChild<QAbstractButton*>("SButton1")->click();
        window.findChild<QAbstractButton*>("btnPC_T2")->click();
        Settle(300);
        window.setStatusText("Время до запроса реестра: T1: 00:01:52");
        failures += !Save(window, output + "/settings-extra.png");

        QMenu& menu = tray.trayMenu();
        // Placing the popup 200 px inside the window's corner makes the menu show over the window.
        menu.popup(QPoint(window.x() + 200, window.y() + 200));
        Settle(500);
        failures += !Save(menu, output + "/tray-menu.png");
        menu.hide();
        // The end callback is made to do nothing before the tray is destroyed, so any call to it
        // during shutdown has no effect.
        tray.onEnd = [] {};
    }
    {
        // Apart from the log the settings above point at, which the tray has written to.
        QDir(folder.path()).mkdir("log");
        const QString logPath = folder.path() + "/log/vardex.log";
        WriteDemoLog(logPath.toStdString());
        vardex::WorkLogViewer viewer(logPath.toStdString());
        viewer.move(40, 20);
        viewer.show();
        // Reloading after show() makes the viewer read the demo file just written.
        viewer.reload();
        Settle(800);
        failures += !Save(viewer, output + "/log-viewer.png");
    }
    if (argc > 3) {
        vardex::RegistryLookupWindow lookUp;
        lookUp.move(40, 20);
        lookUp.resize(1100, 330);
        lookUp.setArchive(QString::fromLocal8Bit(argv[2]));
        QStringList queries;
        for (int i = 3; i < argc; ++i) {
            queries << QString::fromLocal8Bit(argv[i]);
        }
        // All queries share the one field, joined by single spaces. For example, the queries "a"
        // and "b" become "a b".
        lookUp.findChild<QLineEdit*>("edtQuery")->setText(queries.join(' '));
        lookUp.show();
        lookUp.search();
        QElapsedTimer searching;
        searching.start();
        // Waits while the search is busy, but no longer than 30 s. If that limit is reached, the
        // image shows the window mid-search.
        while (lookUp.busy() && searching.elapsed() < 30000) {
            Settle(50);
        }
        Settle(300);
        failures += !Save(lookUp, output + "/registry-lookup.png");
    }
    // Clears the work-log path before the temporary folder that holds the log is removed at
    // return.
    vardex::SetWorkLogPath("");
    return failures == 0 ? 0 : 1;
}
