/*
 * Tests TrayApplication by running a real tray application over a temporary folder that holds a
 * vardex.ini, a user key store and a private config home, with every message box replaced by a
 * lambda that records its text. Each test builds the application through make(), starts it visibly
 * or hidden, then calls saveAndStart or drives window actions. It then pumps the event loop with
 * RunEventsUntil until the status text, the recorded messages or the end flag show the outcome.
 * saved() reads the ini back from disk to check what a save wrote, and settle() waits for the
 * controller's own start to finish.
 */
#include "gui/tray_application.h"

#include "common/files.h"
#include "gost_fixture.h"
#include "gui/indicator.h"
#include "gui/registry_lookup_window.h"
#include "gui/request_export.h"
#include "gui/settings_window.h"
#include "log/work_log.h"
#include "qt_test_app.h"
#include "recording_service_manager.h"
#include "registry/dump_fixture.h"
#include "settings/autostart.h"
#include "settings/settings_file.h"
#include "settings_window_fixture.h"
#include "support/fake_registry.h"
#include "support/temp_dir.h"
#include "widgets_test_app.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>

namespace vardex {
namespace {

using namespace std::chrono_literals;

using test::RunEventsUntil;

// A complete vardex.ini: one daily request, far from now, so that starting the schedule
// makes no exchange.
std::string CompleteSettings(const std::string& folder, const std::string& serial) {
    // Only request row 1 is filled, and it is daily at 03:00, so a start only schedules. The
    // serial is spliced in as given: an empty or unknown one, such as "0BADBADBAD", makes the
    // certificate lookup fail, as later tests rely on.
    return "PERIODICITY1=1\r\nPERIODTIME1=03:00\r\nREESTRDIR1=" + folder +
           "/reestr\r\nSTORAGEPERIOD1=0\r\n"
           "TIMEOUTZ=2\r\nFILELOG=" +
           folder + "/vardex.log\r\nSKZI_TYPE=1\r\nCERT_SN=" + serial +
           "\r\nREQUERYCNT=5\r\nSTART_TYPE=1\r\nJOTTINGCHECK=0\r\n";
}

// The desktop application over a folder of its own, with its message boxes recorded.
class TrayApp : public testing::Test {
protected:
    // The user of the org256 certificate is added to the stores, and the ini names that
    // certificate's serial, so the default settings find a key.
    TrayApp() {
        test::EnsureWidgetsApp();
        stores.addUser(test::TestCerts().org256);
        dir.write("vardex.ini", CompleteSettings(dir.path(), test::TestCerts().org256.serialHex));
    }
    // The app's lambdas capture this and push into errors, warnings and the other vectors, which
    // are declared after app and so would be destroyed before it. Resetting app first keeps them
    // alive while the application shuts down. The work-log path then goes back to the bare default
    // name, away from the temporary folder.
    ~TrayApp() override {
        app.reset();
        SetWorkLogPath("vardex.log");
    }

    // Each call replaces any earlier application. startWait of 1 s is why the status first reads a
    // one-second wait. offerUpdate records the offer and returns false, declining it.
    TrayApplication& make(ServiceManager* manager = nullptr) {
        TrayApplication::Setup setup;
        setup.settingsPath = dir.file("vardex.ini");
        setup.executablePath = "/opt/vardex/vardex";
        setup.serviceManager = manager;
        setup.controllerOptions.settingsPath = setup.settingsPath;
        setup.startWait = 1s;
        app = std::make_unique<TrayApplication>(setup);
        app->messages.error = [this](const QString& text) { errors.push_back(text); };
        app->messages.warning = [this](const QString& caption, const QString& text) {
            warnings.push_back(caption + ": " + text);
        };
        app->messages.information = [this](const QString& text) { infos.push_back(text); };
        app->messages.offerUpdate = [this](const std::string& running, const std::string& latest) {
            offers.push_back(running + " -> " + latest);
            return false;
        };
        app->messages.open = [this](const QString& target) { opened.push_back(target); };
        app->onEnd = [this] { ended = true; };
        return *app;
    }

    SettingsStore saved() const {
        SettingsStore store;
        LoadSettings(store, dir.file("vardex.ini"));
        return store;
    }

    // Lets the controller finish its start, whose checks report their states, and those
    // reports arrive.
    void settle(TrayApplication& tray) {
        // The flag is atomic because the callback handed to onController may run on the
        // controller's thread while this thread polls it.
        std::atomic<bool> reached{false};
        tray.controller().onController([&](TfrmMain&) { reached = true; });
        ASSERT_TRUE(RunEventsUntil([&] { return reached.load(); }));
        // A predicate that never holds just runs events for the full 100 ms, which gives the
        // reports posted by the start's checks time to land.
        RunEventsUntil([] { return false; }, 100ms);
    }

    // Matches the exact action text and returns the first match. A missing item records a
    // non-fatal failure and yields null.
    QAction* menuItem(const QString& text) {
        for (QAction* action : app->trayMenu().actions()) {
            if (action->text() == text) {
                return action;
            }
        }
        ADD_FAILURE() << "no menu item " << text.toStdString();
        return nullptr;
    }

    test::TempStores stores;
    // Refers to the stores' own folder, so the ini and the key store share one directory. The
    // const_cast is needed because stores.dir() returns a const reference.
    test::TempDir& dir = const_cast<test::TempDir&>(stores.dir());
    // The per-user configuration goes under the temporary folder for the life of the fixture.
    test::ScopedEnv config{"XDG_CONFIG_HOME", stores.dir().file("config")};
    std::unique_ptr<TrayApplication> app;
    std::vector<QString> errors;
    std::vector<QString> warnings;
    std::vector<QString> infos;
    std::vector<std::string> offers;
    std::vector<QString> opened;
    bool ended = false;
    // A click on the memo asks the service again: here it is refused at once.
    test::ScopedEnv service{"VARDEX_SERVICE_HTTPS_HOST", "127.0.0.1:1"};
};

TEST_F(TrayApp, SaveAndStartHidesTheWindowCountsDownAndRunsTheSchedule) {
    TrayApplication& tray = make();
    tray.start(false);
    ASSERT_TRUE(tray.window().isVisible());
    EXPECT_TRUE(menuItem("Старт")->isEnabled());
    EXPECT_FALSE(menuItem("Стоп")->isEnabled());

    // The window hides at once, and the status shows the startWait countdown before the schedule's
    // own countdown replaces it.
    tray.saveAndStart();
    EXPECT_FALSE(tray.window().isVisible());
    EXPECT_EQ(tray.statusText(), "Ожидание запуска программы 1 сек.");
    ASSERT_TRUE(RunEventsUntil([&] { return tray.statusText().startsWith("Время до запроса"); }));
    EXPECT_TRUE(tray.statusText().startsWith("Время до запроса кода: [T1: "))
        << tray.statusText().toStdString();
    EXPECT_TRUE(errors.empty()) << errors.front().toStdString();
    EXPECT_FALSE(ended) << "the schedule runs on in the tray";
    EXPECT_TRUE(menuItem("Стоп")->isEnabled());
    EXPECT_FALSE(menuItem("Старт")->isEnabled());
    // COUNTP is not in the written ini, so a value of 5 proves the save wrote the window's full
    // set of values.
    EXPECT_EQ(saved().get("COUNTP"), "5");

    // With the schedule running, closing the window only hides it; stopped, it ends.
    tray.showWindow();
    tray.closeRequest();
    EXPECT_FALSE(ended);
    menuItem("Стоп")->trigger();
    // Stop takes effect asynchronously, so the test waits for Старт to be enabled again before
    // closing.
    ASSERT_TRUE(RunEventsUntil([&] { return menuItem("Старт")->isEnabled(); }));
    tray.showWindow();
    tray.closeRequest();
    EXPECT_TRUE(ended);
}

// Recorded boxes read as caption, a button name in brackets, a colon and the text, as the second
// expected entry further down also shows.
const QString kOldVerbaWarning =
    "Предупреждение [Отмена]: Библиотека шифрования и подписи СКЗИ Верба-OW, установленная на "
    "Вашем компъютере более ранней версии, чем необходимо !\nНастоятельно рекомендуется "
    "установить версию 6.1.1.26 или более позднюю !";

// Old Verba-OW libraries are warned about in a box of their own that is closed before the
// error of the start or of the request export shows: the identity step waits for it, on the
// controller's thread as on the window's.
TEST_F(TrayApp, AnOldVerbaKeyLibraryIsWarnedAboutBeforeTheError) {
    test::ScopedEnv oldKeyLibrary{"VARDEX_VERBA_STANDIN_WBOTHO_VERSION", "6.1.1.20"};
    std::string settings = CompleteSettings(dir.path(), "");
    // "SKZI_TYPE=1" is 11 characters long, so this swaps exactly that entry for type 2. VERBADIR
    // is then appended so the libraries are found.
    settings.replace(settings.find("SKZI_TYPE=1"), 11, "SKZI_TYPE=2");
    dir.write("vardex.ini",
              settings + "VERBADIR=" + std::string(VARDEX_VERBA_STANDIN_LIBS) + "\r\n");
    TrayApplication& tray = make();
    QStringList boxes;
    // The start's error, with the boxes seen before it.
    std::vector<QString> failures;
    // Each error records how many boxes had been seen and whether a modal is still up. The
    // expected "1 box(es) before, " with no "one still open" shows that the warning came and was
    // closed before the error.
    tray.messages.error = [&](const QString& text) {
        failures.push_back(QString::number(boxes.size()) + " box(es) before, " +
                           (QApplication::activeModalWidget() ? "one still open: " : "") + text);
    };
    test::EscapeMessageBoxes(1, &boxes);
    tray.start(false);
    tray.saveAndStart();
    ASSERT_TRUE(RunEventsUntil([&] { return !failures.empty(); }));
    EXPECT_EQ(boxes, QStringList{kOldVerbaWarning});
    EXPECT_EQ(failures, std::vector<QString>{"1 box(es) before, Не установлено СКЗИ Верба OW !"});
    EXPECT_TRUE(warnings.empty());

    test::EscapeMessageBoxes(2, &boxes);
    // This export does not go through tray.messages, so its error appears as a real box and both
    // boxes land in the list.
    ExportRequestTo(&tray.window(), dir.file("vardex.ini"), dir.file("request.txt"));
    EXPECT_EQ(boxes,
              (QStringList{kOldVerbaWarning, "Ошибка [OK]: Не установлено СКЗИ Верба OW !"}));
}

TEST_F(TrayApp, MissingValuesAreSavedNamedAndFocusedAndNothingStarts) {
    // Only FILELOG and JOTTINGCHECK are given, so every required field is empty.
    dir.write("vardex.ini", "FILELOG=" + dir.file("vardex.log") + "\r\nJOTTINGCHECK=0\r\n");
    TrayApplication& tray = make();
    tray.start(false);
    tray.saveAndStart();

    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].toStdString(),
              "Внимание: Заполнены не все обязательные поля!\r\n"
              "Для продолжения работы необходимо заполнить все обязательные поля.");
    EXPECT_TRUE(tray.window().isVisible());
    EXPECT_FALSE(tray.busy());
    // Row 1's periodicity, absent from the file, is written as -1.
    EXPECT_EQ(saved().get("PERIODICITY1"), "-1") << "the values are saved all the same";
    // Waiting 1.5 s, longer than the 1 s startWait, shows that no delayed start follows the
    // warning.
    RunEventsUntil([] { return false; }, 1500ms);
    EXPECT_TRUE(menuItem("Старт")->isEnabled()) << "nothing started";
}

// The window shows such numbers brought into their fields' ranges; a save must not put
// those in the file for fields the user never touched.
TEST_F(TrayApp, OutOfRangeNumbersStayInTheFileUnlessTheUserEditsThem) {
    // Row 1 is never touched, so 10 and 5000 must survive the save. Row 2's days are replaced by
    // select-all and typing 45. In row 3, Down then Up leaves the periodicity as it was, but the
    // change resets the row: 20000 and -5 come back as 30 and 0.
    dir.write("vardex.ini",
              "PERIODICITY1=0\r\nPERIODTIME1=10\r\nSTORAGEPERIOD1=5000\r\n"
              "PERIODICITY2=1\r\nPERIODTIME2=03:00\r\nSTORAGEPERIOD2=2000\r\n"
              "PERIODICITY3=0\r\nPERIODTIME3=20000\r\nSTORAGEPERIOD3=-5\r\n"
              "FILELOG=" +
                  dir.file("vardex.log") + "\r\nJOTTINGCHECK=0\r\n");
    TrayApplication& tray = make();
    tray.start(false);
    SettingsWindow& window = tray.window();
    window.focusControl("EditStoragePeriod2");
    auto* days = window.findChild<QWidget*>("EditStoragePeriod2");
    QTest::keyClick(days, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(days, "45");
    // A new periodicity resets its row: the minutes shown are the user's to save.
    window.focusControl("cbPeriodicity3");
    QTest::keyClick(window.findChild<QWidget*>("cbPeriodicity3"), Qt::Key_Down);
    QTest::keyClick(window.findChild<QWidget*>("cbPeriodicity3"), Qt::Key_Up);
    tray.saveAndStart();  // the missing folders keep it from starting

    const SettingsStore store = saved();
    EXPECT_EQ(store.get("PERIODTIME1"), "10");
    EXPECT_EQ(store.get("STORAGEPERIOD1"), "5000");
    EXPECT_EQ(store.get("STORAGEPERIOD2"), "45");
    EXPECT_EQ(store.get("PERIODTIME3"), "30");
    EXPECT_EQ(store.get("STORAGEPERIOD3"), "0");
}

TEST_F(TrayApp, AFailedStartShowsItsReasonAndTheWindowAgain) {
    dir.write("vardex.ini", CompleteSettings(dir.path(), "0BADBADBAD"));
    TrayApplication& tray = make();
    tray.start(false);
    tray.saveAndStart();
    ASSERT_TRUE(RunEventsUntil([&] { return !errors.empty(); }));
    // The unknown serial from the ini is named in the error. The window then comes back up and the
    // application keeps running.
    EXPECT_EQ(errors[0].toStdString(), "Не найден сертификат с S/N 0BADBADBAD");
    ASSERT_TRUE(RunEventsUntil([&] { return tray.window().isVisible(); }));
    EXPECT_FALSE(ended);
}

TEST_F(TrayApp, ChoosingTheServiceHandsTheWorkOverAndEnds) {
    SettingsStore store;
    LoadSettings(store, dir.file("vardex.ini"));
    // A load-and-save round trip changes START_TYPE to 2 and keeps every other value.
    store.set("START_TYPE", "2");
    SaveSettings(store, dir.file("vardex.ini"));
    test::RecordingServiceManager manager;
    TrayApplication& tray = make(&manager);
    tray.start(false);
    tray.saveAndStart();
    ASSERT_TRUE(RunEventsUntil([&] { return ended || !errors.empty(); }));
    EXPECT_TRUE(ended);
    // On success the work is handed to the service manager, which receives a silent start, and the
    // application ends.
    EXPECT_EQ(manager.calls.back(), "start SrvVardex silent");

    ended = false;
    manager.starts = false;
    manager.startError = "Отказано в доступе";
    tray.showWindow();
    tray.saveAndStart();
    ASSERT_TRUE(RunEventsUntil([&] { return !errors.empty(); }));
    EXPECT_EQ(errors.back().toStdString(),
              "Внимание! Не смог запустить сервис SrvVardex: Отказано в\r\nдоступе");
    EXPECT_FALSE(ended);
    EXPECT_TRUE(tray.window().isVisible());
    EXPECT_TRUE(tray.window().isEnabled());
}

TEST_F(TrayApp, AHiddenStartSavesAndStartsWithoutShowingTheWindow) {
    TrayApplication& tray = make();
    // start(true) saves and starts without ever showing the window. The countdown status proves
    // the schedule runs.
    tray.start(true);
    EXPECT_FALSE(tray.window().isVisible());
    ASSERT_TRUE(RunEventsUntil([&] { return tray.statusText().startsWith("Время до запроса"); }));
    EXPECT_FALSE(tray.window().isVisible());
    EXPECT_TRUE(errors.empty());
}

TEST_F(TrayApp, ANewMemoBlinksBringsTheWindowUpAndIsReadOnAClick) {
    TrayApplication& tray = make();
    tray.start(true);
    // settle() is needed so the start's own memo check has reported before the test sets a state.
    settle(tray);
    ASSERT_FALSE(tray.window().isVisible());
    EXPECT_EQ(tray.memoIndicator().state(), Indicator::State::Off);

    tray.showMemoState({MemoState::Kind::Alert, "2.0", "1.0"});
    EXPECT_TRUE(tray.window().isVisible());
    EXPECT_EQ(tray.window().memoButton()->toolTip().toStdString(), kMemoAlertHint);
    EXPECT_TRUE(tray.trayIcon().toolTip().endsWith(
        "Обнаружены обновления: памятка оператору.\r\nОткройте окно настройки программы!"))
        << tray.trayIcon().toolTip().toStdString();
    // One full blink, shown within 2 s and hidden again within 5 s, shows that the indicator
    // alternates rather than staying lit.
    ASSERT_TRUE(RunEventsUntil([&] { return tray.memoIndicator().alertShown(); }, 2s));
    ASSERT_TRUE(RunEventsUntil([&] { return !tray.memoIndicator().alertShown(); }, 5s));

    tray.window().memoButton()->click();
    // The click goes through messages.open, so the target is recorded instead of being opened.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toStdString(),
              "http://vigruzki.rkn.gov.ru/docs/description_for_operators_actual.pdf");
    tray.showMemoState({MemoState::Kind::Quiet, "2.0", "2.0"});
    EXPECT_EQ(tray.window().memoButton()->toolTip().toStdString(), kMemoQuietHint);
    EXPECT_FALSE(tray.trayIcon().toolTip().contains("Обнаружены обновления"));
}

TEST_F(TrayApp, UpdateStatesShowTheirBoxesAndOfferTheUpdate) {
    TrayApplication& tray = make();
    tray.start(false);
    settle(tray);
    UpdateState state;
    state.kind = UpdateState::Kind::UpdateNeeded;
    state.runningVersion = "0.1.0.0";
    state.latestVersion = "0.2.0.0";
    tray.showUpdateState(state);
    // UpdateNeeded passes the running and latest versions to offerUpdate, which declines. The
    // indicator still turns to Alert.
    EXPECT_EQ(offers, std::vector<std::string>{"0.1.0.0 -> 0.2.0.0"});
    EXPECT_EQ(tray.updateIndicator().state(), Indicator::State::Alert);
    EXPECT_TRUE(tray.trayIcon().toolTip().contains("Обнаружены обновления: программа."));

    state.kind = UpdateState::Kind::UpToDate;
    tray.showUpdateState(state);
    // UpToDate is silent unless announceUpToDate is set, and it returns the indicator to Quiet.
    EXPECT_TRUE(infos.empty()) << "a daily check says nothing when all is well";
    state.announceUpToDate = true;
    tray.showUpdateState(state);
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].toStdString(), kNoUpdateNeededText);
    EXPECT_EQ(tray.updateIndicator().state(), Indicator::State::Quiet);

    state.kind = UpdateState::Kind::Failed;
    state.message = "NOT_FOUND";
    // Failed shows the message under a warning caption and leaves the indicator at Quiet, as the
    // previous state left it.
    tray.showUpdateState(state);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].toStdString(),
              "Внимание: Не удалось проверить наличие обновлений.\r\nNOT_FOUND");
    EXPECT_EQ(tray.updateIndicator().state(), Indicator::State::Quiet) << "left as it was";
}

// Closes the next modal window once it is up; its class and object name go to `seen`.
void CloseNextModal(QString* seen) {
    // Polls every 10 ms, because the dialog only appears once the button's click runs. Modal
    // widgets that are not QDialogs are skipped. On finding a dialog, the poll records its class
    // and object name, schedules its own deletion (it has no parent) and rejects the dialog.
    seen->clear();
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, seen] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            return;
        }
        *seen = QString(dialog->metaObject()->className()) + " " + dialog->objectName();
        poll->deleteLater();
        dialog->reject();
    });
    poll->start(10);
}

TEST_F(TrayApp, TheWindowsButtonsOpenTheirDialogs) {
    TrayApplication& tray = make();
    tray.start(false);
    // Matches go through contains on "class name", so "QFileDialog" accepts any file dialog, while
    // "QDialog TFAbout" needs that class with that object name.
    const struct {
        const char* button;
        const char* dialog;
    } cases[] = {
        {"btnLogOpen", "TfrmRazbLog"},
        {"btnAbout", "QDialog TFAbout"},
        {"btnSaveReq", "QFileDialog"},
        {"btnReestrView1", "QFileDialog"},
    };
    for (const auto& c : cases) {
        auto* button = tray.window().findChild<QAbstractButton*>(c.button);
        ASSERT_NE(button, nullptr) << c.button;
        QString seen;
        CloseNextModal(&seen);
        button->click();
        // seen is checked straight after click, so the dialog must have come and gone within the
        // click's own call.
        EXPECT_TRUE(seen.contains(c.dialog)) << c.button << ": " << seen.toStdString();
    }
    EXPECT_TRUE(errors.empty());
}

// The look-up opens on the newest archive of the row's folder and judges its signature by
// the saved settings' trust.
TEST_F(TrayApp, TheLookUpSearchesTheRowsNewestArchiveWithTheSavedTrust) {
    namespace fs = std::filesystem;
    dir.write("vardex.ini", CompleteSettings(dir.path(), test::TestCerts().org256.serialHex) +
                                "DUMP_OGRN=1027700000008\r\n");
    fs::create_directory(dir.file("reestr"));
    const auto archive = [&](const std::string& name) {
        return test::SignRegistryArchive(test::WriteDumpArchive(
            dir.file("reestr/" + name),
            test::DumpXml(R"(formatVersion="2.4" updateTime="2026-12-12T10:00:00+03:00")",
                          R"(<content id="8" entryType="1" blockType="ip">
<ipSubnet>198.51.100.0/24</ipSubnet></content>)")));
    };
    const std::string older = archive("R_20261211100000.zip");
    const std::string newer = archive("R_20261212100000.zip");
    // Setting the older archive an hour back makes both the file names and the modification times
    // agree on which archive is newest.
    fs::last_write_time(older, fs::last_write_time(newer) - 1h);
    TrayApplication& tray = make();
    tray.start(false);
    // The look-up window is created on demand, so it stays null until its action is triggered.
    EXPECT_EQ(tray.registryLookup(), nullptr);

    tray.window().findChild<QAction*>("actReestrFind1")->trigger();
    RegistryLookupWindow* lookup = tray.registryLookup();
    ASSERT_NE(lookup, nullptr);
    EXPECT_TRUE(lookup->isVisible());
    EXPECT_EQ(lookup->archive().toStdString(), newer);
    auto* query = lookup->findChild<QLineEdit*>("edtQuery");
    query->setText("198.51.100.1");
    // Return in the query field starts the search. The single address lies inside the archive's
    // /24 subnet, so one record is expected.
    QTest::keyClick(query, Qt::Key_Return);
    ASSERT_TRUE(RunEventsUntil([&] { return !lookup->busy(); }));
    EXPECT_EQ(lookup->findChild<QLabel*>("lblStatus")->text(), "Найдено записей: 1");
    const QString verdict = lookup->findChild<QLabel*>("lblSignature")->text();
    EXPECT_TRUE(verdict.startsWith("Подпись реестра не подтверждена: ")) << verdict.toStdString();
    EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace vardex
