// The settings window's answers to the user: the form's rules and the choosers.
#include "common/program_folder.h"
#include "gui/message_box.h"
#include "gui/optional_spin_box.h"
#include "gui/qt_text.h"
#include "gui/registry_archive_dialog.h"
#include "gui/settings_window.h"
#include "settings/form_rules.h"
#include "settings/root_settings.h"
#include "settings/settings_file.h"

#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>

namespace vardex {

// Connects every control of the window to a handler that records the edit, re-reads the whole
// form, applies the form rule for that control and shows the result. Calling it a second time
// would connect each handler again, so each signal would run its handler twice.
void SettingsWindow::connectRules() {
    SettingsControls& c = m_controls;
    // Rows are numbered from 1 to keys::kSlotCount. connectRow and the row handlers turn the
    // number into the index row - 1.
    for (int row = 1; row <= keys::kSlotCount; ++row) {
        connectRow(row);
    }
    // Only user typing emits textEdited; setText does not. Because of that, showForm can refill
    // these fields without calling fieldEdited again. Each handler passes its own edit, so
    // showForm leaves the text the user is typing alone.
    for (QLineEdit* edit :
         {c.Edit3,    c.Edit2,  c.dbeReestrRequeryCnt, c.Edit4,  c.Edit18, c.Edit20, c.Edit10,
          c.Edit11,   c.Edit12, c.MaskEdit2,           c.Edit6,  c.Edit5,  c.Edit17, c.Edit7,
          c.Edit8,    c.Edit9,  c.MaskEdit1,           c.Edit14, c.Edit19, c.Edit15, c.Edit16,
          c.MaskEdit3}) {
        connect(edit, &QLineEdit::textEdited, this, [this, edit] { fieldEdited(edit); });
    }
    // clicked is emitted on user clicks and not by setChecked, so the check boxes that showForm
    // sets do not come back here.
    for (QCheckBox* box : {c.CheckBox1, c.CheckBox2, c.CheckBox3, c.CheckBox4, c.CheckBox6,
                           c.CheckBox7, c.CheckBox8}) {
        connect(box, &QCheckBox::clicked, this, [this, box] { fieldEdited(box); });
    }
    // This rule changes other fields, so the refresh passes nullptr as typingIn. Every control,
    // including this box, is then redrawn from the changed form.
    connect(c.CheckBox5, &QCheckBox::clicked, this, [this](bool ticked) {
        noteEdited(m_controls.CheckBox5);
        SettingsForm f = form();
        ChangeCertWarning(f, ticked);
        showForm(f, nullptr);
    });
    // activated fires only on a user choice, not on the setCurrentIndex inside ShowChoice.
    // Refreshing the form therefore cannot trigger the provider rule again.
    connect(c.ComboBox1, &QComboBox::activated, this, [this](int index) {
        noteEdited(m_controls.ComboBox1);
        SettingsForm f = form();
        ChangeProvider(f, index);
        showForm(f, nullptr);
    });
    // runTypeChosen also shows the warning that the run-type rule may return.
    connect(c.ComboBox2, &QComboBox::activated, this, &SettingsWindow::runTypeChosen);
    // The shortcut belongs to the window, so Ctrl+F works from any of its pages. It looks in the
    // first row whose folder is filled.
    auto* lookUp = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    connect(lookUp, &QShortcut::activated, this, &SettingsWindow::lookUpInFirstFolder);
    connect(c.chooseLogFile, &QToolButton::clicked, this, &SettingsWindow::chooseLogFile);
    connect(c.openLog, &QToolButton::clicked, this, &SettingsWindow::workLogRequested);
    AddOpenShortcut(c.Edit3, c.openLog);
    connect(c.saveRequest, &QAbstractButton::clicked, this,
            &SettingsWindow::exportRequestRequested);
    connect(c.chooseCertificate, &QToolButton::clicked, this,
            &SettingsWindow::chooseCertificateSerial);
    // In the shared system folder the work log's file is root's to choose: the members of
    // the group see it, greyed, with who may change it.
    if (!RootSettingsPathFor(SettingsFilePath()).empty() && ::geteuid() != 0) {
        const QString hint = ToQString(RootOnlyKeyRefusal(keys::FileLog));
        c.Edit3->setEnabled(false);
        c.chooseLogFile->setEnabled(false);
        c.Edit3->setToolTip(hint);
        c.chooseLogFile->setToolTip(hint);
    }
}

void SettingsWindow::connectRow(int row) {
    // The row number is 1-based. Row 1 uses rows[0].
    const RowControls& c = m_controls.rows[std::size_t(row - 1)];
    // The lambda captures the row number rather than the index, because periodicityChosen and the
    // other row handlers expect the 1-based number.
    connect(c.periodicity, &QComboBox::activated, this,
            [this, row](int index) { periodicityChosen(row, index); });
    OptionalSpinBox* minutes = c.minutes;
    // The exact widget pointer is captured so that fieldEdited can pass it as typingIn. showRow
    // then skips that spin box.
    connect(minutes, &OptionalSpinBox::valueEdited, this,
            [this, minutes] { fieldEdited(minutes); });
    OptionalSpinBox* days = c.storageDays;
    connect(days, &OptionalSpinBox::valueEdited, this, [this, days] { fieldEdited(days); });
    for (QLineEdit* edit : {c.time, c.folder}) {
        connect(edit, &QLineEdit::textEdited, this, [this, edit] { fieldEdited(edit); });
    }
    connect(c.chooseFolder, &QToolButton::clicked, this, [this, row] { chooseFolder(row); });
    connect(c.showSheet, &QToolButton::clicked, this, [this, row] { chooseRegistryArchive(row); });
    // The folder widget is captured, not its text, so the lookup uses the folder as it reads when
    // the action is triggered.
    connect(c.lookUp, &QAction::triggered, this,
            [this, folder = c.folder] { emit registryLookupRequested(folder->text()); });
    AddOpenShortcut(c.folder, c.showSheet);
    connect(c.clear, &QToolButton::clicked, this, [this, row] { clearRowAsked(row); });
}

void SettingsWindow::noteEdited(const QWidget* control) {
    // Controls are recorded by object name in a set, so repeated edits of one control are kept
    // once. Only setForm clears the record.
    m_edited.insert(control->objectName().toStdString());
}

void SettingsWindow::fieldEdited(const QWidget* field) {
    noteEdited(field);
    // The form is read back from every widget, so each rule sees the current state of the whole
    // window, not just this field.
    SettingsForm f = form();
    // Only Edit10 and Edit14 have rules of their own. Every other field just records the edit and
    // is redrawn.
    if (field == m_controls.Edit10) {
        ProxyHostEdited(f);
    } else if (field == m_controls.Edit14) {
        FtpHostEdited(f);
    }
    // Passing the field as typingIn keeps its text, cursor and undo history as the user left them
    // while the other fields follow the rules.
    showForm(f, field);
}

void SettingsWindow::periodicityChosen(int row, int index) {
    noteEdited(m_controls.rows[std::size_t(row - 1)].periodicity);
    SettingsForm f = form();
    // ChangedBy::User tells the rule that the change came from the user's choice.
    ChangePeriodicity(f, row, index, ChangedBy::User);
    showForm(f, nullptr);
}

void SettingsWindow::clearRowAsked(int row) {
    // If the user declines, nothing is recorded and the row stays as it is.
    if (!AskQuestion(this, "Вопрос", ToQString(kClearRowQuestion), "Очистить", "Нет")) {
        return;
    }
    // The periodicity combo is recorded as the row's edited control, the same one that
    // periodicityChosen records.
    noteEdited(m_controls.rows[std::size_t(row - 1)].periodicity);
    SettingsForm f = form();
    ClearRow(f, row);
    showForm(f, nullptr);
}

void SettingsWindow::chooseFolder(int row) {
    const QString folder = QFileDialog::getExistingDirectory(
        this, "Укажите каталог", QString::fromStdString(ProgramFolder()),
        QFileDialog::ShowDirsOnly);
    // A cancelled dialog returns an empty string, and the row then stays unchanged.
    if (folder.isEmpty()) {
        return;
    }
    QLineEdit* edit = m_controls.rows[std::size_t(row - 1)].folder;
    edit->setText(folder);
    // The chosen folder goes through fieldEdited, so it counts as a user edit and the form rules
    // run on it.
    fieldEdited(edit);
}

void SettingsWindow::chooseLogFile() {
    QFileDialog dialog(this, "Файл лога", QString::fromStdString(ProgramFolder()),
                       "Файл лога (*.log)");
    // The log may not exist yet: any name is accepted.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.selectFile("vardex.log");
    // Both a rejected dialog and an accepted one with no selection leave the log field unchanged.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    m_controls.Edit3->setText(dialog.selectedFiles().constFirst());
    fieldEdited(m_controls.Edit3);
}

void SettingsWindow::chooseRegistryArchive(int row) {
    // The chooser starts from the folder text of the row. An empty result means nothing was
    // chosen, so nothing is emitted.
    const QString archive =
        ChooseRegistryArchive(this, m_controls.rows[std::size_t(row - 1)].folder->text());
    if (!archive.isEmpty()) {
        emit registryArchiveChosen(archive);
    }
}

// Without any folder the window opens all the same: another archive can be chosen there.
void SettingsWindow::lookUpInFirstFolder() {
    // Rows are checked in order. The first row with a folder that is not blank after trimming
    // wins, but its text is emitted untrimmed.
    for (const RowControls& row : m_controls.rows) {
        if (!row.folder->text().trimmed().isEmpty()) {
            emit registryLookupRequested(row.folder->text());
            return;
        }
    }
    emit registryLookupRequested({});
}

void SettingsWindow::chooseCertificateSerial() {
    // chooseCertificate is a callable set by the window's owner. While it is unset the button does
    // nothing, and showForm also disables it.
    if (!chooseCertificate) {
        return;
    }
    const std::optional<std::string> serial = chooseCertificate(this);
    // Both nullopt and an empty serial leave Edit4 untouched.
    if (!serial || serial->empty()) {
        return;
    }
    m_controls.Edit4->setText(QString::fromStdString(*serial));
    fieldEdited(m_controls.Edit4);
}

void SettingsWindow::runTypeChosen(int index) {
    noteEdited(m_controls.ComboBox2);
    SettingsForm f = form();
    const std::optional<FormMessage> warning = ChangeRunType(f, index, ChangedBy::User);
    // The form is redrawn before the warning box opens, so the window behind the box already shows
    // the new run type.
    showForm(f, nullptr);
    if (warning) {
        ShowWarningBox(this, ToQString(warning->caption), ToQString(warning->text));
    }
}

}  // namespace vardex
