/*
 * Locates the remote-assistance program and supplies the texts shown around starting it.
 * FindRemoteTool prefers the REMOTETOOL setting, split into words. It falls back to
 * RemoteControl/RemoteControl in the program folder when that file exists and this process may
 * execute it. The caller gets an argument vector, never a shell line. The notice and the not-found
 * text are fixed, the latter naming the expected folder and the setting.
 */
#include "support/remote_tool.h"

#include "common/command_words.h"
#include "common/files.h"
#include "common/text.h"
#include "settings/settings_keys.h"

#include <unistd.h>

namespace vardex {
namespace {

// Column at which each notice paragraph is wrapped.
constexpr size_t kNoticeWidth = 60;

}  // namespace

std::optional<std::vector<std::string>> FindRemoteTool(const SettingsStore& settings,
                                                       const std::string& programFolder) {
    const std::string configured(Trim(settings.get(keys::RemoteTool)));
    if (!configured.empty()) {
        std::vector<std::string> command = SplitCommandWords(configured);
        // A setting that is blank, or splits into no words, counts as not configured and falls
        // through to the installed tool.
        if (!command.empty()) {
            return command;
        }
    }
    const std::string installed =
        WithTrailingSeparator(programFolder) + "RemoteControl/RemoteControl";
    // Both checks must pass: the file must exist and access with X_OK must grant execute
    // permission to the process's real user.
    if (FileExists(installed) && ::access(installed.c_str(), X_OK) == 0) {
        return std::vector<std::string>{installed};
    }
    return std::nullopt;
}

std::string RemoteAssistanceNotice() {
    const char* paragraphs[] = {
        "Программа удаленного доступа позволит другому человеку удаленно видеть и выполнять "
        "действия на вашем компьютере.",
        "Будет запущена программа удаленного доступа, установленная на этом компьютере; "
        "из Интернета ничего не загружается.",
        "После запуска программы удаленного доступа Вам необходимо будет сообщить специалисту "
        "цифры, написанные в окне программы, обычно это поле \"Ваш ID\", и следовать дальнейшим "
        "инструкциями специалиста.",
        "По окончании использования программы удаленного доступа обязательно закройте ее "
        "(кнопкой \"X\" в правом верхнем углу).",
        "Рекомендуем отказаться от запуска данной программы, если у Вас нет уверенности в "
        "человеке, который просит Вас это сделать.",
    };
    std::string notice;
    for (const char* paragraph : paragraphs) {
        // Paragraphs are joined by an empty CR LF line; each is wrapped on its own, so the blank
        // line between them stays.
        if (!notice.empty()) {
            notice += "\r\n\r\n";
        }
        notice += WrapText(paragraph, kNoticeWidth);
    }
    return notice;
}

std::string NoRemoteToolText(const std::string& programFolder) {
    return "Программа удаленного доступа не найдена. Установите ее в папку " +
           WithTrailingSeparator(programFolder) +
           "RemoteControl/ (исполняемый файл RemoteControl) или укажите команду ее запуска в "
           "параметре REMOTETOOL (vardex config set REMOTETOOL \"команда\").";
}

}  // namespace vardex
