#pragma once

#include <QString>

class QWidget;

namespace vardex {

// The program's message boxes with their own button texts; the parent may be null.
void ShowErrorBox(QWidget* parent, const QString& text);
void ShowWarningBox(QWidget* parent, const QString& caption, const QString& text);
void ShowInfoBox(QWidget* parent, const QString& caption, const QString& text);
// A warning whose one button is "Отмена".
void ShowCancelWarningBox(QWidget* parent, const QString& caption, const QString& text);
enum class DefaultAnswer { Accept, Reject };
// A question with two buttons; true when the first was chosen. Escape rejects.
bool AskQuestion(QWidget* parent, const QString& caption, const QString& text,
                 const QString& acceptText, const QString& rejectText,
                 DefaultAnswer defaultAnswer = DefaultAnswer::Accept, bool warning = false);

}  // namespace vardex
