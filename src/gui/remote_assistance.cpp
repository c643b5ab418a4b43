#include "gui/remote_assistance.h"

#include "common/program_folder.h"
#include "gui/message_box.h"
#include "settings/settings_file.h"
#include "support/remote_tool.h"

#include <QProcess>
#include <QStringList>

#include <exception>

namespace vardex {

void StartRemoteAssistance(QWidget* parent, const std::string& settingsPath) {
    if (!AskQuestion(parent, "Запуск программы удаленного доступа",
                     QString::fromStdString(RemoteAssistanceNotice()), "Запустить программу",
                     "Закрыть", DefaultAnswer::Reject, true)) {
        return;
    }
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
    QStringList arguments;
    for (size_t i = 1; i < command->size(); ++i) {
        arguments << QString::fromStdString((*command)[i]);
    }
    const QString program = QString::fromStdString(command->front());
    if (!QProcess::startDetached(program, arguments)) {
        ShowErrorBox(parent, "Не удалось запустить программу удаленного доступа " + program);
    }
}

}  // namespace vardex
