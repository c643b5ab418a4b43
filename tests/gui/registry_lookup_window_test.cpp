/*
 * Drives RegistryLookupWindow as a user would: queries are typed and Enter pressed, and the search
 * runs on its own thread while the test turns events until busy() is false. The result tree,
 * status line and signature label are then read back by object name. The cases cover found and
 * missing entries, signature trust from settings, errors that leave nothing shown, choosing
 * another archive, and stopping a long search. The last test covers the settings window: each
 * row's spreadsheet button menu and Ctrl+F emit registryLookupRequested with the row's folder,
 * while a plain click opens a file dialog.
 */
#include "gui/registry_lookup_window.h"

#include "gui/settings_window.h"
#include "qt_test_app.h"
#include "registry/dump_fixture.h"
#include "settings/form_rules.h"
#include "settings/settings_keys.h"
#include "settings_window_fixture.h"
#include "support/fake_registry.h"
#include "support/temp_dir.h"
#include "table/registry_table.h"
#include "widgets_test_app.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vardex {
namespace {

using test::RunEventsUntil;

// Entry 2 has an includeTime and entry 4 has none, which is why the address row shows an empty
// fifth column.
const char* const kBody = R"(
<content id="2" entryType="2" includeTime="2021-03-04T05:06:07" blockType="domain-mask">
<decision date="2020-02-02" number="3" org="суд"/>
<domain><![CDATA[*.mask.example]]></domain>
</content>
<content id="4" entryType="1" blockType="ip">
<decision date="2020-01-01" number="2-1" org="ФНС"/>
<ipSubnet>198.51.100.0/24</ipSubnet>
</content>
)";

// Returns the path written. The name may include a subfolder of dir, as reestr/ does in the first
// test.
std::string SmallArchive(const test::TempDir& dir, const std::string& name) {
    return test::WriteDumpArchive(
        dir.file(name),
        test::DumpXml(R"(formatVersion="2.4" updateTime="2026-12-12T10:00:00+03:00")", kBody));
}

// A registry whose whole search takes seconds (2.5 s in a debug build), far longer than a
// stop may.
const std::string& LargeArchive() {
    // Both statics are built on the first call and shared by every later test in the process. dir
    // is declared first, so it exists before the archive is written into it, and the lambda
    // reaches it without a capture.
    static const test::TempDir dir;
    static const std::string archive = [] {
        std::string body;
        // Three hundred thousand entries, each with a URL, a domain and an address, none of them
        // the name the stop tests ask for.
        for (int id = 1; id <= 300000; ++id) {
            body += "<content id=\"" + std::to_string(id) +
                    "\" entryType=\"1\" includeTime=\"2020-01-01T10:00:00\">"
                    "<decision date=\"2020-01-01\" number=\"2-1\" org=\"ФНС\"/>"
                    "<url><![CDATA[http://shop-" +
                    std::to_string(id) + ".example.com/path?a=1]]></url><domain><![CDATA[shop-" +
                    std::to_string(id) + ".example.com]]></domain><ip>192.0.2.10</ip></content>\n";
        }
        return test::WriteDumpArchive(dir.file("R_large.zip"),
                                      test::DumpXml(R"(formatVersion="2.4")", body));
    }();
    return archive;
}

// Each test gets a freshly shown window; the widgets application must exist before any widget is
// made.
class LookupWindowTest : public testing::Test {
protected:
    LookupWindowTest() {
        test::EnsureWidgetsApp();
        window = std::make_unique<RegistryLookupWindow>();
        window->show();
    }

    template <typename T>
    T* find(const char* name) {
        // A missing control is recorded as a non-fatal failure, and nullptr goes back to the
        // caller.
        T* widget = window->findChild<T*>(name);
        if (!widget) {
            ADD_FAILURE() << "no control " << name;
        }
        return widget;
    }
    QString status() { return find<QLabel>("lblStatus")->text(); }
    QString signature() { return find<QLabel>("lblSignature")->text(); }
    QString buttonText() { return find<QAbstractButton>("btnFind")->text(); }

    // Types the queries and presses Enter.
    void ask(const QString& queries) {
        QLineEdit* field = find<QLineEdit>("edtQuery");
        field->setText(queries);
        // This only starts the search; it does not wait for the search to end.
        QTest::keyClick(field, Qt::Key_Return);
    }

    void askAndWait(const QString& queries) {
        ask(queries);
        ASSERT_TRUE(RunEventsUntil([&] { return !window->busy(); }));
    }

    // Every row, its columns joined by " | ".
    std::vector<std::string> rows() {
        std::vector<std::string> lines;
        QTreeWidget* results = find<QTreeWidget>("tvResults");
        for (int row = 0; row < results->topLevelItemCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < results->columnCount(); ++column) {
                cells << results->topLevelItem(row)->text(column);
            }
            lines.push_back(cells.join(" | ").toStdString());
        }
        return lines;
    }

    // dir is declared before window, so the window is destroyed first and the archives it reads
    // outlive it.
    test::TempDir dir;
    std::unique_ptr<RegistryLookupWindow> window;
};

// A name under a mask, an address in a subnet and a name nobody blocks, searched without
// holding up the window; the signature is judged by the trust of the settings given.
TEST_F(LookupWindowTest, ShowsWhichEntriesBlockTheQueriesAndTheSignature) {
    const std::string folder = dir.file("reestr");
    // Only the folder is given; the test expects the window to pick the archive written there and
    // show its path in lblArchive.
    std::filesystem::create_directory(folder);
    const std::string archive = SmallArchive(dir, "reestr/R_20261212100000.zip");
    window->lookInFolder(QString::fromStdString(folder));
    EXPECT_EQ(window->archive().toStdString(), archive);
    EXPECT_EQ(find<QLabel>("lblArchive")->text().toStdString(), "Архив: " + archive);

    // The double blank still yields three queries, and each query gets its own row, even the one
    // nothing matches.
    ask("a.b.mask.example  198.51.100.77 nothing.example");
    EXPECT_TRUE(window->busy()) << "the search runs on its own thread";
    EXPECT_EQ(buttonText(), "Остановить");
    EXPECT_EQ(status(), "Идет поиск в реестре...");
    ASSERT_TRUE(RunEventsUntil([&] { return !window->busy(); }));

    EXPECT_EQ(buttonText(), "Найти");
    // Columns in order: query, kind of match, matched value, entry id, includeTime, entry type
    // text, blockType and decision.
    EXPECT_EQ(rows(),
              (std::vector<std::string>{
                  "a.b.mask.example | маска домена *.mask.example | *.mask.example | 2 | "
                  "2021-03-04T05:06:07 | " +
                      std::string(EntryTypeText("2")) + " | domain-mask | от 2020-02-02 № 3 (суд)",
                  "198.51.100.77 | адрес в подсети 198.51.100.0/24 | 198.51.100.0/24 | 4 "
                  "|  | " +
                      std::string(EntryTypeText("1")) + " | ip | от 2020-01-01 № 2-1 (ФНС)",
                  "nothing.example | не найден |  |  |  |  |  | ",
              }));
    // Two entries were found, though three queries were asked.
    EXPECT_EQ(status(), "Найдено записей: 2");
    EXPECT_TRUE(signature().startsWith("Подпись реестра не подтверждена: "))
        << signature().toStdString();

    // The same dump signed by the registry operator: it verifies unless the settings
    // expect another signer.
    test::SignRegistryArchive(archive);
    askAndWait("a.b.mask.example");
    EXPECT_TRUE(signature().startsWith("Подпись реестра проверена: ")) << signature().toStdString();
    SettingsStore otherSigner;
    otherSigner.set(keys::DumpOgrn, "1027700000008");
    // The new settings apply to the next search: the entry is still found, so trust affects only
    // the signature label.
    window->setSettings(otherSigner);
    askAndWait("a.b.mask.example");
    EXPECT_EQ(status(), "Найдено записей: 1");
    EXPECT_TRUE(signature().startsWith("Подпись реестра не подтверждена: "))
        << signature().toStdString();
}

// What cannot be searched is said in the status line, and no rows or verdict are left of
// the previous answer.
TEST_F(LookupWindowTest, SaysWhyNothingWasSearched) {
    const std::string archive = SmallArchive(dir, "R_1.zip");
    const std::string missing = dir.file("R_missing.zip");
    const std::string notZip = dir.write("R_2.zip", "not a zip at all");
    const struct {
        std::string archive;
        const char* queries;
        std::string status;  // its beginning
    } cases[] = {
        {archive, "198.51.100.1 a..b",
         "Запрос не распознан: a..b (ожидается URL, имя домена, IP-адрес или подсеть)"},
        {archive, "   ", "Введите запрос: URL, имя домена, IP-адрес или подсеть"},
        {"", "198.51.100.1", "Архив не выбран; укажите его кнопкой «Другой архив…»"},
        {missing, "198.51.100.1", "Ошибка: Файл \"" + missing + "\" не найден"},
        {notZip, "198.51.100.1", "Ошибка: "},
    };
    // Each case starts from a good search with one row shown, so the checks below prove that the
    // failing search cleared the old rows and signature.
    for (const auto& c : cases) {
        window->setArchive(QString::fromStdString(archive));
        askAndWait("198.51.100.1");
        ASSERT_EQ(rows().size(), 1u);

        window->setArchive(QString::fromStdString(c.archive));
        askAndWait(c.queries);
        // Only the beginning of the status is compared, since the non-zip case's text depends on
        // the error reported.
        EXPECT_TRUE(status().startsWith(QString::fromStdString(c.status)))
            << c.queries << ": " << status().toStdString();
        EXPECT_EQ(rows(), std::vector<std::string>{}) << c.queries;
        EXPECT_EQ(signature(), "") << c.queries;
    }
}

TEST_F(LookupWindowTest, AnotherArchiveIsChosenInTheArchivesFolder) {
    const std::string first = SmallArchive(dir, "R_1.zip");
    const std::string second = SmallArchive(dir, "R_2.zip");
    window->setArchive(QString::fromStdString(first));
    askAndWait("198.51.100.1");
    QString openedIn;
    // Replacing chooseArchive keeps the file dialog from opening. It is expected to be called with
    // the current archive's folder, and its answer becomes the new archive with the old rows
    // cleared.
    window->chooseArchive = [&](QWidget*, const QString& folder) {
        openedIn = folder;
        return QString::fromStdString(second);
    };
    find<QAbstractButton>("btnOtherArchive")->click();
    EXPECT_EQ(openedIn.toStdString(), dir.path());
    EXPECT_EQ(window->archive().toStdString(), second);
    EXPECT_EQ(rows(), std::vector<std::string>{}) << "the answer was the other archive's";
}

// Closing the window, the stop button, a new search or the window's end stop a search
// of a large registry at once.
TEST_F(LookupWindowTest, ARunningSearchStopsPromptly) {
    const QString large = QString::fromStdString(LargeArchive());
    const std::string small = SmallArchive(dir, "R_1.zip");
    // Each stop starts from a fresh search of the large archive and must bring busy() back to
    // false within one second.
    const auto stopsAtOnce = [&](const std::function<void()>& stop) {
        window->setArchive(large);
        ask("nothing.example");
        EXPECT_TRUE(window->busy());
        QElapsedTimer timer;
        timer.start();
        stop();
        EXPECT_TRUE(RunEventsUntil([&] { return !window->busy(); }));
        EXPECT_LT(timer.elapsed(), 1000);
    };

    // Closing interrupts the search and leaves no rows; the window is shown again for the stops
    // that follow.
    stopsAtOnce([&] { window->close(); });
    EXPECT_EQ(status(), "Прервано, поиск не завершен");
    EXPECT_EQ(rows(), std::vector<std::string>{});
    window->show();

    // While a search runs, btnFind acts as the stop button.
    stopsAtOnce([&] { find<QAbstractButton>("btnFind")->click(); });
    EXPECT_EQ(status(), "Прервано, поиск не завершен");

    // The new query is asked of the archive chosen meanwhile.
    stopsAtOnce([&] {
        window->setArchive(QString::fromStdString(small));
        ask("198.51.100.1");
    });
    EXPECT_EQ(status(), "Найдено записей: 1");
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_TRUE(rows()[0].starts_with("198.51.100.1 | адрес в подсети")) << rows()[0];

    // Destroying the window in mid-search must also return within a second.
    window->setArchive(large);
    ask("nothing.example");
    ASSERT_TRUE(window->busy());
    QElapsedTimer timer;
    timer.start();
    window.reset();
    EXPECT_LT(timer.elapsed(), 1000);
}

// The look-up is on the arrow of each row's spreadsheet button and on Ctrl+F; the
// button's click still opens the archive dialog in the row's folder.
using SpreadsheetButtonTest = test::SettingsWindowTest;

TEST_F(SpreadsheetButtonTest, ArrowAndCtrlFAskForTheLookUp) {
    // Row 1 gets a periodicity but no folder, so its look-up request carries an empty folder and
    // its dialog folder is not compared.
    SettingsForm form;
    // Row 1 is used but has no folder yet.
    ChangePeriodicity(form, 1, 1);
    for (int row = 2; row <= keys::kSlotCount; ++row) {
        ChangePeriodicity(form, row, 1);
        // EditReestrDir is indexed from 0, while rows count from 1.
        form.EditReestrDir[std::size_t(row - 1)] = m_dir.file("T" + std::to_string(row));
        std::filesystem::create_directory(form.EditReestrDir[std::size_t(row - 1)]);
    }
    m_window->setForm(form);
    QSignalSpy lookUps(m_window.get(), &SettingsWindow::registryLookupRequested);
    QSignalSpy archivesChosen(m_window.get(), &SettingsWindow::registryArchiveChosen);

    for (int row = 1; row <= keys::kSlotCount; ++row) {
        const std::string folder = form.EditReestrDir[std::size_t(row - 1)];
        auto* button = find<QToolButton>(QString("btnReestrView%1").arg(row).toUtf8().constData());
        ASSERT_NE(button->menu(), nullptr);
        QAction* lookUp = nullptr;
        for (QAction* action : button->menu()->actions()) {
            if (action->text() == "Найти в реестре…") {
                lookUp = action;
            }
        }
        ASSERT_NE(lookUp, nullptr) << row;
        // Triggering the menu action emits exactly one registryLookupRequested, with the row's
        // folder as its first argument.
        lookUp->trigger();
        ASSERT_EQ(lookUps.count(), 1) << row;
        EXPECT_EQ(lookUps.takeFirst().at(0).toString().toStdString(), folder);

        QString dialogFolder;
        QTimer closer;
        // The click below opens a modal QFileDialog and blocks inside it. The timer still fires
        // every 10 ms, records the dialog's directory and rejects the dialog, so click() returns.
        QObject::connect(&closer, &QTimer::timeout, [&dialogFolder] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                dialogFolder = dialog->directory().absolutePath();
                dialog->reject();
            }
        });
        closer.start(10);
        button->click();
        // A dialog must appear for every row, but only rows with a folder check where it opened.
        EXPECT_FALSE(dialogFolder.isEmpty()) << row;
        if (!folder.empty()) {
            EXPECT_EQ(dialogFolder.toStdString(), folder);
        }
        // A plain click asks for no look-up, and after the reject no archive is chosen either.
        EXPECT_EQ(lookUps.count(), 0) << row;
    }
    EXPECT_EQ(archivesChosen.count(), 0);

    // The window is made active so the key click reaches the focused control. Ctrl+F from Edit3
    // then asks for the look-up in row 2's folder, EditReestrDir[1].
    QApplication::setActiveWindow(m_window.get());
    m_window->focusControl("Edit3");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_EQ(lookUps.count(), 1);
    EXPECT_EQ(lookUps.takeFirst().at(0).toString().toStdString(), form.EditReestrDir[1]);
}

}  // namespace
}  // namespace vardex
