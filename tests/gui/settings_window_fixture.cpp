#include "settings_window_fixture.h"

#include "common/files.h"
#include "settings/settings_file.h"
#include "settings/settings_form.h"
#include "widgets_test_app.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

namespace vardex::test {

SettingsWindowTest::SettingsWindowTest() {
    EnsureWidgetsApp();
    m_window = std::make_unique<SettingsWindow>();
    m_window->show();
    QApplication::setActiveWindow(m_window.get());
    EXPECT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
}

void SettingsWindowTest::typeInto(const char* name, const QString& text) {
    auto* field = find<QWidget>(name);
    m_window->focusControl(name);
    if (auto* edit = qobject_cast<QLineEdit*>(field)) {
        edit->selectAll();
    } else {
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    }
    QTest::keyClicks(field, text);
}

std::string SettingsWindowTest::savedFile(const SettingsStore& loaded) {
    SettingsStore saved = loaded;
    SaveForm(m_window->form(), saved);
    const std::string path = m_dir.file("saved.ini");
    SaveSettings(saved, path);
    return ReadFileData(path);
}

void AnswerNextMessageBox(const QString& button, QString* seen) {
    seen->clear();
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, button, seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            return;
        }
        *seen = box->text();
        poll->deleteLater();
        for (QAbstractButton* candidate : box->buttons()) {
            if (candidate->text() == button) {
                candidate->click();
                return;
            }
        }
        box->done(QDialog::Rejected);
    });
    poll->start(10);
}

}  // namespace vardex::test
