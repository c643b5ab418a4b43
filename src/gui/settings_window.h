#pragma once

#include "gui/settings_controls.h"
#include "settings/settings_form.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QAbstractButton;
class QLabel;
class QToolButton;

namespace vardex {

class PageSwitcher;
class ProgressPanel;

// The settings window of the tray application. It shows a SettingsForm, runs the form's
// rules on the user's changes and marks the fields the current values require; saving
// and starting is the application's part.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    explicit SettingsWindow(QWidget* parent = nullptr);
    ~SettingsWindow() override;

    // Fills every control; the form's rules have already run (LoadForm runs them).
    void setForm(const SettingsForm& form);
    // The controls' values now.
    SettingsForm form() const;
    // The names of the controls the user changed since setForm (typed in, stepped,
    // chose, or cleared their row), as in SettingsForm with their row numbers.
    const std::set<std::string>& editedControls() const { return m_edited; }
    // Shows the page (and sub-page) holding the control named as in SettingsForm, row
    // controls with their row number ("EditPeriodMin2"), and gives it the focus.
    void focusControl(const std::string& controlName);
    // Page "Основные"; the application calls it when it shows the window.
    void showMainPage();
    void setStatusText(const QString& text);
    void showProgress(int position, int maximum, const QString& info, const QString& title);
    void hideProgress();

    // Picks a certificate and returns its serial; set by the application before setForm.
    // While empty, the chooser button is disabled.
    std::function<std::optional<std::string>(QWidget* owner)> chooseCertificate;

    QAbstractButton* updateButton() const;
    QAbstractButton* memoButton() const;
    QAbstractButton* aboutButton() const;

signals:
    void saveAndStartRequested();
    // The window's close box or "О&тменить". The window stays open: hiding it, or
    // ending the program, is the application's decision.
    void closeRequested();
    // btnSaveReq: the request and its signature for submission by hand.
    void exportRequestRequested();
    // A row's spreadsheet button, once an archive was chosen in the row's folder.
    void registryArchiveChosen(const QString& path);
    // The look-up in the registry for a row's folder: the arrow of its spreadsheet button,
    // or Ctrl+F for the first row with a folder (an empty folder when no row has one).
    void registryLookupRequested(const QString& folder);
    // The log field's open button.
    void workLogRequested();
    // The information picture at the top right.
    void aboutRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QLayout* buildTopLine();
    QLayout* buildBody();
    QLayout* buildButtons();
    QWidget* buildFooter();
    void connectRules();
    void connectRow(int row);

    // Shows the values and the states that follow from them. The control the user is
    // typing in keeps its text, so that the cursor stays where it is.
    void showForm(const SettingsForm& form, const QWidget* typingIn);
    void showRow(const SettingsForm& form, int row, const QWidget* typingIn);
    void showRequiredMarks(const SettingsForm& form);
    // After the user's edit of a field without a rule of its own.
    void fieldEdited(const QWidget* field);
    void noteEdited(const QWidget* control);

    void periodicityChosen(int row, int index);
    void clearRowAsked(int row);
    void chooseFolder(int row);
    void chooseLogFile();
    void chooseRegistryArchive(int row);
    void lookUpInFirstFolder();
    void chooseCertificateSerial();
    void runTypeChosen(int index);

    SettingsControls m_controls;
    std::vector<QWidget*> m_valueFields;  // every control that can carry a required mark
    std::set<std::string> m_edited;
    QLabel* m_status = nullptr;
    QToolButton* m_update = nullptr;
    QToolButton* m_memo = nullptr;
    QToolButton* m_about = nullptr;
    PageSwitcher* m_mainPages = nullptr;
    PageSwitcher* m_deliveryPages = nullptr;
    ProgressPanel* m_progress = nullptr;
};

}  // namespace vardex
