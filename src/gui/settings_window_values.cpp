// How the settings window shows a SettingsForm and reads it back.
#include "gui/optional_spin_box.h"
#include "gui/qt_text.h"
#include "gui/required_mark.h"
#include "gui/settings_window.h"
#include "settings/form_required.h"
#include "settings/form_rules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>

#include <algorithm>
#include <set>

namespace vardex {
namespace {

// A text put into a field the user is not in shows from its start, as a loaded one does;
// setText() alone leaves a long text scrolled to its end.
void ShowText(QLineEdit* edit, const std::string& text, const QWidget* typingIn) {
    const QString shown = ToQString(text);
    // The field the user is typing in is skipped. An unchanged text is skipped too, because
    // setText clears the selection and the undo history even when the text is the same.
    if (edit != typingIn && edit->text() != shown) {
        edit->setText(shown);
        // A focused field keeps its caret where setText left it. Only a field the user is not in
        // scrolls back to its start.
        if (!edit->hasFocus()) {
            edit->setCursorPosition(0);
        }
    }
}

void ShowNumber(OptionalSpinBox* field, std::optional<int> value, const QWidget* typingIn) {
    // The values compare as optionals: two empty values are equal, while an empty value and 0
    // differ and cause a set.
    if (field != typingIn && field->value() != value) {
        field->setValue(value);
    }
}

void ShowChoice(QComboBox* box, int index) {
    // setCurrentIndex does not emit activated, so setting the choice here cannot re-enter the
    // handlers connected in connectRules.
    if (box->currentIndex() != index) {
        box->setCurrentIndex(index);
    }
}

QString TimeMask(std::string_view format) {
    // Only the format "DD HH:NN" gets the day-and-time mask. Every other format, including an
    // empty one, gets the hours-and-minutes mask.
    return format == "DD HH:NN" ? QStringLiteral("99 99:99") : QStringLiteral("99:99");
}

// The row's time as the form keeps it; the mask's blanks left by the user are dropped.
std::string ReadTime(const QLineEdit* edit, int periodicity) {
    const QString text = edit->text();
    // A field holding only the mask's separators, such as " :" from an untouched "99:99" mask, has
    // no digit and reads as an empty time.
    if (std::none_of(text.begin(), text.end(), [](QChar ch) { return ch.isDigit(); })) {
        return {};
    }
    const std::string typed = text.toStdString();
    // If ReadPeriodTime cannot parse the text for this periodicity, the raw typed text is kept so
    // that the rules and the required-field check still see what was entered.
    return ReadPeriodTime(typed, periodicity).value_or(typed);
}

std::string Text(const QLineEdit* edit) {
    return edit->text().toStdString();
}

}  // namespace

void SettingsWindow::setForm(const SettingsForm& form) {
    // Clearing the edit record first makes a freshly loaded form count as untouched. nullptr then
    // redraws every control.
    m_edited.clear();
    showForm(form, nullptr);
}

// Builds a SettingsForm from the current widget values only. The widgets themselves are not
// changed.
SettingsForm SettingsWindow::form() const {
    const SettingsControls& c = m_controls;
    SettingsForm f;
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
        const RowControls& row = c.rows[i];
        // The periodicity has to be read before the time, because ReadTime parses the time
        // according to the row's periodicity.
        f.cbPeriodicity[i] = row.periodicity->currentIndex();
        f.EditPeriodMin[i] = row.minutes->value();
        f.EditPeriodTime[i] = ReadTime(row.time, f.cbPeriodicity[i]);
        f.EditReestrDir[i] = Text(row.folder);
        f.EditStoragePeriod[i] = row.storageDays->value();
    }
    f.Edit2 = Text(c.Edit2);
    f.Edit3 = Text(c.Edit3);
    f.ComboBox1 = c.ComboBox1->currentIndex();
    f.Edit4 = Text(c.Edit4);
    f.CheckBox1 = c.CheckBox1->isChecked();
    f.CheckBox2 = c.CheckBox2->isChecked();
    f.CheckBox3 = c.CheckBox3->isChecked();
    f.dbeReestrRequeryCnt = Text(c.dbeReestrRequeryCnt);
    f.Edit5 = Text(c.Edit5);
    f.Edit6 = Text(c.Edit6);
    f.Edit7 = Text(c.Edit7);
    f.Edit8 = Text(c.Edit8);
    f.CheckBox6 = c.CheckBox6->isChecked();
    f.Edit9 = Text(c.Edit9);
    f.MaskEdit1 = Text(c.MaskEdit1);
    f.Edit10 = Text(c.Edit10);
    f.Edit11 = Text(c.Edit11);
    f.Edit12 = Text(c.Edit12);
    f.MaskEdit2 = Text(c.MaskEdit2);
    f.Edit14 = Text(c.Edit14);
    f.Edit19 = Text(c.Edit19);
    f.Edit15 = Text(c.Edit15);
    f.Edit16 = Text(c.Edit16);
    f.MaskEdit3 = Text(c.MaskEdit3);
    f.CheckBox4 = c.CheckBox4->isChecked();
    f.CheckBox5 = c.CheckBox5->isChecked();
    f.CheckBox8 = c.CheckBox8->isChecked();
    f.Edit18 = Text(c.Edit18);
    f.Edit20 = Text(c.Edit20);
    f.Edit17 = Text(c.Edit17);
    f.ComboBox2 = c.ComboBox2->currentIndex();
    f.CheckBox7 = c.CheckBox7->isChecked();
    return f;
}

void SettingsWindow::showRow(const SettingsForm& form, int row, const QWidget* typingIn) {
    const std::size_t i = std::size_t(row - 1);
    const RowControls& c = m_controls.rows[i];
    // ViewOfRow derives from the form which of the row's controls are visible and enabled. The
    // code below only applies that view.
    const RowView view = ViewOfRow(form, row);

    ShowChoice(c.periodicity, form.cbPeriodicity[i]);
    c.periodicity->setEnabled(view.periodicityEnabled);
    // Exactly one of the minutes spin box and the time field is visible, chosen by
    // view.showsMinutes.
    c.minutes->setHidden(!view.showsMinutes);
    c.time->setHidden(view.showsMinutes);
    c.minutes->setEnabled(view.timeEnabled);
    c.time->setEnabled(view.timeEnabled);
    ShowNumber(c.minutes, form.EditPeriodMin[i], typingIn);
    // While the user types in the time field, both its mask and its text are left alone, because
    // changing the mask would reformat the text under the cursor.
    if (c.time != typingIn) {
        // A row without periodicity shows its time field blank, without the mask's
        // separators.
        const QString mask = view.timeEnabled ? TimeMask(view.timeFormat) : QString();
        // setInputMask reformats the current text, so it is called only when the mask actually
        // changes.
        if (c.time->inputMask() != mask) {
            c.time->setInputMask(mask);
        }
        // nullptr is passed because the typing check has already been done above.
        ShowText(c.time, form.EditPeriodTime[i], nullptr);
    }
    ShowText(c.folder, form.EditReestrDir[i], typingIn);
    // The folder field, its chooser, the archive button and the storage days all follow
    // folderEnabled together.
    c.folder->setEnabled(view.folderEnabled);
    c.chooseFolder->setEnabled(view.folderEnabled);
    c.showSheet->setEnabled(view.folderEnabled);
    ShowNumber(c.storageDays, form.EditStoragePeriod[i], typingIn);
    c.storageDays->setEnabled(view.folderEnabled);
    c.clear->setEnabled(view.clearEnabled);
}

void SettingsWindow::showForm(const SettingsForm& form, const QWidget* typingIn) {
    SettingsControls& c = m_controls;
    for (int row = 1; row <= keys::kSlotCount; ++row) {
        showRow(form, row, typingIn);
    }
    ShowText(c.Edit2, form.Edit2, typingIn);
    ShowText(c.Edit3, form.Edit3, typingIn);
    ShowChoice(c.ComboBox1, form.ComboBox1);
    ShowText(c.Edit4, form.Edit4, typingIn);
    // setChecked does not emit clicked, so these boxes never re-enter fieldEdited.
    c.CheckBox1->setChecked(form.CheckBox1);
    c.CheckBox2->setChecked(form.CheckBox2);
    c.CheckBox3->setChecked(form.CheckBox3);
    ShowText(c.dbeReestrRequeryCnt, form.dbeReestrRequeryCnt, typingIn);
    ShowText(c.Edit5, form.Edit5, typingIn);
    ShowText(c.Edit6, form.Edit6, typingIn);
    ShowText(c.Edit7, form.Edit7, typingIn);
    ShowText(c.Edit8, form.Edit8, typingIn);
    c.CheckBox6->setChecked(form.CheckBox6);
    ShowText(c.Edit9, form.Edit9, typingIn);
    ShowText(c.MaskEdit1, form.MaskEdit1, typingIn);
    ShowText(c.Edit10, form.Edit10, typingIn);
    ShowText(c.Edit11, form.Edit11, typingIn);
    ShowText(c.Edit12, form.Edit12, typingIn);
    ShowText(c.MaskEdit2, form.MaskEdit2, typingIn);
    ShowText(c.Edit14, form.Edit14, typingIn);
    ShowText(c.Edit19, form.Edit19, typingIn);
    ShowText(c.Edit15, form.Edit15, typingIn);
    ShowText(c.Edit16, form.Edit16, typingIn);
    ShowText(c.MaskEdit3, form.MaskEdit3, typingIn);
    c.CheckBox4->setChecked(form.CheckBox4);
    c.CheckBox5->setChecked(form.CheckBox5);
    c.CheckBox8->setChecked(form.CheckBox8);
    ShowText(c.Edit18, form.Edit18, typingIn);
    ShowText(c.Edit20, form.Edit20, typingIn);
    ShowText(c.Edit17, form.Edit17, typingIn);
    ShowChoice(c.ComboBox2, form.ComboBox2);
    c.CheckBox7->setChecked(form.CheckBox7);
    // CheckBox7 gets its checked state from the form, but IsAutostartEnabled decides whether it
    // can be changed.
    c.CheckBox7->setEnabled(IsAutostartEnabled(form));

    // The certificate view is applied after the plain fields, so it overrides Edit4's editability
    // and the enabled state of Edit18 and Edit20.
    const CertificateView certificate = ViewOfCertificate(form);
    c.Edit4->setReadOnly(!certificate.serialEditable);
    c.Edit4->setToolTip(certificate.serialEditable ? QString() : ToQString(kActiveCertificateText));
    c.chooseCertificate->setHidden(!certificate.chooserVisible);
    // The chooser button is enabled only when a chooser callback has been set.
    c.chooseCertificate->setEnabled(bool(chooseCertificate));
    c.Edit18->setEnabled(certificate.warningFieldsEnabled);
    c.Edit20->setEnabled(certificate.warningFieldsEnabled);

    // The required marks come last because RequiredFields judges the whole form as shown.
    showRequiredMarks(form);
}

void SettingsWindow::showRequiredMarks(const SettingsForm& form) {
    std::set<QString> required;
    // Required names are matched against each field's object name. Every field in m_valueFields is
    // visited, so a field that is no longer required has its mark removed.
    for (const std::string& name : RequiredFields(form)) {
        required.insert(QString::fromStdString(name));
    }
    for (QWidget* field : m_valueFields) {
        SetRequiredMark(field, required.count(field->objectName()) > 0);
    }
}

}  // namespace vardex
