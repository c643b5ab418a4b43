/*
 * Implements the settings window fixture and the message box helpers. The fixture shows a window
 * and waits until it is active, so typed keys reach it. A modal box blocks its caller inside exec,
 * so each helper starts a polling timer before the action that opens the box. On each tick the
 * timer answers whichever message box is the active modal widget. WatchBoxes counts the boxes it
 * has handled and stops polling after the requested number.
 */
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
    // An EXPECT rather than an ASSERT, so a window that never becomes active is reported without
    // stopping the fixture.
    EXPECT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
}

void SettingsWindowTest::typeInto(const char* name, const QString& text) {
    auto* field = find<QWidget>(name);
    // focusControl first shows the field's page and gives it the focus, so the keys below reach
    // this field.
    m_window->focusControl(name);
    if (auto* edit = qobject_cast<QLineEdit*>(field)) {
        // Line edits select their text directly; other fields, such as spin boxes, take Ctrl+A to
        // select it.
        edit->selectAll();
    } else {
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    }
    QTest::keyClicks(field, text);
}

std::string SettingsWindowTest::savedFile(const SettingsStore& loaded) {
    // Works on a copy so loaded stays as the test built it, then writes saved.ini in the fixture
    // folder and returns its raw bytes.
    SettingsStore saved = loaded;
    SaveForm(m_window->form(), saved);
    const std::string path = m_dir.file("saved.ini");
    SaveSettings(saved, path);
    return ReadFileData(path);
}

namespace {

// Hands the next `boxes` message boxes in turn to `answer`, with their number from 0.
void WatchBoxes(int boxes, std::function<void(QMessageBox*, int)> answer) {
    // Created with no parent so it outlives this call; it deletes itself once the last expected
    // box is handled.
    auto* poll = new QTimer;
    // Shared pointers let the copied lambda keep state between ticks; the QPointer goes null if
    // the box it tracks is deleted.
    auto answered = std::make_shared<QPointer<QMessageBox>>();
    auto count = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, boxes, answer, answered, count] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A box already answered may still be on its way out.
        if (!box || box == *answered) {
            return;
        }
        *answered = box;
        const int index = (*count)++;
        if (*count == boxes) {
            // deleteLater is queued before answering, so the timer is gone once the event loop
            // runs after the last box closes.
            poll->deleteLater();
        }
        answer(box, index);
    });
    // Polls every 10 ms.
    poll->start(10);
}

// Answers the next boxes in turn, telling `seen` each box's text before its answer.
void AnswerBoxes(const QStringList& buttons, std::function<void(const QString&)> seen) {
    WatchBoxes(int(buttons.size()), [buttons, seen](QMessageBox* box, int index) {
        seen(box->text());
        // Buttons are matched by their shown text; when none matches, the box is rejected as if it
        // had been closed.
        for (QAbstractButton* candidate : box->buttons()) {
            if (candidate->text() == buttons.at(index)) {
                candidate->click();
                return;
            }
        }
        box->done(QDialog::Rejected);
    });
}

// "caption [button|button]: text", with " (over another box)" when one shows beneath it.
QString Described(QMessageBox* box) {
    QStringList buttons;
    for (QAbstractButton* button : box->buttons()) {
        buttons.append(button->text());
    }
    int shown = 0;
    // Counts visible top-level message boxes; more than one means this box opened while another
    // was still showing.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        shown += qobject_cast<QMessageBox*>(widget) && widget->isVisible() ? 1 : 0;
    }
    return box->windowTitle() + " [" + buttons.join('|') + "]: " + box->text() +
           (shown > 1 ? " (over another box)" : "");
}

}  // namespace

void AnswerNextMessageBox(const QString& button, QString* seen) {
    // Clearing first means a box that never appears leaves seen empty.
    seen->clear();
    AnswerBoxes({button}, [seen](const QString& text) { *seen = text; });
}

void PressEnterInNextMessageBox(QString* seen) {
    seen->clear();
    WatchBoxes(1, [seen](QMessageBox* box, int) {
        *seen = box->text();
        // Return triggers the box's default button.
        QTest::keyClick(box, Qt::Key_Return);
    });
}

void AnswerMessageBoxes(const QStringList& buttons, QStringList* seen) {
    seen->clear();
    AnswerBoxes(buttons, [seen](const QString& text) { seen->append(text); });
}

void EscapeMessageBoxes(int boxes, QStringList* seen) {
    seen->clear();
    WatchBoxes(boxes, [seen](QMessageBox* box, int) {
        seen->append(Described(box));
        QTest::keyClick(box, Qt::Key_Escape);
    });
}

}  // namespace vardex::test
