#include "settings_window_fixture.h"

#include "common/files.h"
#include "settings/settings_file.h"
#include "settings/settings_form.h"
#include "widgets_test_app.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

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

namespace {

// Answers the next boxes in turn, telling `seen` each box's text before its answer.
void AnswerBoxes(const QStringList& buttons, std::function<void(const QString&)> seen) {
    auto* poll = new QTimer;
    auto answered = std::make_shared<QPointer<QMessageBox>>();
    auto count = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, buttons, seen, answered, count] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A box already answered may still be on its way out.
        if (!box || box == *answered) {
            return;
        }
        *answered = box;
        seen(box->text());
        const QString button = buttons.at((*count)++);
        if (*count == buttons.size()) {
            poll->deleteLater();
        }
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

}  // namespace

void AnswerNextMessageBox(const QString& button, QString* seen) {
    seen->clear();
    AnswerBoxes({button}, [seen](const QString& text) { *seen = text; });
}

void AnswerMessageBoxes(const QStringList& buttons, QStringList* seen) {
    seen->clear();
    AnswerBoxes(buttons, [seen](const QString& text) { seen->append(text); });
}

}  // namespace vardex::test
