/*
 * Wraps QMessageBox for the program's error, warning, information and question boxes. Each box is
 * built with no standard buttons, gets its own buttons and CR LF-free text, and runs modally. Only
 * AskQuestion returns a result.
 */
#include "gui/message_box.h"

#include "service/service_manager.h"

#include <QMessageBox>
#include <QPushButton>

namespace vardex {
namespace {

// The program's texts end their lines in CR LF, as its files do.
QString PlainLines(QString text) {
    // Each CR LF pair becomes a single LF; a lone CR is left as it is.
    return text.replace("\r\n", "\n");
}

void ShowBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text) {
    QMessageBox box(icon, caption, PlainLines(text), QMessageBox::NoButton, parent);
    // OK is the only button, so Escape or closing the box also just dismiss it.
    box.addButton(QMessageBox::Ok);
    box.exec();
}

}  // namespace

void ShowErrorBox(QWidget* parent, const QString& text) {
    ShowBox(parent, QMessageBox::Critical, QString::fromUtf8(kErrorCaption), text);
}

void ShowWarningBox(QWidget* parent, const QString& caption, const QString& text) {
    ShowBox(parent, QMessageBox::Warning, caption, text);
}

void ShowInfoBox(QWidget* parent, const QString& caption, const QString& text) {
    ShowBox(parent, QMessageBox::Information, caption, text);
}

void ShowCancelWarningBox(QWidget* parent, const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Warning, caption, PlainLines(text), QMessageBox::NoButton, parent);
    // The single Cancel button is both the default and the escape button, so Enter and Escape both
    // close the box.
    QPushButton* cancel = box.addButton("Отмена", QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
}

bool AskQuestion(QWidget* parent, const QString& caption, const QString& text,
                 const QString& acceptText, const QString& rejectText, DefaultAnswer defaultAnswer,
                 bool warning) {
    QMessageBox box(warning ? QMessageBox::Warning : QMessageBox::Question, caption,
                    PlainLines(text), QMessageBox::NoButton, parent);
    QPushButton* accept = box.addButton(acceptText, QMessageBox::AcceptRole);
    QPushButton* reject = box.addButton(rejectText, QMessageBox::RejectRole);
    // The caller chooses which answer Enter gives; Escape always gives the reject answer.
    box.setDefaultButton(defaultAnswer == DefaultAnswer::Accept ? accept : reject);
    box.setEscapeButton(reject);
    box.exec();
    // Escape counts as the reject button, so the result is true only when the accept button was
    // clicked.
    return box.clickedButton() == accept;
}

}  // namespace vardex
