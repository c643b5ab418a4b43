#include "support/about_info.h"

#include "common/text.h"

namespace vardex {

std::string ProgramVersionText() {
    std::string version = VARDEX_VERSION;
    while (Split(version, '.').size() < 4) {
        version += ".0";
    }
    return version;
}

AboutInfo ReadAboutInfo() {
    AboutInfo info;
    info.versionLine =
        "Версия программы: " + ProgramVersionText() + " от " + std::string(VARDEX_BUILD_DATE);
    info.makerName = "Команда разработчиков Vardex";
    info.makerSite = "https://vardex.example";
    info.supportPhone = "+7 (000) 000-00-00";
    info.supportEmail = "support@vardex.example";
    info.salesEmail = "sales@vardex.example";
    info.links = {
        {"- сайт Роскомнадзора", "https://rkn.gov.ru"},
        {"- Единый реестр запрещенных сайтов", "https://eais.rkn.gov.ru"},
        {"- сервис для загрузки реестров", "https://vigruzki.rkn.gov.ru"},
        {"Актуальная версия документации:",
         "http://vigruzki.rkn.gov.ru/docs/description_for_operators_actual.pdf"},
    };
    return info;
}

}  // namespace vardex
