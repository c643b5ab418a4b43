/*
 * Marks fields as required through a dynamic property that the rules of kRequiredMarkStyle select
 * on. A single style sheet set on the window therefore colours every marked line edit, spin box
 * and combo box.
 */
#include "gui/required_mark.h"

#include <QStyle>
#include <QVariant>
#include <QWidget>

namespace vardex {

// The attribute selectors and :read-only carry equal weight, so the later rule wins: a read-only
// line edit keeps the button colour even while it is marked.
const char* const kRequiredMarkStyle =
    "QLineEdit[required=\"true\"], QAbstractSpinBox[required=\"true\"],"
    " QComboBox[required=\"true\"] { background-color: #fff1c9; }"
    " QLineEdit:read-only { background-color: palette(button); }";

void SetRequiredMark(QWidget* field, bool required) {
    // Returns early only when the mark already matches and the property has been set before. On a
    // field never marked, the first call sets the property even for false.
    if (HasRequiredMark(field) == required && field->property("required").isValid()) {
        return;
    }
    field->setProperty("required", required);
    field->setAccessibleDescription(required ? QStringLiteral("обязательное поле") : QString());
    // A dynamic property takes effect in the style sheet only after a new polish.
    field->style()->unpolish(field);
    field->style()->polish(field);
    field->update();
}

bool HasRequiredMark(const QWidget* field) {
    return field->property("required").toBool();
}

}  // namespace vardex
