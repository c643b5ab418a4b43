#include "cli/cli_commands.h"
#include "exchange/exchange_notice.h"
#include "exchange/service_http_client.h"
#include "settings/settings_file.h"
#include "settings/settings_keys.h"
#include "update/memo_check.h"
#include "update/update_check.h"

#include <exception>
#include <ostream>

namespace vardex {
namespace {

constexpr const char* kMemoUsage = "Использование: vardex memo [--accept]\n";
constexpr const char* kUpdateUsage = "Использование: vardex update-check [--download КАТАЛОГ]\n";

std::string OrNone(const std::string& version) {
    return version.empty() ? "нет" : version;
}

}  // namespace

// The memo check by hand: the service's version against the accepted one; --accept
// records the service's version as read, as a click on the window's indicator does.
// A failure is logged as the daily check logs it, but not mailed: the user is here.
int RunMemoCommand(const CommandArgs& args, Console& console) {
    const bool accept = args.size() == 1 && args[0] == "--accept";
    if (!args.empty() && !accept) {
        console.err << kMemoUsage;
        return kExitUsage;
    }
    SettingsStore settings;
    LoadSettings(settings);
    ServiceHttpClient http;
    std::string version;
    try {
        version = AskMemoVersion(settings, http);
    } catch (const std::exception& e) {
        ReportMemoQueryFailure(settings, FailureText(e), {});
        console.err << "Ошибка при запросе версии памятки оператору связи: " << FailureText(e)
                    << "\n";
        return kExitFailure;
    }
    const std::string accepted = settings.get(keys::JottingCurrVersion);
    console.out << "Версия памятки оператору связи на сервере: " << OrNone(version) << "\n";
    if (accept) {
        StoreAcceptedMemoVersion(settings, version);
        console.out << "Версия " << OrNone(version) << " отмечена как прочитанная\n";
        return kExitOk;
    }
    console.out << "Прочитанная версия: " << OrNone(accepted) << "\n";
    if (!IsNewerMemo(version, accepted)) {
        console.out << "Новой версии памятки нет\n";
        return kExitOk;
    }
    console.out << "Появилась новая версия памятки: " << MemoDocumentAddress() << "\n";
    return kExitNewWaiting;
}

// The update check by hand; --download stores the verified package in the folder and
// leaves its installation to the administrator.
int RunUpdateCheckCommand(const CommandArgs& args, Console& console) {
    const bool download = args.size() == 2 && args[0] == "--download";
    if (!args.empty() && !download) {
        console.err << kUpdateUsage;
        return kExitUsage;
    }
    SettingsStore settings;
    LoadSettings(settings);
    UpdateOffer offer;
    try {
        offer = CheckForUpdate(settings);
    } catch (const std::exception& e) {
        console.err << "Не удалось проверить наличие обновлений: " << FailureText(e) << "\n";
        return kExitFailure;
    }
    console.out << "Установленная версия: " << offer.runningVersion << "\n"
                << "Версия на сервере обновлений: " << offer.latestVersion << "\n";
    if (!offer.newer) {
        console.out << "Обновление не требуется. Вы используете самую последнюю версию "
                       "программы.\n";
        return kExitOk;
    }
    if (!download) {
        console.out << "Доступна новая версия программы\n";
        return kExitNewWaiting;
    }
    try {
        const std::string path = DownloadUpdatePackage(settings, args[1]);
        console.out << "Пакет обновления загружен, контрольная сумма совпадает с опубликованной: "
                    << path << "\n";
    } catch (const std::exception& e) {
        console.err << "Не удалось загрузить обновление: " << FailureText(e) << "\n";
        return kExitFailure;
    }
    return kExitNewWaiting;
}

}  // namespace vardex
