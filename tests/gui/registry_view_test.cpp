/*
 * Drives the window's registry view through its three hooks, which the fixture replaces with
 * recorders: confirm logs each question and returns the preset answer, while error and open log
 * their texts. Each test builds a zipped registry in a temporary folder and shows it. It then
 * pumps events until the view is no longer busy. Finally it checks what was asked, reported and
 * opened, and what landed in the per-user workbook folder under TMPDIR.
 */
#include "gui/registry_view.h"

#include "common/files.h"
#include "gui/settings_window.h"
#include "qt_test_app.h"
#include "support/fake_registry.h"
#include "support/temp_dir.h"
#include "support/xlsx_reader.h"
#include "widgets_test_app.h"

#include <QCoreApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

namespace vardex {
namespace {

using test::RunEventsUntil;

// The window's registry view, its boxes recorded.
class RegistryViewTest : public testing::Test {
protected:
    RegistryViewTest() {
        // Installed before any show call, so every question is recorded and answered with whatever
        // answer holds at that moment; a test sets answer to false to decline.
        view.confirm = [this](const QString& question) {
            questions.push_back(question);
            return answer;
        };
        view.error = [this](const QString& text) { errors.push_back(text); };
        view.open = [this](const QString& path) { opened.push_back(path); };
    }

    void showAndWait(const std::string& archive) {
        view.show(QString::fromStdString(archive));
        // The view finishes its work through the event loop, so without pumping events the checks
        // would run before the workbook exists. A timeout fails here, and the ASSERT returns only
        // from this helper, not from the test.
        ASSERT_TRUE(RunEventsUntil([&] { return !view.busy(); }));
    }

    // Members are built in declaration order: the widgets application must exist before window and
    // view, and TMPDIR must point into dir before sheets is computed and before the view looks for
    // its folder.
    struct WidgetsApp {
        WidgetsApp() { test::EnsureWidgetsApp(); }
    } app;
    test::TempDir dir;
    test::ScopedEnv tmpdir{"TMPDIR", dir.path()};
    // Where the view puts its workbooks: the user's private folder under TMPDIR.
    const std::string sheets = dir.file("vardex-reestr-" + std::to_string(::getuid()));
    SettingsWindow window;
    RegistryView view{window};
    bool answer = true;
    std::vector<QString> questions;
    std::vector<QString> errors;
    std::vector<QString> opened;
};

TEST_F(RegistryViewTest, AnAcceptedRegistryOpensAsAWorkbook) {
    const std::string archive = dir.file("R_20261213100000.zip");
    // 250 records: the question reports that count, and the sheet holds a title row, a header row
    // and 250 data rows, so row 252 is the last filled one and row 253 is empty.
    test::MakeRegistryArchive(archive, 250);
    showAndWait(archive);

    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].toStdString(), "В выбранном реестре записей: 250");
    // Prints the first reported error, if any, so the failure says why nothing opened.
    ASSERT_EQ(opened.size(), 1u) << (errors.empty() ? "" : errors[0].toStdString());
    // The workbook keeps the archive's base name with the .xlsx extension, inside the per-user
    // folder.
    EXPECT_EQ(opened[0].toStdString(), sheets + "/R_20261213100000.xlsx");
    const test::XlsxContent book = test::ReadXlsx(opened[0].toStdString());
    EXPECT_TRUE(book.text("Лист1", "A1").starts_with("Реестр от "));
    EXPECT_EQ(book.text("Лист1", "A2"), "ID");
    EXPECT_NE(book.text("Лист1", "A252"), "");
    EXPECT_EQ(book.text("Лист1", "A253"), "");
    // Once the work is done, the progress panel is hidden again.
    EXPECT_FALSE(window.findChild<QWidget*>("pnlProgress")->isVisible());
}

TEST_F(RegistryViewTest, DeclinedOrMissingRegistriesOpenNothing) {
    const std::string archive = dir.file("R_20261213100000.zip");
    test::MakeRegistryArchive(archive, 3);
    // Declining must stop the view before the workbook is written, not just before it is opened,
    // as the FileExists check shows.
    answer = false;
    showAndWait(archive);
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(FileExists(sheets + "/R_20261213100000.xlsx"));

    showAndWait(dir.file("R_missing.zip"));
    ASSERT_EQ(errors.size(), 1u);
    // A missing archive is reported through error with its full path in quotes, and nothing opens.
    EXPECT_EQ(errors[0].toStdString(), "Файл \"" + dir.file("R_missing.zip") + "\" не найден");
    EXPECT_TRUE(opened.empty());
}

// Another local user could make the folder first and swap the workbook before the desktop
// opens it: a folder open to others, or a link to one, is not written into.
TEST_F(RegistryViewTest, AWorkbookFolderOthersCanReachIsRefused) {
    namespace fs = std::filesystem;
    const std::string archive = dir.file("R_20261213100000.zip");
    test::MakeRegistryArchive(archive, 3);
    const std::string elsewhere = dir.file("elsewhere");
    fs::create_directory(elsewhere);

    // Two unsafe shapes of the folder: a real directory with every permission bit set, and a
    // symlink to another directory. Each is prepared in turn and removed at the end of its pass,
    // so the next pass starts with no folder.
    const std::function<void()> prepared[] = {
        [&] {
            fs::create_directory(sheets);
            fs::permissions(sheets, fs::perms::all);
        },
        [&] { fs::create_directory_symlink(elsewhere, sheets); },
    };
    for (const auto& prepare : prepared) {
        prepare();
        errors.clear();
        showAndWait(archive);
        // The refusal comes before the question, so no count is asked about, and neither the
        // folder nor the link's target receives a file.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].toStdString(),
                  "Папка " + sheets +
                      " принадлежит другому пользователю или доступна другим; файлы в нее не "
                      "записаны");
        EXPECT_TRUE(questions.empty());
        EXPECT_TRUE(opened.empty());
        EXPECT_EQ(test::NamesInFolder(sheets), std::vector<std::string>{});
        EXPECT_EQ(test::NamesInFolder(elsewhere), std::vector<std::string>{});
        // For the symlink this removes the link itself and leaves elsewhere in place; for the
        // directory it removes the now-empty folder.
        fs::remove(sheets);
    }
}

}  // namespace
}  // namespace vardex
