/*
 * Asks the user to confirm, loads the settings file, looks up the remote assistance command and
 * starts it detached. Each failure is reported in its own message box and ends the call.
 */
#include "gui/remote_assistance.h"

#include "common/child_process.h"
#include "common/program_folder.h"
#include "gui/message_box.h"
#include "settings/settings_file.h"
#include "support/remote_tool.h"

#include <exception>

namespace vardex {

void StartRemoteAssistance(QWidget* parent, const std::string& settingsPath) {
    // Declining is the default answer, so the tool starts only after an explicit choice.
    if (!AskQuestion(parent, "Запуск программы удаленного доступа",
                     QString::fromStdString(RemoteAssistanceNotice()), "Запустить программу",
                     "Закрыть", DefaultAnswer::Reject, true)) {
        return;
    }
    // The settings are read from the file afresh on every call.
    SettingsStore settings;
    try {
        LoadSettings(settings, settingsPath);
    } catch (const std::exception& e) {
        ShowErrorBox(parent, QString::fromStdString(e.what()));
        return;
    }
    const auto command = FindRemoteTool(settings, ProgramFolder());
    if (!command) {
        ShowWarningBox(parent, "Запуск программы удаленного доступа",
                       QString::fromStdString(NoRemoteToolText(ProgramFolder())));
        return;
    }
    // StartDetachedChild returns failure as text, and empty text means the program started; the
    // message names the command's first element.
    if (const std::string error = StartDetachedChild(*command); !error.empty()) {
        ShowErrorBox(parent, QString::fromStdString("Не удалось запустить программу удаленного "
                                                    "доступа " +
                                                    command->front() + ": " + error));
    }
}

}  // namespace vardex
