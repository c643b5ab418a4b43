#pragma once

#include "settings/settings_keys.h"

#include <QString>

#include <array>

class QAbstractButton;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QWidget;

namespace vardex {

class OptionalSpinBox;

// The controls of one request row, named as in SettingsForm with the row number.
struct RowControls {
    QComboBox* periodicity = nullptr;    // cbPeriodicityN
    OptionalSpinBox* minutes = nullptr;  // EditPeriodMinN
    QLineEdit* time = nullptr;           // EditPeriodTimeN
    QLineEdit* folder = nullptr;         // EditReestrDirN
    QToolButton* chooseFolder = nullptr;
    QToolButton* showSheet = nullptr;
    QAction* lookUp = nullptr;  // the look-up in the folder's newest archive, showSheet's menu
    OptionalSpinBox* storageDays = nullptr;  // EditStoragePeriodN
    QToolButton* clear = nullptr;            // btnQryParamsDelN
};

// Every control of the settings window that shows a value of SettingsForm, and the
// buttons beside them.
struct SettingsControls {
    std::array<RowControls, keys::kSlotCount> rows;
    QAbstractButton* saveRequest = nullptr;  // btnSaveReq, a later stage
    QLineEdit* Edit3 = nullptr;
    QToolButton* chooseLogFile = nullptr;
    QToolButton* openLog = nullptr;
    QLineEdit* Edit2 = nullptr;

    QCheckBox* CheckBox1 = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QCheckBox* CheckBox3 = nullptr;
    QCheckBox* CheckBox4 = nullptr;
    QLineEdit* dbeReestrRequeryCnt = nullptr;
    QComboBox* ComboBox2 = nullptr;
    QCheckBox* CheckBox7 = nullptr;
    QCheckBox* CheckBox8 = nullptr;

    QComboBox* ComboBox1 = nullptr;
    QLineEdit* Edit4 = nullptr;
    QToolButton* chooseCertificate = nullptr;
    QCheckBox* CheckBox5 = nullptr;
    QLineEdit* Edit18 = nullptr;
    QLineEdit* Edit20 = nullptr;

    QLineEdit* Edit10 = nullptr;
    QLineEdit* Edit11 = nullptr;
    QLineEdit* Edit12 = nullptr;
    QLineEdit* MaskEdit2 = nullptr;

    QLineEdit* Edit6 = nullptr;
    QLineEdit* Edit5 = nullptr;
    QLineEdit* Edit17 = nullptr;
    QLineEdit* Edit7 = nullptr;
    QLineEdit* Edit8 = nullptr;
    QLineEdit* Edit9 = nullptr;
    QLineEdit* MaskEdit1 = nullptr;
    QCheckBox* CheckBox6 = nullptr;

    QLineEdit* Edit14 = nullptr;
    QLineEdit* Edit19 = nullptr;
    QLineEdit* Edit15 = nullptr;
    QLineEdit* Edit16 = nullptr;
    QLineEdit* MaskEdit3 = nullptr;
};

// Small builders shared by the pages; each names its widget as the control it is.
inline constexpr const char* kLaterStageHint = "Будет доступно в следующей версии программы";

QLineEdit* MakeLineEdit(const char* name, QWidget* parent);
QLineEdit* MakeNumberEdit(const char* name, int minimum, int maximum, QWidget* parent);
QLineEdit* MakePasswordEdit(const char* name, QWidget* parent);
QCheckBox* MakeCheckBox(const char* name, const QString& caption, QWidget* parent);
QComboBox* MakeComboBox(const char* name, QWidget* parent);
QToolButton* MakeToolButton(const QString& name, const QString& toolTip, QWidget* parent);
// A button of a later stage: shown, disabled, with a hint saying so.
void MarkAsLaterStage(QWidget* button, const QString& what);
// A caption whose access key gives the focus to the field.
QLabel* MakeCaption(const QString& text, QWidget* field, QWidget* parent);
// Ctrl+O presses the button while the field or the button has the focus. Several rows
// share the keys, so each takes them only for itself.
void AddOpenShortcut(QWidget* field, QAbstractButton* button);

}  // namespace vardex
