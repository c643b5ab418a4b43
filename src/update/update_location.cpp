/*
 * Reads UPDATEURL into a checked https base address and builds the three server addresses below
 * it: the latest-version query, the package with a fresh token, and the package's digest file.
 */
#include "update/update_location.h"

#include "common/text.h"
#include "common/token.h"
#include "settings/settings_keys.h"

namespace vardex {

UpdateNotConfigured::UpdateNotConfigured()
    : std::runtime_error(
          "Адрес сервера обновлений (UPDATEURL) не задан: проверка обновлений не выполняется") {}

std::string UpdateBaseAddress(const SettingsStore& settings) {
    const std::string setting = settings.get(keys::UpdateUrl);
    std::string_view base = Trim(setting);
    while (base.ends_with('/')) {
        base.remove_suffix(1);
    }
    if (base.empty()) {
        throw UpdateNotConfigured();
    }
    if (!StartsWithIgnoreCase(base, "https://") || base.size() == 8) {
        throw std::runtime_error(
            "Адрес сервера обновлений (UPDATEURL) должен начинаться с https://: обновления "
            "загружаются только с сервера, подлинность которого проверена");
    }
    return std::string(base);
}

std::string LatestVersionAddress(const std::string& base) {
    return base + "/last_version.php?file_name=" + kUpdatePackageName;
}

std::string PackageAddress(const std::string& base) {
    // NewToken is called on each call, so two calls give different query values.
    return base + "/" + kUpdatePackageName + "?x=" + NewToken();
}

std::string PackageDigestAddress(const std::string& base) {
    return base + "/" + kUpdatePackageName + ".sha256";
}

}  // namespace vardex
