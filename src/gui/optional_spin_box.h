#pragma once

#include <QAbstractSpinBox>
#include <QString>

#include <optional>

namespace vardex {

// A whole-number field with up-down buttons that, unlike QSpinBox, may also be empty.
// It shows its value followed by the suffix; the value 0 may be shown as a word instead.
class OptionalSpinBox : public QAbstractSpinBox {
    Q_OBJECT
public:
    OptionalSpinBox(int minimum, int maximum, QString suffix, QWidget* parent = nullptr);

    // Shown instead of "0" + suffix when set.
    void setZeroText(const QString& text) { m_zeroText = text; }

    // The number shown, brought into the range; nullopt when the field is empty or
    // holds nothing readable.
    std::optional<int> value() const;
    void setValue(std::optional<int> value);

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The user's typing or stepping changed the text.
    void valueEdited();

protected:
    StepEnabled stepEnabled() const override;

private:
    std::optional<int> read(const QString& text) const;
    QString textOf(int value) const;

    int m_minimum;
    int m_maximum;
    QString m_suffix;
    QString m_zeroText;
};

}  // namespace vardex
