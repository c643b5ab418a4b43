/*
 * Builders shared by the settings pages. Each one creates a widget owned by the given parent and
 * sets its object name, so the window can later find the widget by the control's name. Each also
 * adds the one behaviour its kind needs: an integer validator, password echo, a screen-reader name
 * or a buddy caption.
 */
#include "gui/settings_controls.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QToolButton>

namespace vardex {

QLineEdit* MakeLineEdit(const char* name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    return edit;
}

QLineEdit* MakeNumberEdit(const char* name, int minimum, int maximum, QWidget* parent) {
    QLineEdit* edit = MakeLineEdit(name, parent);
    // The validator is parented to the edit, so it is deleted along with it. Its range bounds the
    // numbers the user can enter.
    edit->setValidator(new QIntValidator(minimum, maximum, edit));
    return edit;
}

QLineEdit* MakePasswordEdit(const char* name, QWidget* parent) {
    QLineEdit* edit = MakeLineEdit(name, parent);
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

QCheckBox* MakeCheckBox(const char* name, const QString& caption, QWidget* parent) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    return box;
}

QComboBox* MakeComboBox(const char* name, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    return box;
}

QToolButton* MakeToolButton(const QString& name, const QString& toolTip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    // StrongFocus lets the button take the focus by click as well as by Tab. The Ctrl+O shortcut
    // of AddOpenShortcut needs that focus to fire.
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

void MarkAsLaterStage(QWidget* button, const QString& what) {
    button->setEnabled(false);
    // The tooltip keeps what the button does on the first line and adds the hint on a second line.
    // The accessible name keeps only the first part.
    button->setToolTip(what + "\n" + kLaterStageHint);
    button->setAccessibleName(what);
}

QLabel* MakeCaption(const QString& text, QWidget* field, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(field);
    return label;
}

void AddOpenShortcut(QWidget* field, QAbstractButton* button) {
    // Both the field and the button own a shortcut. WidgetWithChildrenShortcut makes each shortcut
    // fire only while the focus is inside its owner, so the identical Ctrl+O keys of the different
    // rows never clash.
    for (QWidget* owner : {field, static_cast<QWidget*>(button)}) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), owner);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(shortcut, &QShortcut::activated, button, &QAbstractButton::click);
    }
}

}  // namespace vardex
