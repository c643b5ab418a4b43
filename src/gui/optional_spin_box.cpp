/*
 * Implements a spin box whose value is its text: read parses the line edit's text into an
 * optional, clamped number, and textOf turns a number back into the shown form. The other members
 * go through these two. The validator accepts empty text, numbers up to the maximum, and a partly
 * typed zero word or suffix. fixup and the editingFinished handler rewrite typed text into
 * textOf's form. Stepping and setValue write the line edit directly, so valueEdited is emitted by
 * hand only where the user caused the change.
 */
#include "gui/optional_spin_box.h"

#include <QLineEdit>

#include <algorithm>

namespace vardex {

OptionalSpinBox::OptionalSpinBox(int minimum, int maximum, QString suffix, QWidget* parent)
    : QAbstractSpinBox(parent),
      m_minimum(minimum),
      m_maximum(maximum),
      m_suffix(std::move(suffix)) {
    // Only textEdited is forwarded, so text set from code through setValue emits no valueEdited.
    connect(lineEdit(), &QLineEdit::textEdited, this, &OptionalSpinBox::valueEdited);
    // Leaving the field puts a typed number into its shown form ("45" becomes "45 дн.").
    connect(this, &QAbstractSpinBox::editingFinished, this, [this] {
        // Text that reads as nothing has an empty shown form, so leaving the field clears it.
        const QString shown = value() ? textOf(*value()) : QString();
        if (lineEdit()->text() != shown) {
            lineEdit()->setText(shown);
            emit valueEdited();
        }
    });
}

std::optional<int> OptionalSpinBox::read(const QString& text) const {
    QString number = text.trimmed();
    // The zero word is compared without case, so any capitalisation of it reads as 0, even when 0
    // lies outside the range.
    if (!m_zeroText.isEmpty() && number.compare(m_zeroText, Qt::CaseInsensitive) == 0) {
        return 0;
    }
    // With the suffix " дн.", "45 дн." loses "дн." and leaves "45 ", which the second trim turns
    // into 45; a bare "45" reads the same way.
    if (!m_suffix.isEmpty() && number.endsWith(m_suffix.trimmed())) {
        number.chop(m_suffix.trimmed().size());
    }
    bool ok = false;
    const int parsed = number.trimmed().toInt(&ok);
    if (!ok) {
        return std::nullopt;
    }
    // Out-of-range numbers are brought into the range rather than rejected: with the range 1..365,
    // "0" reads as 1.
    return std::clamp(parsed, m_minimum, m_maximum);
}

QString OptionalSpinBox::textOf(int value) const {
    if (value == 0 && !m_zeroText.isEmpty()) {
        return m_zeroText;
    }
    return QString::number(value) + m_suffix;
}

std::optional<int> OptionalSpinBox::value() const {
    return read(lineEdit()->text());
}

void OptionalSpinBox::setValue(std::optional<int> value) {
    lineEdit()->setText(value ? textOf(std::clamp(*value, m_minimum, m_maximum)) : QString());
}

void OptionalSpinBox::stepBy(int steps) {
    const std::optional<int> current = value();
    // Stepping from empty starts at the nearest end of the range.
    const int next = current ? *current + steps : (steps > 0 ? m_minimum : m_maximum);
    // setValue clamps, so in the range 1..365 stepping up from 365 stays at 365.
    setValue(next);
    selectAll();
    emit valueEdited();
}

QAbstractSpinBox::StepEnabled OptionalSpinBox::stepEnabled() const {
    if (isReadOnly()) {
        return StepNone;
    }
    const std::optional<int> current = value();
    if (!current) {
        return StepUpEnabled | StepDownEnabled;
    }
    StepEnabled enabled = StepNone;
    if (*current < m_maximum) {
        enabled |= StepUpEnabled;
    }
    if (*current > m_minimum) {
        enabled |= StepDownEnabled;
    }
    return enabled;
}

QValidator::State OptionalSpinBox::validate(QString& input, int& /*pos*/) const {
    const QString text = input.trimmed();
    bool isNumber = false;
    // Only a whole number above the maximum is refused outright; one below the minimum is accepted
    // and later clamped by read.
    if (text.toInt(&isNumber) > m_maximum && isNumber) {
        return QValidator::Invalid;
    }
    if (text.isEmpty() || read(text)) {
        return QValidator::Acceptable;
    }
    // A word being typed, or a number followed by part of its suffix.
    if (!m_zeroText.isEmpty() && m_zeroText.startsWith(text, Qt::CaseInsensitive)) {
        return QValidator::Intermediate;
    }
    // With the suffix " дн.", "45 д" has two leading digits and the rest "д" begins "дн.", so it
    // is Intermediate.
    qsizetype digits = 0;
    while (digits < text.size() && text[digits].isDigit()) {
        ++digits;
    }
    if (digits > 0 && m_suffix.trimmed().startsWith(text.mid(digits).trimmed())) {
        return QValidator::Intermediate;
    }
    return QValidator::Invalid;
}

void OptionalSpinBox::fixup(QString& input) const {
    const std::optional<int> number = read(input);
    input = number ? textOf(*number) : QString();
}

QSize OptionalSpinBox::sizeHint() const {
    // Room for the widest text the field can show, besides the frame and the buttons.
    const QFontMetrics metrics = fontMetrics();
    int widest = 0;
    // Both ends of the range and the zero word are measured, since any of them may be the widest
    // text; the added space leaves a little margin.
    for (const QString& text : {textOf(m_minimum), textOf(m_maximum), m_zeroText}) {
        widest = std::max(widest, metrics.horizontalAdvance(text + ' '));
    }
    QSize hint = QAbstractSpinBox::sizeHint();
    hint.setWidth(hint.width() + widest);
    return hint;
}

QSize OptionalSpinBox::minimumSizeHint() const {
    // Equal to sizeHint, so layouts never squeeze the field below its widest text.
    return sizeHint();
}

}  // namespace vardex
