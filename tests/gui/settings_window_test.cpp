/*
 * Drives the settings window with keys and clicks, then checks what it shows and what it would
 * save. LoadedWindowTest loads a full vardex.ini, converted to CP1251, into a store and puts the
 * form built from it into the window. savedFile turns the window's form back into file bytes, so a
 * load and save can be compared byte for byte. The other tests start from an empty window and set
 * a SettingsForm directly. Modal questions are answered by the fixture's timer helpers, queued
 * before the click that raises them.
 */
#include "gui/settings_window.h"

#include "common/cp1251.h"
#include "settings/form_rules.h"
#include "settings/settings_file.h"
#include "settings/stored_password.h"
#include "settings_window_fixture.h"
#include "support/about_info.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>

namespace vardex {
namespace {

using test::AnswerNextMessageBox;
using test::SettingsWindowTest;

// Every request row used, every group filled, keys in the order the window saves them.
std::string RealisticIni(const std::string& logPath) {
    // Lines end in CRLF and keys follow the window's save order, so the round trip can compare
    // whole files; passwords are stored encoded, so each is built with EncodeStoredPassword.
    return "PERIODICITY1=0\r\n"
           "PERIODTIME1=60\r\n"
           "REESTRDIR1=/srv/реестр/ежечасно\r\n"
           "STORAGEPERIOD1=30\r\n"
           "PERIODICITY2=11\r\n"
           "PERIODTIME2=05 03:30\r\n"
           "REESTRDIR2=/srv/реестр/ежемесячно\r\n"
           "STORAGEPERIOD2=0\r\n"
           "PERIODICITY3=4\r\n"
           "PERIODTIME3=23:45\r\n"
           "REESTRDIR3=/srv/реестр/понедельник\r\n"
           "STORAGEPERIOD3=7\r\n"
           "TIMEOUTZ=2\r\n"
           "FILELOG=" +
           logPath +
           "\r\n"
           "SKZI_TYPE=2\r\n"
           "CERT_SN=Будет использован активный сертификат\r\n"
           "ALIVE=1\r\n"
           "REQDATA=0\r\n"
           "MAILERR=1\r\n"
           "REQUERYCNT=5\r\n"
           "COUNTP=5\r\n"
           "UPDATECHECK=1\r\n"
           "CERTCHECK=1\r\n"
           "JOTTINGCHECK=0\r\n"
           "CERTTIME=30\r\n"
           "CERTMAIL=pki@operator.ru;noc@operator.ru\r\n"
           "MAILRSTR=reestr@operator.ru\r\n"
           "EMAIL=noc@operator.ru\r\n"
           "FROMMAIL=vardex@operator.ru\r\n"
           "SMTPHost=mail.operator.ru\r\n"
           "SMTPPort=587\r\n"
           "SMTPAccount=vardex\r\n"
           "SMTPPassword=" +
           EncodeStoredPassword("пароль почты") +
           "\r\n"
           "SMTPTLS=1\r\n"
           "PROXYSERVER=proxy.operator.ru\r\n"
           "PROXYPORT=3128\r\n"
           "PROXYUSERNAME=vardex\r\n"
           "PROXYPASSWORD=" +
           EncodeStoredPassword("proxy") +
           "\r\n"
           "FTPSERVER=ftp.operator.ru\r\n"
           "FTPDIR=/incoming\r\n"
           "FTPPORT=21\r\n"
           "FTPUSERNAME=upload\r\n"
           "FTPPASSWORD=" +
           EncodeStoredPassword("ftp") +
           "\r\n"
           "START_TYPE=1\r\n"
           "LASTCODE=3f2a\r\n"
           "LASTDATE=12.12.2026 10:00:00\r\n";
}

class LoadedWindowTest : public SettingsWindowTest {
protected:
    LoadedWindowTest() {
        // The file on disk holds CP1251 bytes, and the round trip compares saved output against
        // these same bytes.
        m_original = Utf8ToCp1251Exact(RealisticIni(m_dir.file("vardex.log")));
        LoadSettings(m_store, m_dir.write("vardex.ini", m_original));
        m_window->setForm(LoadForm(m_store));
    }

    // Spin boxes show their value with a suffix such as 60 мин, so their own text is read; any
    // other named field must be a line edit.
    QString text(const char* name) {
        if (auto* spin = m_window->findChild<QAbstractSpinBox*>(name)) {
            return spin->text();
        }
        return find<QLineEdit>(name)->text();
    }

    std::string m_original;
    SettingsStore m_store;
};

TEST_F(LoadedWindowTest, ShowsTheFileAndWritesItBackUnchanged) {
    // PERIODICITY1=0 shows the minutes field and hides the time field; PERIODTIME1=60 appears as
    // 60 мин.
    EXPECT_EQ(text("EditPeriodMin1"), "60 мин");
    EXPECT_TRUE(find<QWidget>("EditPeriodTime1")->isHidden());
    EXPECT_EQ(text("EditPeriodTime2"), "05 03:30");
    // A storage period of 0 is shown as Всегда.
    EXPECT_EQ(text("EditStoragePeriod2"), "Всегда");
    EXPECT_EQ(text("EditStoragePeriod3"), "7 дн.");
    EXPECT_EQ(text("EditReestrDir3"), "/srv/реестр/понедельник");
    EXPECT_EQ(find<QComboBox>("cbPeriodicity3")->currentText(), "Понедельник");
    // SKZI_TYPE=2 selects Верба, whose serial field is read-only and whose chooser button is
    // hidden.
    EXPECT_EQ(find<QComboBox>("ComboBox1")->currentText(), "Верба");
    EXPECT_TRUE(find<QLineEdit>("Edit4")->isReadOnly());
    EXPECT_TRUE(find<QWidget>("btnCertChoose")->isHidden());
    EXPECT_EQ(text("MaskEdit1"), "пароль почты");
    EXPECT_EQ(find<QLineEdit>("MaskEdit1")->echoMode(), QLineEdit::Password);
    // The box and the key are inverted: it is checked while REQDATA is 0.
    EXPECT_TRUE(find<QCheckBox>("CheckBox1")->isChecked());  // REQDATA=0

    // Loading and saving without edits must give back the exact original bytes.
    EXPECT_EQ(savedFile(m_store), m_original);
}

TEST_F(LoadedWindowTest, TypedValuesReachTheFile) {
    typeInto("Edit7", "smtp.example.ru");
    // Monday, one down the list: Tuesday, and the time resets for the user's new choice.
    m_window->focusControl("cbPeriodicity3");
    QTest::keyClick(find<QComboBox>("cbPeriodicity3"), Qt::Key_Down);
    EXPECT_EQ(text("EditPeriodTime3"), "00:00");
    auto* time = find<QLineEdit>("EditPeriodTime3");
    m_window->focusControl("EditPeriodTime3");
    // Home puts the cursor at the start of the mask, so the digits overwrite 00:00 and 0715 reads
    // as 07:15.
    QTest::keyClick(time, Qt::Key_Home);
    QTest::keyClicks(time, "0715");
    typeInto("EditStoragePeriod1", "45");
    // Up steps the typed 45 to 46.
    QTest::keyClick(find<QWidget>("EditStoragePeriod1"), Qt::Key_Up);
    typeInto("EditPeriodMin1", "90");
    // Emptied storage days leave the file; the validation will ask for them.
    typeInto("EditStoragePeriod3", "");
    // typeInto with an empty string only selects the text; Delete then removes it.
    QTest::keyClick(find<QWidget>("EditStoragePeriod3"), Qt::Key_Delete);
    m_window->focusControl("Edit2");  // leaving a number field puts it in its shown form
    EXPECT_EQ(text("EditStoragePeriod1"), "46 дн.");

    const std::string saved = Cp1251ToUtf8(savedFile(m_store));
    EXPECT_NE(saved.find("SMTPHost=smtp.example.ru\r\n"), std::string::npos);
    // Tuesday is saved as 5, one above Monday's 4, followed by the typed time.
    EXPECT_NE(saved.find("PERIODICITY3=5\r\nPERIODTIME3=07:15\r\n"), std::string::npos);
    EXPECT_NE(saved.find("PERIODTIME1=90\r\n"), std::string::npos);
    EXPECT_NE(saved.find("STORAGEPERIOD1=46\r\n"), std::string::npos);
    // The emptied field writes no STORAGEPERIOD3 key at all and is marked required instead.
    EXPECT_EQ(saved.find("STORAGEPERIOD3"), std::string::npos);
    EXPECT_TRUE(find<QWidget>("EditStoragePeriod3")->property("required").toBool());
}

TEST_F(LoadedWindowTest, ChosenPeriodicityShowsItsFieldPreset) {
    auto* periodicity = find<QComboBox>("cbPeriodicity3");
    auto* minutes = find<QWidget>("EditPeriodMin3");
    auto* time = find<QLineEdit>("EditPeriodTime3");
    m_window->focusControl("cbPeriodicity3");

    // Home picks the first entry, Периодически, which shows minutes preset to 30.
    QTest::keyClick(periodicity, Qt::Key_Home);
    EXPECT_EQ(periodicity->currentText(), "Периодически");
    EXPECT_FALSE(minutes->isHidden());
    EXPECT_TRUE(time->isHidden());
    EXPECT_EQ(text("EditPeriodMin3"), "30 мин");

    // End picks Указанный день, with a day-and-time mask preset to 01 00:00; the entry above it
    // returns to a time-only mask preset to 00:00.
    QTest::keyClick(periodicity, Qt::Key_End);
    EXPECT_EQ(periodicity->currentText(), "Указанный день");
    EXPECT_TRUE(minutes->isHidden());
    EXPECT_EQ(time->text(), "01 00:00");
    EXPECT_EQ(time->inputMask(), "99 99:99");

    QTest::keyClick(periodicity, Qt::Key_Up);
    EXPECT_EQ(time->text(), "00:00");
    EXPECT_EQ(time->inputMask(), "99:99");
    // The rest of the row stays.
    EXPECT_EQ(text("EditReestrDir3"), "/srv/реестр/понедельник");
}

TEST_F(LoadedWindowTest, OnlyTheLastUsedRowCanBeCleared) {
    // The loaded file fills all three rows, so only row 3 can be cleared at first.
    const auto clearEnabled = [this] {
        return std::vector<bool>{find<QWidget>("btnQryParamsDel1")->isEnabled(),
                                 find<QWidget>("btnQryParamsDel2")->isEnabled(),
                                 find<QWidget>("btnQryParamsDel3")->isEnabled()};
    };
    EXPECT_EQ(clearEnabled(), (std::vector<bool>{false, false, true}));
    EXPECT_TRUE(find<QWidget>("btnReestrView3")->isEnabled());

    QString question;
    // Нет keeps the row, so cbPeriodicity3 stays at index 4, Monday.
    AnswerNextMessageBox("Нет", &question);
    find<QAbstractButton>("btnQryParamsDel3")->click();
    EXPECT_EQ(question, "Очистить строку параметров запросов?");
    EXPECT_EQ(find<QComboBox>("cbPeriodicity3")->currentIndex(), 4);

    // Enter chooses "Очистить".
    test::PressEnterInNextMessageBox(&question);
    find<QAbstractButton>("btnQryParamsDel3")->click();
    EXPECT_EQ(question, "Очистить строку параметров запросов?");
    // Clearing leaves the combo with no selection (-1), and the clear button moves to row 2, now
    // the last used row.
    EXPECT_EQ(find<QComboBox>("cbPeriodicity3")->currentIndex(), -1);
    EXPECT_EQ(clearEnabled(), (std::vector<bool>{false, true, false}));
    auto* time = find<QLineEdit>("EditPeriodTime3");
    EXPECT_FALSE(time->isEnabled());
    EXPECT_EQ(time->displayText(), "");
    // The row's folder goes grey with everything that works on it.
    for (const char* name : {"EditReestrDir3", "btnReestrDirChoose3", "btnReestrView3"}) {
        EXPECT_FALSE(find<QWidget>(name)->isEnabled()) << name;
    }
    EXPECT_EQ(text("EditReestrDir3"), "");
    EXPECT_EQ(text("EditStoragePeriod3"), "");
    // The combo stays enabled because row 2 before it is still in use.
    EXPECT_TRUE(find<QWidget>("cbPeriodicity3")->isEnabled());

    // With row 2 cleared too, row 3 cannot be given a periodicity.
    AnswerNextMessageBox("Очистить", &question);
    find<QAbstractButton>("btnQryParamsDel2")->click();
    EXPECT_FALSE(find<QWidget>("cbPeriodicity3")->isEnabled());
    // Only row 1 can be cleared now.
    EXPECT_EQ(clearEnabled(), (std::vector<bool>{true, false, false}));
}

TEST_F(SettingsWindowTest, FocusControlShowsThePageHoldingTheControl) {
    SettingsForm form;
    // Row 2 gets periodicity 0, which shows EditPeriodMin2 so that it can take the focus.
    ChangePeriodicity(form, 1, 1);
    ChangePeriodicity(form, 2, 0);
    m_window->setForm(form);

    struct Case {
        const char* control;
        const char* page;
        const char* button;
    };
    const Case cases[] = {
        {"Edit19", "TabSheet2", "btnPC_T2"},     {"dbeReestrRequeryCnt", "tsDop", "SButton1"},
        {"Edit7", "TabSheet1", "btnPC_T1"},      {"EditPeriodMin2", "tsOsn", "SButton2"},
        {"ComboBox2", "tsDop", "SButton1"},      {"MaskEdit3", "TabSheet2", "btnPC_T2"},
        {"cbPeriodicity1", "tsOsn", "SButton2"},
    };
    // For each control, the page holding it must become its stack's current page, that page's
    // button must be checked, and the control must get the focus.
    for (const Case& c : cases) {
        m_window->focusControl(c.control);
        auto* page = find<QWidget>(c.page);
        auto* stack = qobject_cast<QStackedWidget*>(page->parentWidget());
        ASSERT_NE(stack, nullptr);
        EXPECT_EQ(stack->currentWidget(), page) << c.control;
        EXPECT_TRUE(find<QAbstractButton>(c.button)->isChecked()) << c.control;
        EXPECT_EQ(QApplication::focusWidget(), find<QWidget>(c.control)) << c.control;
    }
    // Groups outside the pages leave the pages as they are.
    m_window->focusControl("Edit10");
    EXPECT_EQ(QApplication::focusWidget(), find<QWidget>("Edit10"));
    EXPECT_TRUE(find<QAbstractButton>("SButton2")->isChecked());

    m_window->focusControl("Edit16");
    // showMainPage checks SButton2 and unchecks SButton1, whatever had the focus before.
    m_window->showMainPage();
    EXPECT_TRUE(find<QAbstractButton>("SButton2")->isChecked());
    EXPECT_FALSE(find<QAbstractButton>("SButton1")->isChecked());
}

TEST_F(SettingsWindowTest, PageButtonsSwitchPages) {
    QTest::mouseClick(find<QAbstractButton>("SButton1"), Qt::LeftButton);
    EXPECT_TRUE(find<QWidget>("tsDop")->isVisible());
    EXPECT_FALSE(find<QWidget>("tsOsn")->isVisible());
    QTest::mouseClick(find<QAbstractButton>("btnPC_T2"), Qt::LeftButton);
    EXPECT_TRUE(find<QWidget>("TabSheet2")->isVisible());
    EXPECT_FALSE(find<QAbstractButton>("btnPC_T1")->isChecked());
    // A pressed page button stays pressed.
    QTest::mouseClick(find<QAbstractButton>("btnPC_T2"), Qt::LeftButton);
    EXPECT_TRUE(find<QAbstractButton>("btnPC_T2")->isChecked());
}

// Lists, sorted, the names of all widgets whose required property is set, and checks that each one
// also carries the accessible description.
std::vector<std::string> MarkedFields(const QWidget& window) {
    std::vector<std::string> marked;
    for (const QWidget* field : window.findChildren<QWidget*>()) {
        if (field->property("required").toBool()) {
            marked.push_back(field->objectName().toStdString());
            EXPECT_EQ(field->accessibleDescription(), "обязательное поле");
        }
    }
    std::sort(marked.begin(), marked.end());
    return marked;
}

TEST_F(SettingsWindowTest, RequiredMarksFollowTheUsersChanges) {
    SettingsForm form;
    ChangePeriodicity(form, 1, 1);
    form.EditReestrDir[0] = "/srv/reestr";
    form.Edit2 = "2";
    form.Edit3 = "/var/log/vardex.log";
    form.ComboBox1 = kProviderCryptoPro;
    form.Edit4 = "0123ABCD";
    form.dbeReestrRequeryCnt = "5";
    form.ComboBox2 = 0;
    m_window->setForm(form);
    // With these fields filled and the optional groups left empty, nothing is marked.
    EXPECT_EQ(MarkedFields(*m_window), std::vector<std::string>{});

    m_window->focusControl("CheckBox3");
    // Space toggles CheckBox3, which marks the whole mail group as required.
    QTest::keyClick(find<QWidget>("CheckBox3"), Qt::Key_Space);
    const std::vector<std::string> mail = {"Edit5", "Edit6", "Edit7",
                                           "Edit8", "Edit9", "MaskEdit1"};
    EXPECT_EQ(MarkedFields(*m_window), mail);

    typeInto("Edit7", "smtp.example.ru");
    // Filling a field clears its mark at once, and typing into Edit10 makes Edit11 required.
    EXPECT_FALSE(find<QWidget>("Edit7")->property("required").toBool());
    typeInto("Edit10", "proxy");
    EXPECT_TRUE(find<QWidget>("Edit11")->property("required").toBool());

    m_window->focusControl("CheckBox3");
    QTest::keyClick(find<QWidget>("CheckBox3"), Qt::Key_Space);
    typeInto("Edit7", "");
    QTest::keyClick(find<QWidget>("Edit7"), Qt::Key_Delete);
    // Unchecking the box drops the mail marks, even for the emptied Edit7, while the Edit11 mark
    // stays.
    EXPECT_EQ(MarkedFields(*m_window), std::vector<std::string>{"Edit11"});
}

TEST_F(LoadedWindowTest, EmptiedHostClearsTheRestOfItsGroup) {
    // Emptying a host empties the other fields of its group, while other groups, such as the one
    // holding Edit7, keep their values.
    typeInto("Edit14", "");
    QTest::keyClick(find<QWidget>("Edit14"), Qt::Key_Delete);
    for (const char* name : {"Edit19", "Edit15", "Edit16", "MaskEdit3"}) {
        EXPECT_EQ(text(name), "") << name;
    }
    typeInto("Edit10", "");
    QTest::keyClick(find<QWidget>("Edit10"), Qt::Key_Delete);
    for (const char* name : {"Edit11", "Edit12", "MaskEdit2"}) {
        EXPECT_EQ(text(name), "") << name;
    }
    EXPECT_EQ(text("Edit7"), "mail.operator.ru");
}

TEST_F(LoadedWindowTest, ProviderAndWarningSwitchRules) {
    auto* provider = find<QComboBox>("ComboBox1");
    auto* serial = find<QLineEdit>("Edit4");
    m_window->focusControl("ComboBox1");
    // Home picks the first provider: the serial becomes editable, empty and required, and the
    // chooser button appears.
    QTest::keyClick(provider, Qt::Key_Home);
    EXPECT_FALSE(serial->isReadOnly());
    EXPECT_EQ(serial->text(), "");
    EXPECT_TRUE(serial->property("required").toBool());
    EXPECT_FALSE(find<QWidget>("btnCertChoose")->isHidden());

    // Verba and Domain-K: the field is read from its start, not scrolled to its end.
    for (const int index : {1, 2}) {
        QTest::keyClick(provider, Qt::Key_Home);
        for (int step = 0; step < index; ++step) {
            QTest::keyClick(provider, Qt::Key_Down);
        }
        // Indexes 1 and 2 both fill the read-only serial with the fixed text, copied into the
        // tooltip.
        ASSERT_EQ(provider->currentIndex(), index);
        EXPECT_TRUE(serial->isReadOnly());
        EXPECT_EQ(serial->text(), "Будет использован активный сертификат");
        EXPECT_EQ(serial->toolTip(), serial->text());
        EXPECT_EQ(serial->cursorPosition(), 0) << index;
    }

    m_window->focusControl("CheckBox5");
    // Toggling CheckBox5 disables and empties Edit18 and Edit20; toggling it back enables them,
    // and the empty Edit20 is then required.
    QTest::keyClick(find<QWidget>("CheckBox5"), Qt::Key_Space);
    for (const char* name : {"Edit18", "Edit20"}) {
        EXPECT_FALSE(find<QWidget>(name)->isEnabled()) << name;
        EXPECT_EQ(text(name), "") << name;
    }
    QTest::keyClick(find<QWidget>("CheckBox5"), Qt::Key_Space);
    EXPECT_TRUE(find<QWidget>("Edit18")->isEnabled());
    EXPECT_TRUE(find<QWidget>("Edit20")->property("required").toBool());
}

TEST_F(LoadedWindowTest, RunningAsServiceWarnsAndTakesAwayAutostart) {
    auto* autostart = find<QCheckBox>("CheckBox7");
    m_window->focusControl("CheckBox7");
    // Autostart is checked first, so the test can see the service choice take it away.
    QTest::keyClick(autostart, Qt::Key_Space);
    ASSERT_TRUE(autostart->isChecked());

    QString warning;
    // The warning is queued before the combo change that raises it.
    AnswerNextMessageBox("OK", &warning);
    m_window->focusControl("ComboBox2");
    QTest::keyClick(find<QComboBox>("ComboBox2"), Qt::Key_Down);
    EXPECT_TRUE(warning.startsWith("Для работы программы в качестве службы личный сертификат"))
        << warning.toStdString();
    EXPECT_FALSE(autostart->isChecked());
    EXPECT_FALSE(autostart->isEnabled());

    QTest::keyClick(find<QComboBox>("ComboBox2"), Qt::Key_Up);
    // Going back to the first entry enables autostart again.
    EXPECT_TRUE(autostart->isEnabled());
}

TEST_F(SettingsWindowTest, CertificateChooserFillsTheSerial) {
    // The chooser button is disabled on an empty form; choosing kProviderCryptoPro enables it.
    EXPECT_FALSE(find<QWidget>("btnCertChoose")->isEnabled());
    // Replaces the chooser hook, so no certificate dialog opens, and returns a fixed serial.
    m_window->chooseCertificate = [](QWidget*) { return std::optional<std::string>("01AB"); };
    SettingsForm form;
    form.ComboBox1 = kProviderCryptoPro;
    m_window->setForm(form);
    find<QAbstractButton>("btnCertChoose")->click();
    EXPECT_EQ(m_window->form().Edit4, "01AB");
    EXPECT_FALSE(find<QWidget>("Edit4")->property("required").toBool());
}

// The four buttons share Ctrl+O: it presses the one beside the field that has the focus.
TEST_F(SettingsWindowTest, CtrlOOpensWhatBelongsToTheFocusedField) {
    SettingsForm form;
    // Every row gets a periodicity and its own existing folder, so each row's buttons are enabled
    // and the dialog has a real directory to open in.
    for (int row = 1; row <= keys::kSlotCount; ++row) {
        ChangePeriodicity(form, row, 1);
        form.EditReestrDir[std::size_t(row - 1)] = m_dir.file("T" + std::to_string(row));
        std::filesystem::create_directory(form.EditReestrDir[std::size_t(row - 1)]);
    }
    m_window->setForm(form);
    // Counts workLogRequested, which Ctrl+O on Edit3 emits instead of opening a dialog.
    QSignalSpy logRequests(m_window.get(), &SettingsWindow::workLogRequested);

    // The folder the archive dialog opened in, which is closed then; empty when none opened.
    const auto pressCtrlO = [this](const QString& name) {
        QString folder;
        QTimer closer;
        // Fires inside the dialog's modal loop: it reads the dialog's folder, then rejects it.
        QObject::connect(&closer, &QTimer::timeout, [&folder] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                folder = dialog->directory().absolutePath();
                dialog->reject();
            }
        });
        closer.start(10);
        // The closed dialog took the activation with it.
        QApplication::setActiveWindow(m_window.get());
        m_window->focusControl(name.toStdString());
        // When Ctrl+O opens a dialog, keyClick returns only after the timer has closed it, so
        // folder is already set when it is read.
        QTest::keyClick(find<QWidget>(name.toUtf8().constData()), Qt::Key_O, Qt::ControlModifier);
        return folder.toStdString();
    };
    for (int row = 1; row <= keys::kSlotCount; ++row) {
        // A row's folder field and its view button both open their dialog in that row's folder.
        EXPECT_EQ(pressCtrlO(QString("EditReestrDir%1").arg(row)),
                  form.EditReestrDir[std::size_t(row - 1)]);
        EXPECT_EQ(pressCtrlO(QString("btnReestrView%1").arg(row)),
                  form.EditReestrDir[std::size_t(row - 1)]);
    }
    EXPECT_EQ(logRequests.count(), 0);
    // Edit3 opens no dialog but emits workLogRequested once.
    EXPECT_EQ(pressCtrlO("Edit3"), "");
    EXPECT_EQ(logRequests.count(), 1);
    // A field without such a button takes no Ctrl+O.
    EXPECT_EQ(pressCtrlO("Edit2"), "");
    EXPECT_EQ(logRequests.count(), 1);
}

// Takes the addresses the window hands to the desktop.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

TEST_F(SettingsWindowTest, FooterOpensTheMakersSite) {
    UrlRecorder recorder;
    // Routes https links to the recorder instead of the desktop; the handler is removed before the
    // asserts, so a failing assert leaves none behind.
    QDesktopServices::setUrlHandler("https", &recorder, "open");
    auto* footer = find<QLabel>("lblSite");
    EXPECT_TRUE(footer->isVisible());
    QTest::mouseClick(footer, Qt::LeftButton, {}, footer->rect().center());
    QDesktopServices::unsetUrlHandler("https");
    ASSERT_EQ(recorder.opened.size(), 1);
    // The clicked link is exactly the maker site from the about info.
    EXPECT_EQ(recorder.opened[0].toString().toStdString(), ReadAboutInfo().makerSite);
}

TEST_F(SettingsWindowTest, CloseBoxAndCancelOnlyAskToClose) {
    QSignalSpy closeRequests(m_window.get(), &SettingsWindow::closeRequested);
    QSignalSpy saveRequests(m_window.get(), &SettingsWindow::saveAndStartRequested);
    // close() is refused and the window stays visible; it emits closeRequested instead, and
    // btnCancel emits it a second time.
    EXPECT_FALSE(m_window->close());
    EXPECT_TRUE(m_window->isVisible());
    find<QAbstractButton>("btnCancel")->click();
    EXPECT_EQ(closeRequests.count(), 2);
    find<QAbstractButton>("btnSave")->click();
    EXPECT_EQ(saveRequests.count(), 1);
}

TEST_F(SettingsWindowTest, ProgressPanelAndStatusLine) {
    auto* panel = find<QWidget>("pnlProgress");
    EXPECT_TRUE(panel->isHidden());
    // Sets the bar to 3 of a maximum of 10 and puts the given line into the info label.
    m_window->showProgress(3, 10, "Строка 3 из 10", "Загрузка реестра");
    EXPECT_TRUE(panel->isVisible());
    // The panel must lie wholly inside the window.
    EXPECT_TRUE(m_window->rect().contains(panel->geometry()));
    auto* bar = panel->findChild<QProgressBar*>();
    EXPECT_EQ(bar->maximum(), 10);
    EXPECT_EQ(bar->value(), 3);
    EXPECT_TRUE(panel->findChild<QLabel*>("pnlProgressInfo")->text() == "Строка 3 из 10");
    m_window->hideProgress();
    EXPECT_TRUE(panel->isHidden());

    m_window->setStatusText("Время до запроса кода: [T1: 0 00:09:50]");
    EXPECT_EQ(find<QLabel>("lblTime")->text(), "Время до запроса кода: [T1: 0 00:09:50]");
}

}  // namespace
}  // namespace vardex

#include "settings_window_test.moc"
