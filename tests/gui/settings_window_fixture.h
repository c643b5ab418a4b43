#pragma once

#include "gui/settings_window.h"
#include "settings/settings_store.h"
#include "support/temp_dir.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

// Readable texts in the failure messages of gtest.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace vardex::test {

// A settings window on the offscreen screen, shown and active so that it takes the
// keyboard, and a folder for its files.
class SettingsWindowTest : public ::testing::Test {
protected:
    SettingsWindowTest();

    template <typename T>
    T* find(const char* name) {
        T* widget = m_window->findChild<T*>(name);
        if (!widget) {
            ADD_FAILURE() << "no control " << name;
        }
        return widget;
    }

    // Gives the field the focus, selects its text and types over it.
    void typeInto(const char* name, const QString& text);
    // The vardex.ini the window would write now, over the store it was loaded from.
    std::string savedFile(const SettingsStore& loaded);

    TempDir m_dir;
    std::unique_ptr<SettingsWindow> m_window;
};

// Answers the next modal message box with the button of that caption (or closes it when
// it has no such button) and puts its text into `seen`.
void AnswerNextMessageBox(const QString& button, QString* seen);
// Presses Enter in the next modal message box, which chooses its default button; its
// text goes into `seen`.
void PressEnterInNextMessageBox(QString* seen);
// Answers the next message boxes in turn, one button a box; their texts go into `seen`.
void AnswerMessageBoxes(const QStringList& buttons, QStringList* seen);
// Presses Escape in the next message boxes in turn; each goes into `seen` as
// "caption [button|button]: text", followed by " (over another box)" when another message
// box was showing as well.
void EscapeMessageBoxes(int boxes, QStringList* seen);

}  // namespace vardex::test
